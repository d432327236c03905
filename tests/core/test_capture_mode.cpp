#include "core/capture_mode.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CaptureMode, CornerRulesOfEachMode)
{
    struct Case {
        CaptureMode mode;
        std::vector<CornerPoint> presses;
        Quad corners;
    };
    const Case cases[] = {
        {CaptureMode::RectMode, {{10, 20}, {110, 70}}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}},
        {CaptureMode::RectMode, {{110, 70}, {10, 20}}, {{{110, 70}, {10, 70}, {10, 20}, {110, 20}}}},
        {CaptureMode::ParallelQuadMode, {{10, 10}, {100, 20}, {110, 80}}, {{{10, 10}, {100, 20}, {110, 80}, {20, 70}}}},
        {CaptureMode::VerticalQuadMode, {{10, 10}, {100, 30}, {95, 90}}, {{{10, 10}, {100, 30}, {100, 90}, {10, 70}}}},
        {CaptureMode::FreeQuadMode, {{5, 5}, {5, 5}, {1, 9}, {9, 1}}, {{{5, 5}, {5, 5}, {1, 9}, {9, 1}}}},
    };
    for (const Case &c : cases) {
        const Quad q = cornersFromPresses(c.mode, c.presses);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(q[i].X, c.corners[i].X) << "mode " << int(c.mode) << " corner " << i + 1;
            EXPECT_EQ(q[i].Y, c.corners[i].Y) << "mode " << int(c.mode) << " corner " << i + 1;
        }
    }
}
