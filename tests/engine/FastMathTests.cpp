#include <gtest/gtest.h>

#include "engine/FastMath.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::uint32_t bitsOf (float f)
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof (u));
    return u;
}

float fromBits (std::uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof (f));
    return f;
}

// Checks the scalar tanh and a batch one against the standard library, bit for bit.
void expectSameAsLibrary (const std::vector<float>& xs, void (*inPlace) (float*, int))
{
    std::vector<float> batch = xs;
    inPlace (batch.data(), (int) batch.size());
    int failures = 0;
    for (size_t i = 0; i < xs.size() && failures < 5; ++i)
    {
        const float want = std::tanh (xs[i]);
        if (std::isnan (want))
        {
            EXPECT_TRUE (std::isnan (batch[i]) && std::isnan (rigmath::tanh (xs[i])));
            continue;
        }
        if (bitsOf (batch[i]) != bitsOf (want) || bitsOf (rigmath::tanh (xs[i])) != bitsOf (want))
        {
            ADD_FAILURE() << "tanh (" << xs[i] << "): " << rigmath::tanh (xs[i]) << " / " << batch[i] << ", library " << want;
            ++failures;
        }
    }
}
} // namespace

// The shapers see any finite value; every branch of the algorithm is covered by a sweep over all
// bit patterns and dense runs around the points where the branches change.
TEST (FastMath, TanhEqualsTheStandardLibrary)
{
    std::vector<float> xs;
    for (std::uint64_t u = 0; u < 0x100000000ull; u += 997)
        xs.push_back (fromBits ((std::uint32_t) u));

    for (float edge : { 0x1p-55f, 0x1p-26f, 0.1733f, 0.5198f, 1.0f, 9.01f, 9.5f, 22.0f })
    {
        const std::uint32_t centre = bitsOf (edge);
        for (std::uint32_t d = 0; d < 20000; ++d)
            for (float v : { fromBits (centre - 10000 + d), -fromBits (centre - 10000 + d) })
                xs.push_back (v);
    }
    for (float v : { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                     std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() })
        xs.push_back (v);

    // Groups of four and eight that mix saturated, large, small and special values.
    std::vector<float> mixed (xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        mixed[i] = i % 2 == 0 ? xs[i] : xs[xs.size() - 1 - i];

    // The baseline and, where the processor has them, the eight-wide and sixteen-wide paths;
    // the tail of an odd count goes through the narrower code.
    std::vector<std::pair<const char*, void (*) (float*, int)>> paths { { "baseline", rigmath::tanhInPlaceBaseline } };
#if BRAKKOR_AVX2
    if (rigmath::detail::processorHasAvx2())
        paths.push_back ({ "avx2", rigmath::tanhInPlaceEightWide });
    if (rigmath::useAvx512)
        paths.push_back ({ "avx-512", rigmath::tanhInPlaceAvx512 });
#endif
    for (const auto& [name, inPlace] : paths)
    {
        SCOPED_TRACE (name);
        expectSameAsLibrary (xs, inPlace);
        expectSameAsLibrary (mixed, inPlace);
        mixed.pop_back();
        expectSameAsLibrary (mixed, inPlace);
    }
}

#if BRAKKOR_AVX2
// The batch forms as the engine's AVX2 copy compiles them.
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN void powOf2Wide (float* data, int count) { rigmath::powOf2InPlace (data, count); }
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN void tanWide (float* data, int count) { rigmath::tanInPlace (data, count); }
#endif

namespace
{
struct LibraryForm
{
    const char* name;
    float (*library) (float);
    float (*scalar) (float);
    void (*baseline) (float*, int);
    void (*wide) (float*, int);
    float high; // the form computes |x| below this itself; beyond, it calls the library
};

std::vector<LibraryForm> libraryForms()
{
    return {
        { "pow2", [] (float y) { return std::pow (2.0f, y); }, rigmath::powOf2, rigmath::powOf2InPlace,
#if BRAKKOR_AVX2
          powOf2Wide,
#else
          nullptr,
#endif
          126.0f },
        { "tan", [] (float x) { return std::tan (x); }, rigmath::tan, rigmath::tanInPlace,
#if BRAKKOR_AVX2
          tanWide,
#else
          nullptr,
#endif
          1.5f },
    };
}
} // namespace

// The exhaustive comparison over every float is scripts/check-math-forms.sh; here a sample of
// every 61st float of each form's range, dense runs around the values where its cases change,
// and the specials, through the scalar form and both batch paths (odd counts take the tails).
TEST (FastMath, PowAndTanEqualTheStandardLibrary)
{
    for (const auto& form : libraryForms())
    {
        SCOPED_TRACE (form.name);
        std::vector<float> xs;
        for (float sign : { 1.0f, -1.0f })
            for (std::uint32_t u = 0; u <= bitsOf (form.high); u += 61)
                xs.push_back (sign * fromBits (u));
        for (float edge : { 0x1p-12f, 0x1p-13f, 0.6744f, 0.785398f, 0.7855f, 1.0f, 1.41372f, 1.5f, 126.0f, 0.5f, 2.0f })
            for (std::uint32_t d = 0; d < 4000; ++d)
                for (float v : { fromBits (bitsOf (edge) - 2000 + d), -fromBits (bitsOf (edge) - 2000 + d) })
                    xs.push_back (v);
        for (float v : { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(), 1.0e30f })
            xs.push_back (v);

        std::vector<std::pair<const char*, void (*) (float*, int)>> paths { { "baseline", form.baseline } };
#if BRAKKOR_AVX2
        if (rigmath::detail::processorHasAvx2())
            paths.push_back ({ "avx2", form.wide });
#endif
        for (const auto& [path, batch] : paths)
        {
            SCOPED_TRACE (path);
            std::vector<float> out = xs;
            batch (out.data(), (int) out.size() - 1);
            out.back() = form.scalar (xs.back());
            int failures = 0;
            for (size_t i = 0; i < xs.size() && failures < 5; ++i)
            {
                const float want = form.library (xs[i]);
                const bool same = std::isnan (want) ? std::isnan (out[i]) && std::isnan (form.scalar (xs[i]))
                                                    : bitsOf (out[i]) == bitsOf (want) && bitsOf (form.scalar (xs[i])) == bitsOf (want);
                if (! same)
                {
                    ADD_FAILURE() << form.name << " (" << xs[i] << "): " << form.scalar (xs[i]) << " / " << out[i] << ", library " << want;
                    ++failures;
                }
            }
        }
    }
}

#if BRAKKOR_AVX2
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN static void expFourAtATime (float* data, int count) { rigmath::expInPlaceAvx2 (data, count); }
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN static void sinFourAtATime (float* data, int count) { rigmath::sinInPlaceAvx2 (data, count); }
#endif

// The scalar forms that stand in for the library's calls in the AVX2 copy of the engine, on a
// sample of every 61st float of the ranges they compute themselves (the rest goes to the
// library), with runs around the values where their cases change.
// exp and sin also four at a time, in the AVX2 copy's batch forms, on the same values.
TEST (FastMath, ExpLog10PowAndSinEqualTheStandardLibrary)
{
    struct Case
    {
        const char* name;
        float (*library) (float);
        float (*ours) (float);
        float low, high;
        void (*batch) (float*, int);
    };
#if BRAKKOR_AVX2
    const bool wide = rigmath::detail::processorHasAvx2();
    void (*const expBatch) (float*, int) = wide ? expFourAtATime : nullptr;
    void (*const sinBatch) (float*, int) = wide ? sinFourAtATime : nullptr;
#else
    void (*const expBatch) (float*, int) = nullptr;
    void (*const sinBatch) (float*, int) = nullptr;
#endif
    const Case cases[] = {
        { "exp", [] (float x) { return std::exp (x); }, rigmath::exp, -88.0f, 88.0f, expBatch },
        { "log10", [] (float x) { return std::log10 (x); }, rigmath::log10, 0.0f, std::numeric_limits<float>::max(), nullptr },
        { "pow10", [] (float y) { return std::pow (10.0f, y); }, rigmath::powOf10, -38.0f, 38.0f, nullptr },
        { "sin", [] (float x) { return std::sin (x); }, rigmath::sin, -12.0f, 12.0f, sinBatch },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> xs;
        for (std::uint32_t u = 0; u <= bitsOf (c.high); u += 61)
            for (float v : { fromBits (u), -fromBits (u) })
                if (v >= c.low && v <= c.high)
                    xs.push_back (v);
        for (float edge : { 0x1p-12f, 0.75f, 0.785398f, 1.0f, 2.35619f, 3.14159f, 6.28318f, 9.42477f, 0.5f, 2.0f })
            for (std::uint32_t d = 0; d < 2000; ++d)
                for (float v : { fromBits (bitsOf (edge) - 1000 + d), -fromBits (bitsOf (edge) - 1000 + d) })
                    if (v >= c.low && v <= c.high)
                        xs.push_back (v);
        // Beyond the range as well, where the batch hands its lanes to the library.
        for (float v : { c.high * 1.5f, -c.high * 1.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
            xs.push_back (v);
        std::vector<float> batched = xs;
        if (c.batch != nullptr)
            c.batch (batched.data(), (int) batched.size());
        int failures = 0;
        for (size_t i = 0; i < xs.size() && failures < 5; ++i)
        {
            const float want = c.library (xs[i]);
            for (const float got : { c.ours (xs[i]), c.batch != nullptr ? batched[i] : want })
                if (std::isnan (want) ? ! std::isnan (got) : bitsOf (got) != bitsOf (want))
                {
                    ADD_FAILURE() << c.name << " (" << xs[i] << "): " << got << ", library " << want;
                    ++failures;
                }
        }
    }
}
