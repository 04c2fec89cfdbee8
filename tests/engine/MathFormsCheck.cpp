// Every float through the engine's own forms of the maths library's functions (FastMath.h), the
// scalar form and (where there are) both batch paths, against the library: prints the count of differences per
// form and path and exits 1 if any. Takes minutes, so it is not part of the suite:
// scripts/check-math-forms.sh builds and runs it.

#include "engine/FastMath.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#if BRAKKOR_AVX2
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN static void powOf2Wide (float* data, int count) { rigmath::powOf2InPlace (data, count); }
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN static void tanWide (float* data, int count) { rigmath::tanInPlace (data, count); }
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN static void expWide (float* data, int count) { rigmath::expInPlaceAvx2 (data, count); }
BRAKKOR_AVX2_TARGET BRAKKOR_FLATTEN static void sinWide (float* data, int count) { rigmath::sinInPlaceAvx2 (data, count); }
#endif

namespace
{
float fromBits (std::uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof (f));
    return f;
}

std::uint32_t bitsOf (float f)
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof (u));
    return u;
}

bool same (float a, float b) { return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b)); }

struct Form
{
    const char* name;
    float (*library) (float);
    float (*scalar) (float);
    void (*batch[3]) (float*, int); // baseline, AVX2, AVX-512
};

// Differences over all 2^32 bit patterns, the patterns split between the threads.
long differences (const Form& form, int path)
{
    const unsigned threads = std::max (1u, std::thread::hardware_concurrency());
    std::atomic<long> total { 0 };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            constexpr std::uint64_t chunk = 1 << 16;
            std::vector<float> in (chunk), out (chunk);
            long found = 0;
            for (std::uint64_t start = t * chunk; start < (1ull << 32); start += threads * chunk)
            {
                for (std::uint64_t i = 0; i < chunk; ++i)
                    in[i] = fromBits ((std::uint32_t) (start + i));
                if (path == 0)
                    for (std::uint64_t i = 0; i < chunk; ++i)
                        out[i] = form.scalar (in[i]);
                else
                {
                    out = in;
                    form.batch[path - 1] (out.data(), (int) chunk - 3); // an odd count: the tail too
                    for (std::uint64_t i = chunk - 3; i < chunk; ++i)
                        out[i] = form.scalar (in[i]);
                }
                for (std::uint64_t i = 0; i < chunk; ++i)
                    if (! same (out[i], form.library (in[i])))
                    {
                        if (found++ < 3)
                            std::printf ("  %s (%a): %a, library %a\n", form.name, in[i], out[i], form.library (in[i]));
                    }
            }
            total += found;
        });
    for (auto& w : workers)
        w.join();
    return total;
}
} // namespace

int main()
{
    const Form forms[] = {
        { "tanh", [] (float x) { return std::tanh (x); }, rigmath::tanh,
#if BRAKKOR_AVX2
          { rigmath::tanhInPlaceBaseline, rigmath::tanhInPlaceEightWide, rigmath::tanhInPlaceAvx512 } },
#else
          { rigmath::tanhInPlaceBaseline, nullptr, nullptr } },
#endif
        { "pow2", [] (float y) { return std::pow (2.0f, y); }, rigmath::powOf2,
#if BRAKKOR_AVX2
          { rigmath::powOf2InPlace, powOf2Wide, nullptr } },
#else
          { rigmath::powOf2InPlace, nullptr, nullptr } },
#endif
        { "tan", [] (float x) { return std::tan (x); }, rigmath::tan,
#if BRAKKOR_AVX2
          { rigmath::tanInPlace, tanWide, nullptr } },
#else
          { rigmath::tanInPlace, nullptr, nullptr } },
#endif
    };
    // The forms that stand in for the library's calls in the engine's AVX2 copy only: the scalar
    // form and, for exp and sin, the AVX2 batch.
#if BRAKKOR_AVX2
    constexpr auto expBatch = expWide, sinBatch = sinWide;
#else
    constexpr void (*expBatch) (float*, int) = nullptr, (*sinBatch) (float*, int) = nullptr;
#endif
    const Form scalarForms[] = {
        { "exp", [] (float x) { return std::exp (x); }, rigmath::exp, { nullptr, expBatch, nullptr } },
        { "log10", [] (float x) { return std::log10 (x); }, rigmath::log10, { nullptr, nullptr, nullptr } },
        { "pow10", [] (float y) { return std::pow (10.0f, y); }, rigmath::powOf10, { nullptr, nullptr, nullptr } },
        { "sin", [] (float x) { return std::sin (x); }, rigmath::sin, { nullptr, sinBatch, nullptr } },
    };
    const char* pathNames[] = { "scalar", "baseline batch", "avx2 batch", "avx-512 batch" };
    long all = 0;
    for (const auto& form : forms)
        for (int path = 0; path < 4; ++path)
        {
            if (path == 2 && (form.batch[1] == nullptr || ! rigmath::detail::processorHasAvx2()))
                continue;
            if (path == 3 && (form.batch[2] == nullptr || ! rigmath::useAvx512))
                continue;
            const long n = differences (form, path);
            std::printf ("%s, %s: %ld of 2^32 floats differ from the library\n", form.name, pathNames[path], n);
            all += n;
        }
    for (const auto& form : scalarForms)
        for (int path : { 0, 2 })
        {
            if (path == 2 && (form.batch[1] == nullptr || ! rigmath::detail::processorHasAvx2()))
                continue;
            const long n = differences (form, path);
            std::printf ("%s, %s: %ld of 2^32 floats differ from the library\n", form.name, pathNames[path], n);
            all += n;
        }
    return all == 0 ? 0 : 1;
}
