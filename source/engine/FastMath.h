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
inline __m128 pow2 (__m128i n) noexcept { return asFloat (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)); }

// The pieces of tanh() above for four values: every branch is evaluated and the lane's own one
// kept. From 9.5 on the result is 1 (the scalar code rounds to 1 well before), which keeps k
// below 28.
struct Reduction
{
    __m128i k;
    __m128 xr, c;
};

// Argument reduction of expm1 on the general path: k = trunc (x / ln2 +- 0.5).
inline Reduction reduceGeneral (__m128 arg, __m128 negative) noexcept
{
    const __m128i k = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (splat (invLn2), arg), select (negative, splat (-0.5f), splat (0.5f))));
    const __m128 t = _mm_cvtepi32_ps (k);
    const __m128 hi = _mm_sub_ps (arg, _mm_mul_ps (t, splat (ln2Hi)));
    const __m128 lo = _mm_mul_ps (t, splat (ln2Lo));
    const __m128 xr = _mm_sub_ps (hi, lo);
    return { k, xr, _mm_sub_ps (_mm_sub_ps (hi, xr), lo) };
}

// hxs and e of the rational approximation.
inline void approximate (__m128 xr, __m128& hxs, __m128& e) noexcept
{
    const __m128 hfx = _mm_mul_ps (splat (0.5f), xr);
    hxs = _mm_mul_ps (xr, hfx);
    __m128 r1 = _mm_add_ps (splat (q4), _mm_mul_ps (hxs, splat (q5)));
    r1 = _mm_add_ps (splat (q3), _mm_mul_ps (hxs, r1));
    r1 = _mm_add_ps (splat (q2), _mm_mul_ps (hxs, r1));
    r1 = _mm_add_ps (splat (q1), _mm_mul_ps (hxs, r1));
    r1 = _mm_add_ps (splat (1.0f), _mm_mul_ps (hxs, r1));
    const __m128 t = _mm_sub_ps (splat (3.0f), _mm_mul_ps (r1, hfx));
    e = _mm_mul_ps (hxs, _mm_div_ps (_mm_sub_ps (r1, t), _mm_sub_ps (splat (6.0f), _mm_mul_ps (xr, t))));
}

// e^arg - 1 for 2 <= arg < 19 (k from 3 to 27).
inline __m128 expm1Positive (__m128 arg) noexcept
{
    const auto r = reduceGeneral (arg, _mm_setzero_ps());
    __m128 hxs, e;
    approximate (r.xr, hxs, e);
    const __m128 e2 = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (r.xr, _mm_sub_ps (e, r.c)), r.c), hxs);
    const __m128i kExponent = _mm_slli_epi32 (r.k, 23);
    const __m128i minusK = _mm_sub_epi32 (_mm_setzero_si128(), r.k);
    const __m128 one = splat (1.0f);
    const __m128 forMiddle = asFloat (_mm_add_epi32 (asInt (_mm_sub_ps (_mm_sub_ps (one, pow2 (minusK)), _mm_sub_ps (e2, r.xr))), kExponent));
    const __m128 forHigh = asFloat (_mm_add_epi32 (asInt (_mm_add_ps (_mm_sub_ps (r.xr, _mm_add_ps (e2, pow2 (minusK))), one)), kExponent));
    return select (asFloat (_mm_cmpgt_epi32 (r.k, _mm_set1_epi32 (22))), forHigh, forMiddle);
}

// e^arg - 1 for -2 < arg <= 0 (k from -3 to 0).
inline __m128 expm1Negative (__m128 arg) noexcept
{
    const __m128 zero = _mm_setzero_ps(), one = splat (1.0f), half = splat (0.5f);
    const __m128i hx = asInt (_mm_sub_ps (zero, arg));
    const __m128 reduced = asFloat (_mm_cmpgt_epi32 (hx, _mm_set1_epi32 (0x3eb17218)));
    const __m128 nearOne = _mm_and_ps (reduced, asFloat (_mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x3f851592))));

    const auto general = reduceGeneral (arg, asFloat (_mm_set1_epi32 (-1)));
    const __m128 hiNear = _mm_add_ps (arg, splat (ln2Hi));
    const __m128 loNear = splat (-ln2Lo);
    const __m128 xNear = _mm_sub_ps (hiNear, loNear);
    const __m128 cNear = _mm_sub_ps (_mm_sub_ps (hiNear, xNear), loNear);
    const __m128i k = _mm_and_si128 (asInt (select (nearOne, asFloat (_mm_set1_epi32 (-1)), asFloat (general.k))), asInt (reduced));
    const __m128 xr = select (reduced, select (nearOne, xNear, general.xr), arg);
    const __m128 c = _mm_and_ps (reduced, select (nearOne, cNear, general.c));

    __m128 hxs, e;
    approximate (xr, hxs, e);
    const __m128 e2 = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (xr, _mm_sub_ps (e, c)), c), hxs);
    const __m128 forZero = _mm_sub_ps (xr, _mm_sub_ps (_mm_mul_ps (xr, e), hxs));
    const __m128 forMinusOne = _mm_sub_ps (_mm_mul_ps (half, _mm_sub_ps (xr, e2)), half);
    const __m128 forNegative = _mm_sub_ps (asFloat (_mm_add_epi32 (asInt (_mm_sub_ps (one, _mm_sub_ps (e2, xr))), _mm_slli_epi32 (k, 23))), one);

    __m128 em1 = select (asFloat (_mm_cmpeq_epi32 (k, _mm_set1_epi32 (-1))), forMinusOne, forNegative);
    em1 = select (asFloat (_mm_cmpeq_epi32 (k, _mm_setzero_si128())), forZero, em1);
    return select (asFloat (_mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x33000000))), arg, em1);
}

inline __m128 tanh4 (__m128 x) noexcept
{
    const __m128 signMask = asFloat (_mm_set1_epi32 ((int) 0x80000000));
    const __m128 one = splat (1.0f), two = splat (2.0f);
    const __m128 sign = _mm_and_ps (x, signMask);
    const __m128 ax = _mm_andnot_ps (signMask, x);
    const __m128 saturated = _mm_cmpge_ps (ax, splat (9.5f));
    const int saturatedLanes = _mm_movemask_ps (saturated);
    if (saturatedLanes == 15)
        return _mm_or_ps (one, sign);

    const __m128 axc = _mm_min_ps (ax, splat (9.5f));
    const __m128 large = _mm_cmpge_ps (ax, one);
    const int largeLanes = _mm_movemask_ps (large);

    // |x| >= 1: 1 - 2 / (e^(2|x|) - 1 + 2).
    __m128 z = _mm_setzero_ps();
    if (largeLanes != 0)
        z = _mm_sub_ps (one, _mm_div_ps (two, _mm_add_ps (expm1Positive (_mm_mul_ps (two, _mm_max_ps (axc, one))), two)));

    // |x| < 1: -t / (t + 2) with t = e^(-2|x|) - 1; also for NaN, replaced below.
    if (largeLanes != 15)
    {
        const __m128 t = expm1Negative (_mm_mul_ps (splat (-2.0f), _mm_min_ps (axc, one)));
        const __m128 small = _mm_div_ps (_mm_sub_ps (_mm_setzero_ps(), t), _mm_add_ps (t, two));
        z = select (large, z, small);
        z = select (saturated, one, z);
        z = _mm_or_ps (z, sign);
        z = select (asFloat (_mm_cmplt_epi32 (asInt (ax), _mm_set1_epi32 (0x24000000))), _mm_mul_ps (x, _mm_add_ps (one, x)), z);
        return select (_mm_cmpunord_ps (x, x), x, z);
    }

    return _mm_or_ps (select (saturated, one, z), sign);
}
} // namespace detail
#endif

// data[i] = tanh (data[i]) for count values.
inline void tanhInPlace (float* data, int count) noexcept
{
    int i = 0;
#if BRAKKOR_SSE2
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (data + i, detail::tanh4 (_mm_loadu_ps (data + i)));
#endif
    for (; i < count; ++i)
        data[i] = rigmath::tanh (data[i]);
}
} // namespace rigmath
