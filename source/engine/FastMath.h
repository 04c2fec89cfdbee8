#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define BRAKKOR_SSE2 1
#else
 #define BRAKKOR_SSE2 0
#endif

// Eight-wide kernels, compiled for AVX2 function by function and chosen at run time; the rest of
// the program stays at the SSE2 baseline. No FMA: it would round differently.
#if BRAKKOR_SSE2 && (defined(__GNUC__) || defined(__clang__) || defined(_MSC_VER))
 #include <immintrin.h>
 #define BRAKKOR_AVX2 1
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
  #define BRAKKOR_AVX2_TARGET
 #else
  #define BRAKKOR_AVX2_TARGET __attribute__ ((target ("avx2")))
 #endif
#else
 #define BRAKKOR_AVX2 0
 #define BRAKKOR_AVX2_TARGET
#endif

// Inlines every call in the function, so that a wider target reaches all of its code.
#if defined(__GNUC__) || defined(__clang__)
 #define BRAKKOR_FLATTEN __attribute__ ((flatten))
#else
 #define BRAKKOR_FLATTEN
#endif

// Hyperbolic tangent of the shapers. The chain's low tone filters amplify a difference in the
// last bit of any shaper into an audible-level deviation, so this reproduces the standard
// library's single-precision tanh exactly (the classic expm1-based algorithm, same operations in
// the same order; a test compares it with std::tanh), and evaluates it four values at a time.
namespace rigmath
{
namespace detail
{
inline std::int32_t bitsOf (float f) noexcept
{
    std::int32_t i;
    std::memcpy (&i, &f, sizeof (i));
    return i;
}

inline float fromBits (std::int32_t i) noexcept
{
    float f;
    std::memcpy (&f, &i, sizeof (f));
    return f;
}

constexpr float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invLn2 = 1.4426950216e+00f;
constexpr float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f;
constexpr float q4 = 4.0082177293e-06f, q5 = -2.0109921195e-07f;

// e^x - 1 for the arguments tanh gives it: -2 < x < 0 or 2 <= x < 44.
inline float expm1 (float x) noexcept
{
    std::int32_t hx = bitsOf (x);
    const bool negative = hx < 0;
    hx &= 0x7fffffff;

    float c = 0.0f;
    std::int32_t k = 0;
    if (hx > 0x3eb17218) // |x| > ln2 / 2
    {
        float hi, lo;
        if (hx < 0x3f851592) // |x| < 1.5 ln2
        {
            hi = negative ? x + ln2Hi : x - ln2Hi;
            lo = negative ? -ln2Lo : ln2Lo;
            k = negative ? -1 : 1;
        }
        else
        {
            k = (std::int32_t) (invLn2 * x + (negative ? -0.5f : 0.5f));
            const float t = (float) k;
            hi = x - t * ln2Hi;
            lo = t * ln2Lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    }
    else if (hx < 0x33000000) // |x| < 2^-25
    {
        return x;
    }

    const float hfx = 0.5f * x;
    const float hxs = x * hfx;
    const float r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    float t = 3.0f - r1 * hfx;
    float e = hxs * ((r1 - t) / (6.0f - x * t));
    if (k == 0)
        return x - (x * e - hxs);

    e = (x * (e - c) - c);
    e -= hxs;
    if (k == -1)
        return 0.5f * (x - e) - 0.5f;
    if (k == 1)
        return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);

    if (k <= -2 || k > 56)
    {
        const float y = 1.0f - (e - x);
        return fromBits (bitsOf (y) + (k * (1 << 23))) - 1.0f;
    }
    if (k < 23)
    {
        t = fromBits (0x3f800000 - (0x1000000 >> k)); // 1 - 2^-k
        const float y = t - (e - x);
        return fromBits (bitsOf (y) + (k << 23));
    }
    t = fromBits ((0x7f - k) << 23); // 2^-k
    float y = x - (e + t);
    y += 1.0f;
    return fromBits (bitsOf (y) + (k << 23));
}
} // namespace detail

inline float tanh (float x) noexcept
{
    using namespace detail;
    const std::int32_t jx = bitsOf (x);
    const std::int32_t ix = jx & 0x7fffffff;
    if (ix >= 0x7f800000) // inf or NaN
        return jx >= 0 ? 1.0f / x + 1.0f : 1.0f / x - 1.0f;

    float z;
    if (ix < 0x41b00000) // |x| < 22
    {
        if (ix == 0)
            return x;
        if (ix < 0x24000000) // |x| < 2^-55
            return x * (1.0f + x);
        if (ix >= 0x3f800000) // |x| >= 1
        {
            const float t = expm1 (2.0f * std::fabs (x));
            z = 1.0f - 2.0f / (t + 2.0f);
        }
        else
        {
            const float t = expm1 (-2.0f * std::fabs (x));
            z = -t / (t + 2.0f);
        }
    }
    else
    {
        z = 1.0f; // rounds to 1 from here on
    }
    return jx >= 0 ? z : -z;
}

#if BRAKKOR_SSE2
namespace detail
{
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
inline __m128 splat (float v) noexcept { return _mm_set1_ps (v); }
inline __m128 asFloat (__m128i i) noexcept { return _mm_castsi128_ps (i); }
inline __m128i asInt (__m128 f) noexcept { return _mm_castps_si128 (f); }
inline __m128i selectInt (__m128i mask, __m128i a, __m128i b) noexcept { return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b)); }

// tanh() above for four values. Every lane takes one expm1: of 2|x| when |x| >= 1, of -2|x|
// below. The scalar code's three argument reductions are one here: its k = +-1 and k = 0
// cases are the general reduction with t = +-1 and t = 0, which gives the same hi, lo and c bit
// for bit. From 9.5 on the result is 1 (the scalar code rounds to 1 well before), which keeps k
// below 28. Groups whose lanes are all large or all small leave out the other side's cases.
enum class Lanes { allLarge, allSmall, mixed };

template <Lanes lanes>
inline __m128 tanh4Core (__m128 x, __m128 ax, __m128 sign, __m128 saturated, __m128 large) noexcept
{
    constexpr bool anyLarge = lanes != Lanes::allSmall, anySmall = lanes != Lanes::allLarge;
    const __m128 signMask = asFloat (_mm_set1_epi32 ((int) 0x80000000));
    const __m128 one = splat (1.0f), two = splat (2.0f), half = splat (0.5f);

    // arg = 2|x| for |x| >= 1 (2 to 19), -2|x| below (-2 to 0); NaN lanes are replaced at the end.
    const __m128 twiceAx = _mm_mul_ps (two, _mm_min_ps (ax, splat (9.5f)));
    const __m128 minusSign = lanes == Lanes::allLarge ? _mm_setzero_ps()
                             : lanes == Lanes::allSmall ? signMask
                                                        : _mm_andnot_ps (large, signMask);
    const __m128 arg = _mm_or_ps (twiceAx, minusSign);
    const __m128i hx = asInt (twiceAx);

    // expm1 (arg): k = 0 for |arg| <= ln2 / 2, +-1 below 1.5 ln2, trunc (arg / ln2 +- 0.5) above;
    // a positive arg is 2 or more, so always of the last kind.
    __m128i k = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (splat (invLn2), arg), _mm_or_ps (half, minusSign)));
    if constexpr (anySmall)
    {
        // Only a negative arg is this small, so the near case is k = -1.
        const __m128i near = _mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x3f851592));
        const __m128i reduced = _mm_cmpgt_epi32 (hx, _mm_set1_epi32 (0x3eb17218));
        k = _mm_and_si128 (reduced, selectInt (near, _mm_set1_epi32 (-1), k));
    }
    const __m128 t = _mm_cvtepi32_ps (k);
    const __m128 hi = _mm_sub_ps (arg, _mm_mul_ps (t, splat (ln2Hi)));
    const __m128 lo = _mm_mul_ps (t, splat (ln2Lo));
    const __m128 xr = _mm_sub_ps (hi, lo);
    const __m128 c = _mm_sub_ps (_mm_sub_ps (hi, xr), lo);

    const __m128 hfx = _mm_mul_ps (half, xr);
    const __m128 hxs = _mm_mul_ps (xr, hfx);
    __m128 r1 = _mm_add_ps (splat (q4), _mm_mul_ps (hxs, splat (q5)));
    r1 = _mm_add_ps (splat (q3), _mm_mul_ps (hxs, r1));
    r1 = _mm_add_ps (splat (q2), _mm_mul_ps (hxs, r1));
    r1 = _mm_add_ps (splat (q1), _mm_mul_ps (hxs, r1));
    r1 = _mm_add_ps (one, _mm_mul_ps (hxs, r1));
    const __m128 tt = _mm_sub_ps (splat (3.0f), _mm_mul_ps (r1, hfx));
    const __m128 e = _mm_mul_ps (hxs, _mm_div_ps (_mm_sub_ps (r1, tt), _mm_sub_ps (splat (6.0f), _mm_mul_ps (xr, tt))));
    const __m128 e2 = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (xr, _mm_sub_ps (e, c)), c), hxs);
    const __m128i kExponent = _mm_slli_epi32 (k, 23);

    // The scalar code's cases of k, each lane keeping its own.
    __m128 em1 = _mm_setzero_ps();
    if constexpr (anyLarge)
    {
        const __m128 minusKPower = asFloat (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (127), k), 23)); // 2^-k
        const __m128 forMiddle = asFloat (_mm_add_epi32 (asInt (_mm_sub_ps (_mm_sub_ps (one, minusKPower), _mm_sub_ps (e2, xr))), kExponent));
        const __m128 forHigh = asFloat (_mm_add_epi32 (asInt (_mm_add_ps (_mm_sub_ps (xr, _mm_add_ps (e2, minusKPower)), one)), kExponent));
        em1 = select (asFloat (_mm_cmpgt_epi32 (k, _mm_set1_epi32 (22))), forHigh, forMiddle);
    }
    if constexpr (anySmall)
    {
        const __m128 forZero = _mm_sub_ps (xr, _mm_sub_ps (_mm_mul_ps (xr, e), hxs));
        const __m128 forMinusOne = _mm_sub_ps (_mm_mul_ps (half, _mm_sub_ps (xr, e2)), half);
        const __m128 forNegative = _mm_sub_ps (asFloat (_mm_add_epi32 (asInt (_mm_sub_ps (one, _mm_sub_ps (e2, xr))), kExponent)), one);
        __m128 small = select (asFloat (_mm_cmpeq_epi32 (k, _mm_set1_epi32 (-1))), forMinusOne, forNegative);
        small = select (asFloat (_mm_cmpeq_epi32 (k, _mm_setzero_si128())), forZero, small);
        small = select (asFloat (_mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x33000000))), arg, small); // |arg| < 2^-25
        em1 = lanes == Lanes::mixed ? select (large, em1, small) : small;
    }

    // |x| >= 1: 1 - 2 / (t + 2); below: -t / (t + 2); one division for both.
    __m128 z;
    if constexpr (lanes == Lanes::allLarge)
        z = _mm_sub_ps (one, _mm_div_ps (two, _mm_add_ps (em1, two)));
    else if constexpr (lanes == Lanes::allSmall)
        z = _mm_div_ps (_mm_xor_ps (em1, signMask), _mm_add_ps (em1, two));
    else
    {
        const __m128 quotient = _mm_div_ps (select (large, two, _mm_xor_ps (em1, signMask)), _mm_add_ps (em1, two));
        z = select (large, _mm_sub_ps (one, quotient), quotient);
    }
    z = _mm_or_ps (select (saturated, one, z), sign);
    if constexpr (anySmall)
    {
        z = select (asFloat (_mm_cmplt_epi32 (asInt (ax), _mm_set1_epi32 (0x24000000))), _mm_mul_ps (x, _mm_add_ps (one, x)), z);
        z = select (_mm_cmpunord_ps (x, x), x, z);
    }
    return z;
}

inline __m128 tanh4 (__m128 x) noexcept
{
    const __m128 signMask = asFloat (_mm_set1_epi32 ((int) 0x80000000));
    const __m128 sign = _mm_and_ps (x, signMask);
    const __m128 ax = _mm_andnot_ps (signMask, x);
    const __m128 saturated = _mm_cmpge_ps (ax, splat (9.5f));
    if (_mm_movemask_ps (saturated) == 15)
        return _mm_or_ps (splat (1.0f), sign);

    const __m128 large = _mm_cmpge_ps (ax, splat (1.0f)); // false for NaN
    const int largeLanes = _mm_movemask_ps (large);
    if (largeLanes == 15)
        return tanh4Core<Lanes::allLarge> (x, ax, sign, saturated, large);
    if (largeLanes == 0)
        return tanh4Core<Lanes::allSmall> (x, ax, sign, saturated, large);
    return tanh4Core<Lanes::mixed> (x, ax, sign, saturated, large);
}
} // namespace detail
#endif

#if BRAKKOR_AVX2
namespace detail
{
BRAKKOR_AVX2_TARGET inline __m256 splat8 (float v) noexcept { return _mm256_set1_ps (v); }
BRAKKOR_AVX2_TARGET inline __m256i splat8 (int v) noexcept { return _mm256_set1_epi32 (v); }
BRAKKOR_AVX2_TARGET inline __m256 asFloat (__m256i i) noexcept { return _mm256_castsi256_ps (i); }
BRAKKOR_AVX2_TARGET inline __m256i asInt (__m256 f) noexcept { return _mm256_castps_si256 (f); }
BRAKKOR_AVX2_TARGET inline __m256 select (__m256 mask, __m256 a, __m256 b) noexcept { return _mm256_blendv_ps (b, a, mask); }
BRAKKOR_AVX2_TARGET inline __m256 select (__m256i mask, __m256 a, __m256 b) noexcept { return _mm256_blendv_ps (b, a, asFloat (mask)); }

// tanh4Core for eight values, operation for operation.
template <Lanes lanes>
BRAKKOR_AVX2_TARGET inline __m256 tanh8Core (__m256 x, __m256 ax, __m256 sign, __m256 saturated, __m256 large) noexcept
{
    constexpr bool anyLarge = lanes != Lanes::allSmall, anySmall = lanes != Lanes::allLarge;
    const __m256 signMask = asFloat (splat8 ((int) 0x80000000));
    const __m256 one = splat8 (1.0f), two = splat8 (2.0f), half = splat8 (0.5f);

    const __m256 twiceAx = _mm256_mul_ps (two, _mm256_min_ps (ax, splat8 (9.5f)));
    const __m256 minusSign = lanes == Lanes::allLarge ? _mm256_setzero_ps()
                             : lanes == Lanes::allSmall ? signMask
                                                        : _mm256_andnot_ps (large, signMask);
    const __m256 arg = _mm256_or_ps (twiceAx, minusSign);
    const __m256i hx = asInt (twiceAx);

    __m256i k = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (splat8 (invLn2), arg), _mm256_or_ps (half, minusSign)));
    if constexpr (anySmall)
    {
        const __m256i near = _mm256_cmpgt_epi32 (splat8 (0x3f851592), hx);
        const __m256i reduced = _mm256_cmpgt_epi32 (hx, splat8 (0x3eb17218));
        k = _mm256_and_si256 (reduced, asInt (select (near, asFloat (splat8 (-1)), asFloat (k))));
    }
    const __m256 t = _mm256_cvtepi32_ps (k);
    const __m256 hi = _mm256_sub_ps (arg, _mm256_mul_ps (t, splat8 (ln2Hi)));
    const __m256 lo = _mm256_mul_ps (t, splat8 (ln2Lo));
    const __m256 xr = _mm256_sub_ps (hi, lo);
    const __m256 c = _mm256_sub_ps (_mm256_sub_ps (hi, xr), lo);

    const __m256 hfx = _mm256_mul_ps (half, xr);
    const __m256 hxs = _mm256_mul_ps (xr, hfx);
    __m256 r1 = _mm256_add_ps (splat8 (q4), _mm256_mul_ps (hxs, splat8 (q5)));
    r1 = _mm256_add_ps (splat8 (q3), _mm256_mul_ps (hxs, r1));
    r1 = _mm256_add_ps (splat8 (q2), _mm256_mul_ps (hxs, r1));
    r1 = _mm256_add_ps (splat8 (q1), _mm256_mul_ps (hxs, r1));
    r1 = _mm256_add_ps (one, _mm256_mul_ps (hxs, r1));
    const __m256 tt = _mm256_sub_ps (splat8 (3.0f), _mm256_mul_ps (r1, hfx));
    const __m256 e = _mm256_mul_ps (hxs, _mm256_div_ps (_mm256_sub_ps (r1, tt), _mm256_sub_ps (splat8 (6.0f), _mm256_mul_ps (xr, tt))));
    const __m256 e2 = _mm256_sub_ps (_mm256_sub_ps (_mm256_mul_ps (xr, _mm256_sub_ps (e, c)), c), hxs);
    const __m256i kExponent = _mm256_slli_epi32 (k, 23);

    __m256 em1 = _mm256_setzero_ps();
    if constexpr (anyLarge)
    {
        const __m256 minusKPower = asFloat (_mm256_slli_epi32 (_mm256_sub_epi32 (splat8 (127), k), 23));
        const __m256 forMiddle = asFloat (_mm256_add_epi32 (asInt (_mm256_sub_ps (_mm256_sub_ps (one, minusKPower), _mm256_sub_ps (e2, xr))), kExponent));
        const __m256 forHigh = asFloat (_mm256_add_epi32 (asInt (_mm256_add_ps (_mm256_sub_ps (xr, _mm256_add_ps (e2, minusKPower)), one)), kExponent));
        em1 = select (_mm256_cmpgt_epi32 (k, splat8 (22)), forHigh, forMiddle);
    }
    if constexpr (anySmall)
    {
        const __m256 forZero = _mm256_sub_ps (xr, _mm256_sub_ps (_mm256_mul_ps (xr, e), hxs));
        const __m256 forMinusOne = _mm256_sub_ps (_mm256_mul_ps (half, _mm256_sub_ps (xr, e2)), half);
        const __m256 forNegative = _mm256_sub_ps (asFloat (_mm256_add_epi32 (asInt (_mm256_sub_ps (one, _mm256_sub_ps (e2, xr))), kExponent)), one);
        __m256 small = select (_mm256_cmpeq_epi32 (k, splat8 (-1)), forMinusOne, forNegative);
        small = select (_mm256_cmpeq_epi32 (k, _mm256_setzero_si256()), forZero, small);
        small = select (_mm256_cmpgt_epi32 (splat8 (0x33000000), hx), arg, small);
        em1 = lanes == Lanes::mixed ? select (large, em1, small) : small;
    }

    __m256 z;
    if constexpr (lanes == Lanes::allLarge)
        z = _mm256_sub_ps (one, _mm256_div_ps (two, _mm256_add_ps (em1, two)));
    else if constexpr (lanes == Lanes::allSmall)
        z = _mm256_div_ps (_mm256_xor_ps (em1, signMask), _mm256_add_ps (em1, two));
    else
    {
        const __m256 quotient = _mm256_div_ps (select (large, two, _mm256_xor_ps (em1, signMask)), _mm256_add_ps (em1, two));
        z = select (large, _mm256_sub_ps (one, quotient), quotient);
    }
    z = _mm256_or_ps (select (saturated, one, z), sign);
    if constexpr (anySmall)
    {
        z = select (_mm256_cmpgt_epi32 (splat8 (0x24000000), asInt (ax)), _mm256_mul_ps (x, _mm256_add_ps (one, x)), z);
        z = select (_mm256_cmp_ps (x, x, _CMP_UNORD_Q), x, z);
    }
    return z;
}

BRAKKOR_AVX2_TARGET inline __m256 tanh8 (__m256 x) noexcept
{
    const __m256 signMask = asFloat (splat8 ((int) 0x80000000));
    const __m256 sign = _mm256_and_ps (x, signMask);
    const __m256 ax = _mm256_andnot_ps (signMask, x);
    const __m256 saturated = _mm256_cmp_ps (ax, splat8 (9.5f), _CMP_GE_OQ);
    if (_mm256_movemask_ps (saturated) == 255)
        return _mm256_or_ps (splat8 (1.0f), sign);

    const __m256 large = _mm256_cmp_ps (ax, splat8 (1.0f), _CMP_GE_OQ); // false for NaN
    const int largeLanes = _mm256_movemask_ps (large);
    if (largeLanes == 255)
        return tanh8Core<Lanes::allLarge> (x, ax, sign, saturated, large);
    if (largeLanes == 0)
        return tanh8Core<Lanes::allSmall> (x, ax, sign, saturated, large);
    return tanh8Core<Lanes::mixed> (x, ax, sign, saturated, large);
}

inline bool processorHasAvx2() noexcept
{
 #if defined(_MSC_VER) && ! defined(__clang__)
    int info[4];
    __cpuid (info, 0);
    if (info[0] < 7)
        return false;
    __cpuid (info, 1);
    const bool osSavesYmm = (info[2] & (1 << 27)) != 0 && (info[2] & (1 << 28)) != 0 && (_xgetbv (0) & 6) == 6;
    __cpuidex (info, 7, 0);
    return osSavesYmm && (info[1] & (1 << 5)) != 0;
 #else
    // Also asks whether the operating system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
 #endif
}
} // namespace detail

// Whether the eight-wide kernels run: set from the processor at start-up; tests switch it off to
// compare the baseline path with them. Both give the same results bit for bit.
inline bool useAvx2 = detail::processorHasAvx2();

BRAKKOR_AVX2_TARGET inline void tanhInPlaceAvx2 (float* data, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (data + i, detail::tanh8 (_mm256_loadu_ps (data + i)));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (data + i, detail::tanh4 (_mm_loadu_ps (data + i)));
    for (; i < count; ++i)
        data[i] = rigmath::tanh (data[i]);
}
#endif

inline void tanhInPlaceBaseline (float* data, int count) noexcept
{
    int i = 0;
#if BRAKKOR_SSE2
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (data + i, detail::tanh4 (_mm_loadu_ps (data + i)));
#endif
    for (; i < count; ++i)
        data[i] = rigmath::tanh (data[i]);
}

// data[i] = tanh (data[i]) for count values.
inline void tanhInPlace (float* data, int count) noexcept
{
#if BRAKKOR_AVX2
    if (useAvx2)
    {
        tanhInPlaceAvx2 (data, count);
        return;
    }
#endif
    tanhInPlaceBaseline (data, count);
}
} // namespace rigmath
