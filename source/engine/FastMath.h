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

// Eight-wide kernels, compiled for AVX2 (and FMA) function by function and chosen at run time;
// the rest of the program stays at the SSE2 baseline. Fused multiply-adds only where the code
// asks for them (std::fma): the build turns contraction off, since it would round differently.
#if BRAKKOR_SSE2 && (defined(__GNUC__) || defined(__clang__) || defined(_MSC_VER))
 #include <immintrin.h>
 #define BRAKKOR_AVX2 1
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
  #define BRAKKOR_AVX2_TARGET
 #else
  #define BRAKKOR_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
 #endif
 // The sixteen-wide tanh, called from the AVX2 copy where the processor has AVX-512 too.
 #if defined(_MSC_VER) && ! defined(__clang__)
  #define BRAKKOR_AVX512_TARGET
 #else
  #define BRAKKOR_AVX512_TARGET __attribute__ ((target ("avx512f,avx2,fma")))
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

// P registers of eight floats or ints (two, for the tanh of sixteen values). Every operation below
// runs on all P registers before the next one starts, so that the groups' long chains of dependent
// steps proceed side by side.
template <int P> struct Floats8x { __m256 r[(std::size_t) P]; };
template <int P> struct Ints8x { __m256i r[(std::size_t) P]; };

// (Each register at a constant index: the compiler then keeps them in registers.)
#define BRAKKOR_EACH(Result, expression) \
    static_assert (P == 2); \
    Result out; \
    { \
        constexpr int p = 0; \
        out.r[p] = expression; \
    } \
    { \
        constexpr int p = 1; \
        out.r[p] = expression; \
    } \
    return out;

template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> all8 (float v) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_set1_ps (v)) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> all8 (int v) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_set1_epi32 (v)) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> operator+ (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_add_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> operator- (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_sub_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> operator* (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_mul_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> operator/ (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_div_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> operator| (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_or_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> operator^ (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_xor_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> andNot (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_andnot_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> lesser (Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_min_ps (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> unordered (Floats8x<P> a) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_cmp_ps (a.r[p], a.r[p], _CMP_UNORD_Q)) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> select (Floats8x<P> mask, Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_blendv_ps (b.r[p], a.r[p], mask.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> select (Ints8x<P> mask, Floats8x<P> a, Floats8x<P> b) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_blendv_ps (b.r[p], a.r[p], _mm256_castsi256_ps (mask.r[p]))) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> asFloat (Ints8x<P> a) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_castsi256_ps (a.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> asInt (Floats8x<P> a) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_castps_si256 (a.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> truncated (Floats8x<P> a) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_cvttps_epi32 (a.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Floats8x<P> toFloat (Ints8x<P> a) noexcept { BRAKKOR_EACH (Floats8x<P>, _mm256_cvtepi32_ps (a.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> operator+ (Ints8x<P> a, Ints8x<P> b) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_add_epi32 (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> operator- (Ints8x<P> a, Ints8x<P> b) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_sub_epi32 (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> operator& (Ints8x<P> a, Ints8x<P> b) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_and_si256 (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> operator> (Ints8x<P> a, Ints8x<P> b) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_cmpgt_epi32 (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> operator== (Ints8x<P> a, Ints8x<P> b) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_cmpeq_epi32 (a.r[p], b.r[p])) }
template <int P> BRAKKOR_AVX2_TARGET inline Ints8x<P> exponentOf (Ints8x<P> a) noexcept { BRAKKOR_EACH (Ints8x<P>, _mm256_slli_epi32 (a.r[p], 23)) }
#undef BRAKKOR_EACH

// tanh8Core for P groups of eight values, operation for operation.
template <Lanes lanes, int P>
BRAKKOR_AVX2_TARGET inline Floats8x<P> tanh8GroupsCore (Floats8x<P> x, Floats8x<P> ax, Floats8x<P> sign, Floats8x<P> saturated, Floats8x<P> large) noexcept
{
    using F = Floats8x<P>;
    using I = Ints8x<P>;
    constexpr bool anyLarge = lanes != Lanes::allSmall, anySmall = lanes != Lanes::allLarge;
    const F signMask = asFloat (all8<P> ((int) 0x80000000));
    const F one = all8<P> (1.0f), two = all8<P> (2.0f), half = all8<P> (0.5f);

    const F twiceAx = two * lesser (ax, all8<P> (9.5f));
    const F minusSign = lanes == Lanes::allLarge ? all8<P> (0.0f)
                        : lanes == Lanes::allSmall ? signMask
                                                   : andNot (large, signMask);
    const F arg = twiceAx | minusSign;
    const I hx = asInt (twiceAx);

    I k = truncated (all8<P> (invLn2) * arg + (half | minusSign));
    if constexpr (anySmall)
    {
        const I near = all8<P> (0x3f851592) > hx;
        const I reduced = hx > all8<P> (0x3eb17218);
        k = reduced & asInt (select (near, asFloat (all8<P> (-1)), asFloat (k)));
    }
    const F t = toFloat (k);
    const F hi = arg - t * all8<P> (ln2Hi);
    const F lo = t * all8<P> (ln2Lo);
    const F xr = hi - lo;
    const F c = (hi - xr) - lo;

    const F hfx = half * xr;
    const F hxs = xr * hfx;
    F r1 = all8<P> (q4) + hxs * all8<P> (q5);
    r1 = all8<P> (q3) + hxs * r1;
    r1 = all8<P> (q2) + hxs * r1;
    r1 = all8<P> (q1) + hxs * r1;
    r1 = one + hxs * r1;
    const F tt = all8<P> (3.0f) - r1 * hfx;
    const F e = hxs * ((r1 - tt) / (all8<P> (6.0f) - xr * tt));
    const F e2 = (xr * (e - c) - c) - hxs;
    const I kExponent = exponentOf (k);

    F em1 = all8<P> (0.0f);
    if constexpr (anyLarge)
    {
        const F minusKPower = asFloat (exponentOf (all8<P> (127) - k));
        const F forMiddle = asFloat (asInt ((one - minusKPower) - (e2 - xr)) + kExponent);
        const F forHigh = asFloat (asInt ((xr - (e2 + minusKPower)) + one) + kExponent);
        em1 = select (k > all8<P> (22), forHigh, forMiddle);
    }
    if constexpr (anySmall)
    {
        const F forZero = xr - (xr * e - hxs);
        const F forMinusOne = half * (xr - e2) - half;
        const F forNegative = asFloat (asInt (one - (e2 - xr)) + kExponent) - one;
        F small = select (k == all8<P> (-1), forMinusOne, forNegative);
        small = select (k == all8<P> (0), forZero, small);
        small = select (all8<P> (0x33000000) > hx, arg, small);
        em1 = lanes == Lanes::mixed ? select (large, em1, small) : small;
    }

    F z;
    if constexpr (lanes == Lanes::allLarge)
        z = one - two / (em1 + two);
    else if constexpr (lanes == Lanes::allSmall)
        z = (em1 ^ signMask) / (em1 + two);
    else
    {
        const F quotient = select (large, two, em1 ^ signMask) / (em1 + two);
        z = select (large, one - quotient, quotient);
    }
    z = select (saturated, one, z) | sign;
    if constexpr (anySmall)
    {
        z = select (all8<P> (0x24000000) > asInt (ax), x * (one + x), z);
        z = select (unordered (x), x, z);
    }
    return z;
}

// tanh of P groups of eight values; the groups share one choice of the cases above.
template <int P>
BRAKKOR_AVX2_TARGET inline Floats8x<P> tanh8Groups (Floats8x<P> x) noexcept
{
    const __m256 signMask = asFloat (splat8 ((int) 0x80000000));
    Floats8x<P> sign, ax, saturated, large;
    int saturatedLanes = 255, largeLanes = 255, someLarge = 0;
    for (int p = 0; p < P; ++p)
    {
        sign.r[p] = _mm256_and_ps (x.r[p], signMask);
        ax.r[p] = _mm256_andnot_ps (signMask, x.r[p]);
        saturated.r[p] = _mm256_cmp_ps (ax.r[p], splat8 (9.5f), _CMP_GE_OQ);
        large.r[p] = _mm256_cmp_ps (ax.r[p], splat8 (1.0f), _CMP_GE_OQ); // false for NaN
        saturatedLanes &= _mm256_movemask_ps (saturated.r[p]);
        largeLanes &= _mm256_movemask_ps (large.r[p]);
        someLarge |= _mm256_movemask_ps (large.r[p]);
    }
    if (saturatedLanes == 255)
        return sign | all8<P> (1.0f);
    if (largeLanes == 255)
        return tanh8GroupsCore<Lanes::allLarge> (x, ax, sign, saturated, large);
    if (someLarge == 0)
        return tanh8GroupsCore<Lanes::allSmall> (x, ax, sign, saturated, large);
    return tanh8GroupsCore<Lanes::mixed> (x, ax, sign, saturated, large);
}

BRAKKOR_AVX512_TARGET inline __m512 asFloat16 (__m512i i) noexcept { return _mm512_castsi512_ps (i); }
BRAKKOR_AVX512_TARGET inline __m512i asInt16 (__m512 v) noexcept { return _mm512_castps_si512 (v); }

// tanh8Core for sixteen values, operation for operation; the lane masks are mask registers.
template <Lanes lanes>
BRAKKOR_AVX512_TARGET inline __m512 tanh16Core (__m512 x, __m512 ax, __m512i sign, __mmask16 saturated, __mmask16 large) noexcept
{
    constexpr bool anyLarge = lanes != Lanes::allSmall, anySmall = lanes != Lanes::allLarge;
    const __m512i signMask = _mm512_set1_epi32 ((int) 0x80000000);
    const __m512 one = _mm512_set1_ps (1.0f), two = _mm512_set1_ps (2.0f), half = _mm512_set1_ps (0.5f);

    const __m512 twiceAx = _mm512_mul_ps (two, _mm512_min_ps (ax, _mm512_set1_ps (9.5f)));
    const __m512i minusSign = lanes == Lanes::allLarge ? _mm512_setzero_si512()
                              : lanes == Lanes::allSmall ? signMask
                                                         : _mm512_maskz_mov_epi32 ((__mmask16) ~large, signMask);
    const __m512 arg = asFloat16 (_mm512_or_si512 (asInt16 (twiceAx), minusSign));
    const __m512i hx = asInt16 (twiceAx);

    __m512i k = _mm512_cvttps_epi32 (_mm512_add_ps (_mm512_mul_ps (_mm512_set1_ps (invLn2), arg), asFloat16 (_mm512_or_si512 (asInt16 (half), minusSign))));
    if constexpr (anySmall)
    {
        const __mmask16 near = _mm512_cmpgt_epi32_mask (_mm512_set1_epi32 (0x3f851592), hx);
        const __mmask16 reduced = _mm512_cmpgt_epi32_mask (hx, _mm512_set1_epi32 (0x3eb17218));
        k = _mm512_maskz_mov_epi32 (reduced, _mm512_mask_blend_epi32 (near, k, _mm512_set1_epi32 (-1)));
    }
    const __m512 t = _mm512_cvtepi32_ps (k);
    const __m512 hi = _mm512_sub_ps (arg, _mm512_mul_ps (t, _mm512_set1_ps (ln2Hi)));
    const __m512 lo = _mm512_mul_ps (t, _mm512_set1_ps (ln2Lo));
    const __m512 xr = _mm512_sub_ps (hi, lo);
    const __m512 c = _mm512_sub_ps (_mm512_sub_ps (hi, xr), lo);

    const __m512 hfx = _mm512_mul_ps (half, xr);
    const __m512 hxs = _mm512_mul_ps (xr, hfx);
    __m512 r1 = _mm512_add_ps (_mm512_set1_ps (q4), _mm512_mul_ps (hxs, _mm512_set1_ps (q5)));
    r1 = _mm512_add_ps (_mm512_set1_ps (q3), _mm512_mul_ps (hxs, r1));
    r1 = _mm512_add_ps (_mm512_set1_ps (q2), _mm512_mul_ps (hxs, r1));
    r1 = _mm512_add_ps (_mm512_set1_ps (q1), _mm512_mul_ps (hxs, r1));
    r1 = _mm512_add_ps (one, _mm512_mul_ps (hxs, r1));
    const __m512 tt = _mm512_sub_ps (_mm512_set1_ps (3.0f), _mm512_mul_ps (r1, hfx));
    const __m512 e = _mm512_mul_ps (hxs, _mm512_div_ps (_mm512_sub_ps (r1, tt), _mm512_sub_ps (_mm512_set1_ps (6.0f), _mm512_mul_ps (xr, tt))));
    const __m512 e2 = _mm512_sub_ps (_mm512_sub_ps (_mm512_mul_ps (xr, _mm512_sub_ps (e, c)), c), hxs);
    const __m512i kExponent = _mm512_slli_epi32 (k, 23);

    __m512 em1 = _mm512_setzero_ps();
    if constexpr (anyLarge)
    {
        const __m512 minusKPower = asFloat16 (_mm512_slli_epi32 (_mm512_sub_epi32 (_mm512_set1_epi32 (127), k), 23));
        const __m512 forMiddle = asFloat16 (_mm512_add_epi32 (asInt16 (_mm512_sub_ps (_mm512_sub_ps (one, minusKPower), _mm512_sub_ps (e2, xr))), kExponent));
        const __m512 forHigh = asFloat16 (_mm512_add_epi32 (asInt16 (_mm512_add_ps (_mm512_sub_ps (xr, _mm512_add_ps (e2, minusKPower)), one)), kExponent));
        em1 = _mm512_mask_blend_ps (_mm512_cmpgt_epi32_mask (k, _mm512_set1_epi32 (22)), forMiddle, forHigh);
    }
    if constexpr (anySmall)
    {
        const __m512 forZero = _mm512_sub_ps (xr, _mm512_sub_ps (_mm512_mul_ps (xr, e), hxs));
        const __m512 forMinusOne = _mm512_sub_ps (_mm512_mul_ps (half, _mm512_sub_ps (xr, e2)), half);
        const __m512 forNegative = _mm512_sub_ps (asFloat16 (_mm512_add_epi32 (asInt16 (_mm512_sub_ps (one, _mm512_sub_ps (e2, xr))), kExponent)), one);
        __m512 small = _mm512_mask_blend_ps (_mm512_cmpeq_epi32_mask (k, _mm512_set1_epi32 (-1)), forNegative, forMinusOne);
        small = _mm512_mask_blend_ps (_mm512_cmpeq_epi32_mask (k, _mm512_setzero_si512()), small, forZero);
        small = _mm512_mask_blend_ps (_mm512_cmpgt_epi32_mask (_mm512_set1_epi32 (0x33000000), hx), small, arg);
        em1 = lanes == Lanes::mixed ? _mm512_mask_blend_ps (large, small, em1) : small;
    }

    __m512 z;
    if constexpr (lanes == Lanes::allLarge)
        z = _mm512_sub_ps (one, _mm512_div_ps (two, _mm512_add_ps (em1, two)));
    else if constexpr (lanes == Lanes::allSmall)
        z = _mm512_div_ps (asFloat16 (_mm512_xor_si512 (asInt16 (em1), signMask)), _mm512_add_ps (em1, two));
    else
    {
        const __m512 quotient = _mm512_div_ps (_mm512_mask_blend_ps (large, asFloat16 (_mm512_xor_si512 (asInt16 (em1), signMask)), two), _mm512_add_ps (em1, two));
        z = _mm512_mask_blend_ps (large, quotient, _mm512_sub_ps (one, quotient));
    }
    z = asFloat16 (_mm512_or_si512 (asInt16 (_mm512_mask_blend_ps (saturated, z, one)), sign));
    if constexpr (anySmall)
    {
        z = _mm512_mask_blend_ps (_mm512_cmpgt_epi32_mask (_mm512_set1_epi32 (0x24000000), asInt16 (ax)), z, _mm512_mul_ps (x, _mm512_add_ps (one, x)));
        z = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (x, x, _CMP_UNORD_Q), z, x);
    }
    return z;
}

BRAKKOR_AVX512_TARGET inline __m512 tanh16 (__m512 x) noexcept
{
    const __m512i signMask = _mm512_set1_epi32 ((int) 0x80000000);
    const __m512i sign = _mm512_and_si512 (_mm512_castps_si512 (x), signMask);
    const __m512 ax = _mm512_castsi512_ps (_mm512_andnot_si512 (signMask, _mm512_castps_si512 (x)));
    const __mmask16 saturated = _mm512_cmp_ps_mask (ax, _mm512_set1_ps (9.5f), _CMP_GE_OQ);
    if (saturated == 0xffff)
        return _mm512_castsi512_ps (_mm512_or_si512 (_mm512_castps_si512 (_mm512_set1_ps (1.0f)), sign));

    const __mmask16 large = _mm512_cmp_ps_mask (ax, _mm512_set1_ps (1.0f), _CMP_GE_OQ); // false for NaN
    if (large == 0xffff)
        return tanh16Core<Lanes::allLarge> (x, ax, sign, saturated, large);
    if (large == 0)
        return tanh16Core<Lanes::allSmall> (x, ax, sign, saturated, large);
    return tanh16Core<Lanes::mixed> (x, ax, sign, saturated, large);
}

inline bool processorHasAvx512() noexcept
{
 #if defined(_MSC_VER) && ! defined(__clang__)
    int info[4];
    __cpuid (info, 0);
    if (info[0] < 7)
        return false;
    __cpuid (info, 1);
    if ((info[2] & (1 << 27)) == 0 || (_xgetbv (0) & 0xe6) != 0xe6) // the OS saves the mask and wide registers
        return false;
    __cpuidex (info, 7, 0);
    return (info[1] & (1 << 16)) != 0;
 #else
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
 #endif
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
    const bool fma = (info[2] & (1 << 12)) != 0;
    __cpuidex (info, 7, 0);
    return osSavesYmm && fma && (info[1] & (1 << 5)) != 0;
 #else
    // Also asks whether the operating system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
 #endif
}
} // namespace detail

// Whether the eight-wide kernels run (and the scalar forms below stand in for the library's
// calls, their fused multiply-adds then single instructions): set from the processor at start-up; tests switch it off to
// compare the baseline path with them. Both give the same results bit for bit.
inline bool useAvx2 = detail::processorHasAvx2();

// Whether the AVX2 copy's tanh runs sixteen values at a time: set from the processor at start-up
// (AVX-512 as well as AVX2 and FMA); tests switch it off to compare the eight-wide path. Both give
// the same results bit for bit.
inline bool useAvx512 = detail::processorHasAvx2() && detail::processorHasAvx512();

BRAKKOR_AVX512_TARGET inline void tanhInPlaceAvx512 (float* data, int count) noexcept
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_ps (data + i, detail::tanh16 (_mm512_loadu_ps (data + i)));
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (data + i, detail::tanh8 (_mm256_loadu_ps (data + i)));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (data + i, detail::tanh4 (_mm_loadu_ps (data + i)));
    for (; i < count; ++i)
        data[i] = rigmath::tanh (data[i]);
}

BRAKKOR_AVX2_TARGET inline void tanhInPlaceEightWide (float* data, int count) noexcept
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const detail::Floats8x<2> z = detail::tanh8Groups<2> ({ { _mm256_loadu_ps (data + i), _mm256_loadu_ps (data + i + 8) } });
        _mm256_storeu_ps (data + i, z.r[0]);
        _mm256_storeu_ps (data + i + 8, z.r[1]);
    }
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (data + i, detail::tanh8 (_mm256_loadu_ps (data + i)));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (data + i, detail::tanh4 (_mm_loadu_ps (data + i)));
    for (; i < count; ++i)
        data[i] = rigmath::tanh (data[i]);
}

BRAKKOR_AVX2_TARGET inline void tanhInPlaceAvx2 (float* data, int count) noexcept
{
    if (useAvx512)
        tanhInPlaceAvx512 (data, count);
    else
        tanhInPlaceEightWide (data, count);
}
#endif

// Whether the scalar forms of the library's exp, log10, pow and sin below stand in for its calls:
// in the AVX2 copy of the engine, where their fused multiply-adds are single instructions (the
// baseline copy keeps the library's calls, which give the same bits).
inline bool useOwnForms() noexcept
{
#if BRAKKOR_AVX2
    return useAvx2;
#else
    return false;
#endif
}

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

// The maths library's single-precision pow (of 2) and tan, bit for bit, for the inputs the engine
// gives them: its algorithms with its constants, and the multiply-adds fused where the library's
// build for processors with FMA fuses them. The batch forms compute several values at a time
// without fused operations; a value whose unfused polynomial lands so near a rounding midpoint of
// float that a fused one could round the other way (about one in 30000) is done again by the
// scalar form. Inputs outside the ranges below go to the library itself.
namespace rigmath
{
namespace detail
{
inline std::uint64_t bitsOf64 (double d) noexcept
{
    std::uint64_t u;
    std::memcpy (&u, &d, sizeof (u));
    return u;
}

inline double fromBits64 (std::uint64_t u) noexcept
{
    double d;
    std::memcpy (&d, &u, sizeof (d));
    return d;
}

// 2^(i/32) with i << 47 taken off its bits, so that adding k << 47 gives 2^(k/32).
constexpr std::uint64_t exp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double exp2C0 = 0x1.c6af84b912394p-5, exp2C1 = 0x1.ebfce50fac4f3p-3, exp2C2 = 0x1.62e42ff0c52d6p-1;
constexpr double exp2Shift = 0x1.8p+52 / 32;

constexpr double expShift = 0x1.8p+52, invLn2N = 0x1.71547652b82fep+0 * 32;
constexpr double expC0 = exp2C0 / 32 / 32 / 32, expC1 = exp2C1 / 32 / 32, expC2 = exp2C2 / 32;

// log's table over [0x3f330000, 2 x that): 1/c and log c for 16 subintervals.
struct LogEntry { double invc, logc; };
constexpr LogEntry logTable[16] = {
    { 0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2 }, { 0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2 },
    { 0x1.49539f0f010bp+0, -0x1.01eae7f513a67p-2 },  { 0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3 },
    { 0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3 }, { 0x1.25e227b0b8eap+0, -0x1.1aa2bc79c81p-3 },
    { 0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4 }, { 0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4 },
    { 0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5 }, { 0x1p+0, 0x0p+0 },
    { 0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5 },  { 0x1.ca4b31f026aap-1, 0x1.c5e53aa362eb4p-4 },
    { 0x1.b2036576afce6p-1, 0x1.526e57720db08p-3 },  { 0x1.9c2d163a1aa2dp-1, 0x1.bc2860d22477p-3 },
    { 0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2 },  { 0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2 },
};
constexpr double logA0 = -0x1.00ea348b88334p-2, logA1 = 0x1.5575b0be00b6ap-2, logA2 = -0x1.ffffef20a4123p-2;
constexpr double ln2 = 0x1.62e42fefa39efp-1;

// log2 (10) as pow's own log2 gives it (its table entry 13 at z = 1.25, k = 3, fused).
constexpr double log2Of10 = 0x1.a934f0979b22dp+1;

constexpr double halfPiInv = 0x1.45F306DC9C883p+23, halfPi = 0x1.921FB54442D18p0;
constexpr double sinS1 = -0x1.555545995a603p-3, sinS2 = 0x1.1107605230bc4p-7, sinS3 = -0x1.994eb3774cf24p-13;
constexpr double cosC0 = 1.0, cosC1 = -0x1.ffffffd0c621cp-2, cosC2 = 0x1.55553e1068f19p-5;
constexpr double cosC3 = -0x1.6c087e89a359dp-10, cosC4 = 0x1.99343027bf8c3p-16;

// log10's wrapper constants (single precision).
constexpr float ivln10 = 4.3429449201e-01f, log10Of2Hi = 3.0102920532e-01f, log10Of2Lo = 7.9034151668e-07f;

inline std::uint32_t absTop12 (float x) noexcept { return ((std::uint32_t) bitsOf (x) >> 20) & 0x7ff; }

// 2^xd for |xd| < 126, as pow ends.
inline float exp2Fused (double xd) noexcept
{
    const double shifted = xd + exp2Shift;
    const std::uint64_t ki = bitsOf64 (shifted);
    const double kd = shifted - exp2Shift;
    const double r = xd - kd;
    const double s = fromBits64 (exp2Table[ki % 32] + (ki << 47));
    const double z = std::fma (exp2C0, r, exp2C1);
    const double r2 = r * r;
    double y = std::fma (exp2C2, r, 1.0);
    y = std::fma (z, r2, y);
    return (float) (y * s);
}

// log of x in [0x1p-126, inf).
inline float logFused (float x) noexcept
{
    const std::uint32_t ix = (std::uint32_t) bitsOf (x);
    if (ix == 0x3f800000)
        return 0.0f;
    const std::uint32_t tmp = ix - 0x3f330000;
    const int i = (int) ((tmp >> 19) % 16);
    const int k = (std::int32_t) tmp >> 23;
    const std::uint32_t iz = ix - (tmp & 0xff800000u);
    const double z = (double) fromBits ((std::int32_t) iz);
    const double r = std::fma (z, logTable[i].invc, -1.0);
    const double y0 = std::fma ((double) k, ln2, logTable[i].logc);
    const double r2 = r * r;
    double y = std::fma (logA1, r, logA2);
    y = std::fma (logA0, r2, y);
    y = std::fma (y, r2, y0 + r);
    return (float) y;
}
} // namespace detail

// std::exp (x) for |x| < 88.
inline float exp (float x) noexcept
{
    using namespace detail;
    if (absTop12 (x) >= absTop12 (88.0f))
        return std::exp (x);
    const double xd = x;
    const double shifted = std::fma (invLn2N, xd, expShift);
    const std::uint64_t ki = bitsOf64 (shifted);
    const double kd = shifted - expShift;
    const double r = std::fma (invLn2N, xd, -kd);
    const double s = fromBits64 (exp2Table[ki % 32] + (ki << 47));
    const double z = std::fma (expC0, r, expC1);
    const double r2 = r * r;
    double y = std::fma (expC2, r, 1.0);
    y = std::fma (z, r2, y);
    return (float) (y * s);
}

// std::pow (10.0f, y) for y whose result lies inside float's range.
inline float powOf10 (float y) noexcept
{
    const double ylogx = (double) y * detail::log2Of10;
    if (! (std::abs (ylogx) < 126.0))
        return std::pow (10.0f, y);
    return detail::exp2Fused (ylogx);
}

// std::log10 (x) for positive normal x.
inline float log10 (float x) noexcept
{
    using namespace detail;
    std::int32_t hx = bitsOf (x);
    if (hx < 0x00800000 || hx >= 0x7f800000)
        return std::log10 (x);
    const std::int32_t k = (hx >> 23) - 127;
    const std::int32_t i = (std::int32_t) (((std::uint32_t) k & 0x80000000u) >> 31);
    hx = (hx & 0x007fffff) | ((0x7f - i) << 23);
    const float y = (float) (k + i);
    const float z = y * log10Of2Lo + ivln10 * logFused (fromBits (hx));
    return z + y * log10Of2Hi;
}

// std::sin (x) for |x| < 12.
inline float sin (float x) noexcept
{
    using namespace detail;
    double xd = x;
    int n = 0;
    if (absTop12 (x) < absTop12 ((float) (halfPi / 2)))
    {
        if (absTop12 (x) < absTop12 (0x1p-12f))
            return x;
    }
    else
    {
        if (absTop12 (x) >= absTop12 (12.0f))
            return std::sin (x);
        n = ((std::int32_t) (xd * halfPiInv) + 0x800000) >> 24;
        xd = std::fma (-(double) n, halfPi, xd);
        xd = (n & 3) == 1 || (n & 3) == 2 ? -xd : xd;
    }
    const double x2 = xd * xd;
    if ((n & 1) == 0)
    {
        const double x3 = xd * x2;
        const double s1 = std::fma (x2, sinS3, sinS2);
        const double x7 = x3 * x2;
        const double s = std::fma (x3, sinS1, xd);
        return (float) std::fma (x7, s1, s);
    }
    const double sign = (n & 2) != 0 ? -1.0 : 1.0;
    const double x4 = x2 * x2;
    const double c2 = std::fma (x2, sign * cosC4, sign * cosC3);
    const double c1 = std::fma (x2, sign * cosC1, sign * cosC0);
    const double x6 = x4 * x2;
    const double c = std::fma (x4, sign * cosC2, c1);
    return (float) std::fma (x6, c2, c);
}

// std::pow (2.0f, y) for |y| < 126.
inline float powOf2 (float y) noexcept
{
    if (! (std::abs (y) < 126.0f))
        return std::pow (2.0f, y);
    return detail::exp2Fused ((double) y);
}

#if BRAKKOR_AVX2
// exp () and sin () above for four values at a time in double-precision AVX registers: each lane
// does the scalar form's operations in its order, the fused multiply-adds as vector ones (which
// round the same), the scalar form's branches as selects. Lanes outside the range these compute
// themselves go to the scalar form, and so to the library.
namespace detail
{
BRAKKOR_AVX2_TARGET inline __m128i absTop12Four (__m128 x) noexcept
{
    return _mm_srli_epi32 (_mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff)), 20);
}

// 2^(k/32) from the shifted value's low bits, as the scalar forms take it from the table.
BRAKKOR_AVX2_TARGET inline __m256d exp2ScaleFour (__m256i ki) noexcept
{
    const __m256i entry = _mm256_i64gather_epi64 (reinterpret_cast<const long long*> (exp2Table),
                                                  _mm256_and_si256 (ki, _mm256_set1_epi64x (31)), 8);
    return _mm256_castsi256_pd (_mm256_add_epi64 (entry, _mm256_slli_epi64 (ki, 47)));
}

BRAKKOR_AVX2_TARGET inline __m128 expFour (__m128 x) noexcept
{
    const __m256d xd = _mm256_cvtps_pd (x);
    const __m256d shifted = _mm256_fmadd_pd (_mm256_set1_pd (invLn2N), xd, _mm256_set1_pd (expShift));
    const __m256d kd = _mm256_sub_pd (shifted, _mm256_set1_pd (expShift));
    const __m256d r = _mm256_fmadd_pd (_mm256_set1_pd (invLn2N), xd, _mm256_xor_pd (kd, _mm256_set1_pd (-0.0)));
    const __m256d s = exp2ScaleFour (_mm256_castpd_si256 (shifted));
    const __m256d z = _mm256_fmadd_pd (_mm256_set1_pd (expC0), r, _mm256_set1_pd (expC1));
    const __m256d r2 = _mm256_mul_pd (r, r);
    __m256d y = _mm256_fmadd_pd (_mm256_set1_pd (expC2), r, _mm256_set1_pd (1.0));
    y = _mm256_fmadd_pd (z, r2, y);
    return _mm256_cvtpd_ps (_mm256_mul_pd (y, s));
}

BRAKKOR_AVX2_TARGET inline __m128 sinFour (__m128 x) noexcept
{
    const __m256d x0 = _mm256_cvtps_pd (x);
    // n = 0 below pi / 4, where the reduction then leaves x as it is (x - 0 pi / 2).
    const __m128i n = _mm_srai_epi32 (_mm_add_epi32 (_mm256_cvttpd_epi32 (_mm256_mul_pd (x0, _mm256_set1_pd (halfPiInv))),
                                                     _mm_set1_epi32 (0x800000)), 24);
    const __m256d minusN = _mm256_xor_pd (_mm256_cvtepi32_pd (n), _mm256_set1_pd (-0.0));
    const __m256i n64 = _mm256_cvtepi32_epi64 (n);
    // Negated where n % 4 is 1 or 2, that is where bit 1 of n + 1 is set.
    const __m256d flip = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (n64, _mm256_set1_epi64x (1)), 62));
    const __m256d xd = _mm256_xor_pd (_mm256_fmadd_pd (minusN, _mm256_set1_pd (halfPi), x0),
                                      _mm256_and_pd (flip, _mm256_set1_pd (-0.0)));
    const __m256d x2 = _mm256_mul_pd (xd, xd);

    const __m256d x3 = _mm256_mul_pd (xd, x2);
    const __m256d s1 = _mm256_fmadd_pd (x2, _mm256_set1_pd (sinS3), _mm256_set1_pd (sinS2));
    const __m256d x7 = _mm256_mul_pd (x3, x2);
    const __m256d s = _mm256_fmadd_pd (x3, _mm256_set1_pd (sinS1), xd);
    const __m256d forEven = _mm256_fmadd_pd (x7, s1, s);

    const __m256d sign = _mm256_xor_pd (_mm256_set1_pd (1.0), _mm256_castsi256_pd (_mm256_slli_epi64 (
                                                                  _mm256_and_si256 (n64, _mm256_set1_epi64x (2)), 62)));
    const __m256d x4 = _mm256_mul_pd (x2, x2);
    const __m256d c2 = _mm256_fmadd_pd (x2, _mm256_mul_pd (sign, _mm256_set1_pd (cosC4)), _mm256_mul_pd (sign, _mm256_set1_pd (cosC3)));
    const __m256d c1 = _mm256_fmadd_pd (x2, _mm256_mul_pd (sign, _mm256_set1_pd (cosC1)), _mm256_mul_pd (sign, _mm256_set1_pd (cosC0)));
    const __m256d x6 = _mm256_mul_pd (x4, x2);
    const __m256d c = _mm256_fmadd_pd (x4, _mm256_mul_pd (sign, _mm256_set1_pd (cosC2)), c1);
    const __m256d forOdd = _mm256_fmadd_pd (x6, c2, c);

    const __m256d odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (n64, _mm256_set1_epi64x (1)), _mm256_set1_epi64x (1)));
    const __m128 result = _mm256_cvtpd_ps (_mm256_blendv_pd (forEven, forOdd, odd));
    const __m128 tiny = _mm_castsi128_ps (_mm_cmplt_epi32 (absTop12Four (x), _mm_set1_epi32 ((int) absTop12 (0x1p-12f))));
    return _mm_blendv_ps (result, x, tiny);
}

// data[i] = exp (data[i]) or sin (data[i]) for count values by four; lanes whose |x| lies at or
// above the form's range (NaN included) and the last few values by the scalar form.
template <bool Sine>
BRAKKOR_AVX2_TARGET inline void inPlaceByFour (float* data, int count) noexcept
{
    const auto scalar = [] (float v) noexcept { return Sine ? rigmath::sin (v) : rigmath::exp (v); };
    const int limit = (int) absTop12 (Sine ? 12.0f : 88.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (data + i);
        _mm_storeu_ps (data + i, Sine ? sinFour (x) : expFour (x));
        const int outside = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (absTop12Four (x), _mm_set1_epi32 (limit - 1))));
        if (outside != 0)
        {
            float in[4];
            _mm_storeu_ps (in, x);
            for (int lane = 0; lane < 4; ++lane)
                if ((outside >> lane) & 1)
                    data[i + lane] = scalar (in[lane]);
        }
    }
    for (; i < count; ++i)
        data[i] = scalar (data[i]);
}
} // namespace detail

// data[i] = exp (data[i]) for count values.
BRAKKOR_AVX2_TARGET inline void expInPlaceAvx2 (float* data, int count) noexcept { detail::inPlaceByFour<false> (data, count); }

// data[i] = sin (data[i]) for count values.
BRAKKOR_AVX2_TARGET inline void sinInPlaceAvx2 (float* data, int count) noexcept { detail::inPlaceByFour<true> (data, count); }
#endif

#if defined(__GNUC__) || defined(__clang__)
 #define BRAKKOR_VECTOR_FORMS 1
namespace detail
{
// Four lanes in the compiler's own vector types: SSE2 registers in pairs on the baseline, whole
// AVX registers where the caller is compiled for AVX2.
typedef double Doubles __attribute__ ((vector_size (32)));
typedef std::int64_t Longs __attribute__ ((vector_size (32)));
typedef std::uint64_t ULongs __attribute__ ((vector_size (32)));
typedef float Floats __attribute__ ((vector_size (16)));
typedef std::int32_t Ints __attribute__ ((vector_size (16)));
typedef std::uint32_t UInts __attribute__ ((vector_size (16)));

inline Floats loadFour (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void storeFour (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof (v)); }
inline Doubles widen (Floats v) noexcept { return __builtin_convertvector (v, Doubles); }
inline Floats narrow (Doubles v) noexcept { return __builtin_convertvector (v, Floats); }
inline Ints laneMask (Longs m) noexcept { return __builtin_convertvector (m, Ints); }

// Lanes whose value lies within 2^-40 of its size from a midpoint between two floats (or that
// round to a subnormal), where a fused evaluation might round the other way.
inline Ints nearMidpoint (Doubles y) noexcept
{
    const Longs low = (Longs) ((ULongs) y & 0x1fffffff) - 0x10000000;
    const Longs magnitude = (Longs) y & 0x7fffffffffffffff;
    return laneMask (((low > -8192) & (low < 8192)) | ((magnitude != 0) & (magnitude < 0x3810000000000000)));
}

inline bool anyLane (Ints m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// 2^(k/32) from shifted's low bits (k = the integer the shift rounded to).
inline Doubles exp2Scale (ULongs ki) noexcept
{
    const ULongs t = { exp2Table[ki[0] % 32], exp2Table[ki[1] % 32], exp2Table[ki[2] % 32], exp2Table[ki[3] % 32] };
    return (Doubles) (t + (ki << 47));
}

// s (c0 r^3 + c1 r^2 + c2 r + 1), the tail of pow.
inline Doubles scaledPoly (Doubles r, Doubles s, double c0, double c1, double c2) noexcept
{
    const Doubles z = c0 * r + c1;
    const Doubles r2 = r * r;
    Doubles y = c2 * r + 1.0;
    y = z * r2 + y;
    return y * s;
}

// The scalar form again for the lanes flagged in redo.
template <typename Scalar>
inline void redoLanes (float* out, Floats in, Ints redo, Scalar scalar) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        if (redo[lane] != 0)
            out[lane] = scalar (in[lane]);
}

// 2^y for four y.
inline void powOf2Four (float* data) noexcept
{
    const Floats y = loadFour (data);
    const Doubles ylogx = widen (y);
    const Doubles magnitude = (Doubles) ((Longs) ylogx & 0x7fffffffffffffff);
    const Ints outside = laneMask (! (magnitude < 126.0));
    const Doubles shifted = ylogx + exp2Shift;
    const Doubles kd = shifted - exp2Shift;
    const Doubles result = scaledPoly (ylogx - kd, exp2Scale ((ULongs) shifted), exp2C0, exp2C1, exp2C2);
    storeFour (data, narrow (result));
    const Ints redo = outside | nearMidpoint (result);
    if (anyLane (redo))
        redoLanes (data, y, redo, [] (float v) { return rigmath::powOf2 (v); });
}

} // namespace detail
#endif

// data[i] = powOf2 (data[i]) for count values, four at a time where the compiler has vector types.
inline void powOf2InPlace (float* data, int count) noexcept
{
    int i = 0;
#if BRAKKOR_VECTOR_FORMS
    for (; i + 4 <= count; i += 4)
        detail::powOf2Four (data + i);
#endif
    for (; i < count; ++i)
        data[i] = rigmath::powOf2 (data[i]);
}

// std::tan (x) for 2^-12 <= |x| < 1.5: the library's single-precision kernel behind its reduction
// by pi / 2 in double precision, eight values at a time.
namespace detail
{
constexpr float tanT[13] = { 3.3333334327e-01f, 1.3333334029e-01f, 5.3968254477e-02f, 2.1869488060e-02f,
                             8.8632395491e-03f, 3.5920790397e-03f, 1.4562094584e-03f, 5.8804126456e-04f,
                             2.4646313977e-04f, 7.8179444245e-05f, 7.1407252108e-05f, -1.8558637748e-05f,
                             2.5907305826e-05f };
constexpr float quarterPi = 7.8539812565e-01f, quarterPiLow = 3.7748947079e-08f;

inline float tanKernel (float x, float y, int iy) noexcept
{
    const std::int32_t hx = bitsOf (x);
    const std::int32_t ix = hx & 0x7fffffff;
    const bool big = ix >= 0x3f2ca140; // |x| >= 0.6744
    if (big)
    {
        if (hx < 0)
        {
            x = -x;
            y = -y;
        }
        const float z = quarterPi - x;
        const float w = quarterPiLow - y;
        x = z + w;
        y = 0.0f;
        if (std::abs (x) < 0x1p-13f)
            return (float) ((1 - ((hx >> 30) & 2)) * iy) * (1.0f - (float) (2 * iy) * x);
    }
    const float z = x * x;
    float w = z * z;
    float r = tanT[1] + w * (tanT[3] + w * (tanT[5] + w * (tanT[7] + w * (tanT[9] + w * tanT[11]))));
    float v = z * (tanT[2] + w * (tanT[4] + w * (tanT[6] + w * (tanT[8] + w * (tanT[10] + w * tanT[12])))));
    float s = z * x;
    r = y + z * (s * (r + v) + y);
    r += tanT[0] * s;
    w = x + r;
    if (big)
    {
        v = (float) iy;
        return (float) (1 - ((hx >> 30) & 2)) * (v - 2.0f * (x - (w * w / (w + v) - r)));
    }
    if (iy == 1)
        return w;
    // -1 / (x + r), accurately
    const float zt = fromBits (bitsOf (w) & (std::int32_t) 0xfffff000);
    v = r - (zt - x);
    const float a = -1.0f / w;
    const float t = fromBits (bitsOf (a) & (std::int32_t) 0xfffff000);
    s = 1.0f + t * zt;
    return t + a * (s + t * v);
}

inline bool tanInRange (float x) noexcept
{
    const std::int32_t ix = bitsOf (x) & 0x7fffffff;
    return ix >= 0x39800000 && ix < 0x3fc00000;
}
} // namespace detail

inline float tan (float x) noexcept
{
    using namespace detail;
    if (! tanInRange (x))
        return std::tan (x);
    const std::int32_t hx = bitsOf (x);
    if ((hx & 0x7fffffff) <= 0x3f490fda)
        return tanKernel (x, 0.0f, 1);
    // x - pi / 2 (or x + pi / 2) in two floats
    const double r = hx > 0 ? (double) x - halfPi : (double) x + halfPi;
    const float y0 = (float) r;
    return tanKernel (y0, (float) (r - (double) y0), -1);
}

#if BRAKKOR_VECTOR_FORMS
namespace detail
{
typedef float Floats8 __attribute__ ((vector_size (32)));
typedef std::int32_t Ints8 __attribute__ ((vector_size (32)));

// tan () for eight positive values in range, every lane through each of the scalar code's cases.
inline Floats8 tanEight (Floats8 x0) noexcept
{
    const Ints8 ix0 = (Ints8) x0;
    const Ints8 reduced = ix0 > 0x3f490fda;
    const Floats lowHalf = { x0[0], x0[1], x0[2], x0[3] }, highHalf = { x0[4], x0[5], x0[6], x0[7] };
    const Doubles lowR = widen (lowHalf) - halfPi, highR = widen (highHalf) - halfPi;
    const Floats low0 = narrow (lowR), high0 = narrow (highR);
    const Floats low1 = narrow (lowR - widen (low0)), high1 = narrow (highR - widen (high0));
    const Floats8 r0 = { low0[0], low0[1], low0[2], low0[3], high0[0], high0[1], high0[2], high0[3] };
    const Floats8 r1 = { low1[0], low1[1], low1[2], low1[3], high1[0], high1[1], high1[2], high1[3] };
    const Floats8 zero = {}, one = zero + 1.0f;
    Floats8 x = reduced ? r0 : x0;
    Floats8 y = reduced ? r1 : zero;
    const Floats8 iy = reduced ? -one : one;

    const Ints8 hx = (Ints8) x;
    const Ints8 big = (hx & 0x7fffffff) >= 0x3f2ca140;
    const Ints8 negative = hx < 0;
    const Floats8 xb = negative ? -x : x, yb = negative ? -y : y;
    x = big ? (quarterPi - xb) + (quarterPiLow - yb) : x;
    y = big ? zero : y;
    const Ints8 nearQuarter = big & (((Ints8) x & 0x7fffffff) < 0x39000000); // |x| < 2^-13

    const Floats8 z = x * x;
    Floats8 w = z * z;
    Floats8 r = tanT[1] + w * (tanT[3] + w * (tanT[5] + w * (tanT[7] + w * (tanT[9] + w * tanT[11]))));
    Floats8 v = z * (tanT[2] + w * (tanT[4] + w * (tanT[6] + w * (tanT[8] + w * (tanT[10] + w * tanT[12])))));
    Floats8 s = z * x;
    r = y + z * (s * (r + v) + y);
    r += tanT[0] * s;
    w = x + r;

    const Floats8 sign = __builtin_convertvector (1 - ((hx >> 30) & 2), Floats8);
    const Floats8 forBig = sign * (iy - 2.0f * (x - (w * w / (w + iy) - r)));
    const Floats8 zt = (Floats8) ((Ints8) w & (std::int32_t) 0xfffff000);
    const Floats8 vt = r - (zt - x);
    const Floats8 a = -1.0f / w;
    const Floats8 t = (Floats8) ((Ints8) a & (std::int32_t) 0xfffff000);
    const Floats8 forInverse = t + a * ((1.0f + t * zt) + t * vt);
    const Floats8 forNearQuarter = __builtin_convertvector ((1 - ((hx >> 30) & 2)) * __builtin_convertvector (iy, Ints8), Floats8)
                                   * (1.0f - __builtin_convertvector (2 * __builtin_convertvector (iy, Ints8), Floats8) * x);
    return nearQuarter ? forNearQuarter : (big ? forBig : (reduced ? forInverse : w));
}
} // namespace detail

// data[i] = tan (data[i]) for count values.
inline void tanInPlace (float* data, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        detail::Floats8 x;
        std::memcpy (&x, data + i, sizeof (x));
        const detail::Ints8 ix = (detail::Ints8) x;
        const detail::Ints8 outside = (ix < 0x39800000) | (ix >= 0x3fc00000);
        const detail::Floats8 result = detail::tanEight (x);
        std::memcpy (data + i, &result, sizeof (result));
        for (int lane = 0; lane < 8; ++lane)
            if (outside[lane] != 0)
                data[i + lane] = rigmath::tan (x[lane]);
    }
    for (; i < count; ++i)
        data[i] = rigmath::tan (data[i]);
}
#else
inline void tanInPlace (float* data, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        data[i] = rigmath::tan (data[i]);
}
#endif
} // namespace rigmath
