#pragma once

// Exact comparison of floating-point values, where exactness is what is meant: a value against
// one it was set to or copied from (a default, a sentinel, a setting left alone), bits that must
// not have moved. Results of arithmetic are compared with a tolerance instead.
namespace exact
{
template <typename T>
constexpr bool equal (T a, T b) noexcept
{
#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
    return a == b;
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif
}
} // namespace exact
