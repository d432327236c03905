#include "core/failure.h"
#include "shell/error_box.h"
#include "shell/handler.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(ErrorBox, FullStopOnlyAfterCharactersAboveDot)
{
    const struct { const char *message; const char *shown; } cases[] = {
        {"Can only modify an image if it contains a bitmap", "Can only modify an image if it contains a bitmap."},
        {"Unknown picture file extension (.RLE)", "Unknown picture file extension (.RLE)"},
        {"Cannot open file /tmp/a b/photo.bmp", "Cannot open file /tmp/a b/photo.bmp."},
        {"Stream read error.", "Stream read error."},
        {"Really!", "Really!"},          // '!' sorts below '.'
        {"a-", "a-"},                    // so does '-'
        {"path/", "path/."},             // '/' sorts above it
        {"JPEG error #27", "JPEG error #27."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorBox::displayText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST(ErrorBox, AFailureEndsTheHandlerKeepsItsChangesAndShowsOneBox)
{
    testsupport::ErrorBoxRecorder boxes;
    int changed = 0;
    bool ranPastFailure = false;
    runHandler([&] {
        changed = 1;
        throw Failure("Stream write error");
        ranPastFailure = true;
    });
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(ranPastFailure);
    EXPECT_EQ(boxes.texts, QStringList{"Stream write error."});
}

TEST(ErrorBox, NestedHandlerReportsAtItsOwnDispatch)
{
    testsupport::ErrorBoxRecorder boxes;
    bool outerWentOn = false;
    runHandler([&] {
        runHandler([] { throw Failure("Floating point division by zero"); });
        EXPECT_EQ(boxes.texts.size(), 1) << "shown before the outer handler goes on";
        outerWentOn = true;
    });
    EXPECT_TRUE(outerWentOn);
    EXPECT_EQ(boxes.texts, QStringList{"Floating point division by zero."});
}
