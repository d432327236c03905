/*
 * Checks how presses become the four corners of a capture shape and how dragging one corner
 * reshapes it. Presses go through cornersFromPresses to a Quad, moveCorner returns a changed Quad,
 * and completeCorners serves as the yardstick: a valid shape must come out of it unchanged. Corner
 * indexes run from 0, while the failure texts count from 1.
 */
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
    // The rectangle pairs the x of one press with the y of the other without sorting, so reversed
    // presses start at {110, 70}. The parallelogram's corner 4 is corner 1 + 3 - 2: 10 + 110 - 100
    // = 20 and 10 + 80 - 20 = 70. With vertical sides the third press gives only its y, so 95
    // becomes 100, and corner 4 lies 90 - 30 = 60 below corner 1.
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

// A moved corner lands where it was dragged, the mode's shape holds
// afterwards (its rule completes the corners to themselves), and the corner
// opposite the moved one stays put.
TEST(CaptureMode, MovingACornerKeepsTheShape)
{
    struct Case {
        CaptureMode mode;
        std::vector<CornerPoint> presses;
    };
    const Case cases[] = {
        {CaptureMode::FreeQuadMode, {{50, 40}, {150, 45}, {140, 120}, {40, 110}}},
        {CaptureMode::ParallelQuadMode, {{10, 10}, {100, 20}, {110, 80}}},
        {CaptureMode::RectMode, {{10, 20}, {110, 70}}},
        {CaptureMode::VerticalQuadMode, {{10, 10}, {100, 30}, {95, 90}}},
    };
    const CornerPoint targets[] = {{0, 0}, {63, -7}, {300, 200}};
    for (const Case &c : cases) {
        const Quad start = cornersFromPresses(c.mode, c.presses);
        for (int index = 0; index < 4; ++index) {
            for (const CornerPoint &to : targets) {
                const Quad moved = moveCorner(c.mode, start, index, to);
                SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << ", corner " << index + 1 << " to "
                                                  << to.X << "," << to.Y);
                EXPECT_EQ(moved[index], to);
                // completeCorners works in place, so it gets a copy to compare with.
                Quad completed = moved;
                completeCorners(c.mode, completed);
                EXPECT_EQ(completed, moved);
                EXPECT_EQ(moved[(index + 2) % 4], start[(index + 2) % 4]);
            }
        }
    }
    // Explicitly: the rectangle's upper-right corner drags its neighbours.
    const Quad rect = moveCorner(CaptureMode::RectMode, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}, 1, {130, 5});
    EXPECT_EQ(rect, (Quad{{{10, 5}, {130, 5}, {130, 70}, {10, 70}}}));
    // The vertical-sides shape: corner 4 moved moves the left side and the bottom edge.
    const Quad vert = moveCorner(CaptureMode::VerticalQuadMode, {{{10, 10}, {100, 30}, {100, 90}, {10, 70}}}, 3, {0, 80});
    EXPECT_EQ(vert, (Quad{{{0, 10}, {100, 30}, {100, 100}, {0, 80}}}));
}
