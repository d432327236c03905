#pragma once

#include <cstdint>

// Floating-point failures are explicit checks: arithmetic that would trap
// (division by zero, invalid operation, overflow) raises these messages
// instead of producing an infinity or an undefined value. Underflow and inexact results are not failures.
namespace fp {

inline constexpr const char *kDivisionByZero = "Floating point division by zero";
inline constexpr const char *kInvalidOperation = "Invalid floating point operation";
inline constexpr const char *kOverflow = "Floating point overflow";

// num / den in double precision. den == 0 fails: 0/0 (and NaN operands) as an
// invalid operation, anything else as a division by zero.
double divide(double num, double den);

// Rounds to the nearest float, halves to even; a finite value beyond the
// float range fails as an overflow, a NaN as an invalid operation.
float toFloat(double value);

// Rounds to the nearest integer, halves to the even one (10.5 -> 10,
// 11.5 -> 12, -0.5 -> 0). A value outside the 32-bit range or a NaN fails
// as an invalid operation, as the trapping conversion would.
std::int32_t roundToInt32(double value);

} // namespace fp
