#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ProgressLine, TextGivesCountsRateAndTimes)
{
    struct Case {
        ProgressCounts counts;
        double seconds;
        const char *text;
    };
    const Case cases[] = {
        {{0, 0, 200, 0}, 0, "0/200 done, 0 failed, 0.0 Mpx/s, 0:00 elapsed"},
        {{50, 1, 200, 600'000'000}, 30, "50/200 done, 1 failed, 20.0 Mpx/s, 0:30 elapsed, 1:30 left"},
        {{1, 0, 3, 12'000'000}, 3725, "1/3 done, 0 failed, 0.0 Mpx/s, 1:02:05 elapsed, 2:04:10 left"},
        {{200, 3, 200, 2'400'000'000}, 12.4, "200/200 done, 3 failed, 193.5 Mpx/s, 0:12 elapsed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(progressText(c.counts, c.seconds), c.text);
}

// A fake clock: 2000 updates in 2 simulated seconds draw the line at most
// ten times a second, each in place.
TEST(ProgressLine, RedrawsAtMostTenTimesASecond)
{
    std::ostringstream terminal;
    ProgressLine line(terminal);
    ProgressCounts counts{0, 0, 2000, 0};
    for (int i = 0; i < 2000; ++i) {
        counts.done = i;
        line.update(counts, i * 0.001);
    }
    EXPECT_GE(line.redraws(), 19);
    EXPECT_LE(line.redraws(), 20);
    EXPECT_EQ(terminal.str().find('\n'), std::string::npos);
    EXPECT_EQ(terminal.str().rfind("\r0/2000 done, 0 failed, 0.0 Mpx/s, 0:00 elapsed\x1b[K", 0), 0u);
    EXPECT_NE(terminal.str().find("\r19"), std::string::npos);

    // A message in between: the line is emptied, and not drawn again
    // sooner than the rate allows.
    const int drawn = line.redraws();
    line.update(counts, 10.0);
    line.clear();
    EXPECT_TRUE(terminal.str().ends_with("\r\x1b[K"));
    line.update(counts, 10.05);
    EXPECT_EQ(line.redraws(), drawn + 1);
    line.update(counts, 10.25);
    EXPECT_EQ(line.redraws(), drawn + 2);

    counts.done = 2000;
    line.finish(counts, 10.26); // the last state always, and the line ended
    EXPECT_EQ(line.redraws(), drawn + 3);
    EXPECT_TRUE(terminal.str().ends_with("\r2000/2000 done, 0 failed, 0.0 Mpx/s, 0:10 elapsed\x1b[K\n"));
}

} // namespace
