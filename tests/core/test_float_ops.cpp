/*
 * Checks that fp's rounding, division and narrowing either give the exact expected value or fail
 * with a set message. Bad operands and results out of range must raise a failure instead of
 * passing on an infinity, a NaN or a wrapped integer.
 */
#include "core/failure.h"
#include "core/float_ops.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

TEST(FloatOps, RoundsHalvesToEven)
{
    // A tie goes to the even neighbour: 10.5 gives 10, 11.5 gives 12. The last pair are the ends
    // of the int range.
    const struct { double in; int out; } cases[] = {
        {10.5, 10}, {11.5, 12}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-2.5, -2}, {0.0, 0},
        {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fp::roundToInt32(c.in), c.out) << c.in;
}

TEST(FloatOps, FailuresCarryTheTrapMessages)
{
    auto message = [](const std::function<void()> &f) { return testsupport::failureOf(f).toStdString(); };
    EXPECT_EQ(message([] { fp::divide(1, 0); }), "Floating point division by zero");
    EXPECT_EQ(message([] { fp::divide(-3, 0); }), "Floating point division by zero");
    // Zero by zero has no defined quotient, so it counts as invalid, not as division by zero.
    EXPECT_EQ(message([] { fp::divide(0, 0); }), "Invalid floating point operation");
    EXPECT_EQ(message([] { fp::roundToInt32(2147483648.0); }), "Invalid floating point operation");
    EXPECT_EQ(message([] { fp::roundToInt32(-2147483649.0); }), "Invalid floating point operation");
    EXPECT_EQ(message([] { fp::roundToInt32(std::numeric_limits<double>::quiet_NaN()); }),
              "Invalid floating point operation");
    EXPECT_EQ(message([] { fp::toFloat(1e300); }), "Floating point overflow");
    // The quotient would be 1e600, beyond the largest double of about 1.8e308, though both
    // operands are fine.
    EXPECT_EQ(message([] { fp::divide(1e300, 1e-300); }), "Floating point overflow");
    EXPECT_EQ(fp::divide(1, 4), 0.25);
}
