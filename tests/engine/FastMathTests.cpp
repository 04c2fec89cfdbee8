#include <gtest/gtest.h>

#include "engine/FastMath.h"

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

    // The baseline and, where the processor has it, the eight-wide path; the tail of an odd
    // count goes through the narrower code.
    std::vector<std::pair<const char*, void (*) (float*, int)>> paths { { "baseline", rigmath::tanhInPlaceBaseline } };
#if BRAKKOR_AVX2
    if (rigmath::detail::processorHasAvx2())
        paths.push_back ({ "avx2", rigmath::tanhInPlaceAvx2 });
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
