#include "core/float_ops.h"

#include "core/failure.h"

#include <cmath>
#include <limits>

namespace fp {

double divide(double num, double den)
{
    if (std::isnan(num) || std::isnan(den))
        throw Failure(kInvalidOperation);
    if (den == 0.0)
        throw Failure(num == 0.0 ? kInvalidOperation : kDivisionByZero);
    const double q = num / den;
    if (std::isinf(q) && !std::isinf(num))
        throw Failure(kOverflow);
    return q;
}

float toFloat(double value)
{
    if (std::isnan(value))
        throw Failure(kInvalidOperation);
    const float f = static_cast<float>(value);
    if (std::isinf(f) && !std::isinf(value))
        throw Failure(kOverflow);
    return f;
}

std::int32_t roundToInt32(double value)
{
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw Failure(kInvalidOperation);
    return static_cast<std::int32_t>(r);
}

} // namespace fp
