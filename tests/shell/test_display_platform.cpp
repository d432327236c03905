#include "shell/display_platform.h"

#include <gtest/gtest.h>

TEST(DisplayPlatform, XElevenWhereverThereIsAnXDisplayUnlessTheUserChose)
{
    struct Case {
        DisplayEnvironment environment;
        QByteArray platform;
    };
    const Case cases[] = {
        {{"", ":0", ""}, "xcb"},
        {{"", ":0", "wayland-0"}, "xcb;wayland"}, // a Wayland desktop with XWayland
        {{"", "", "wayland-0"}, "wayland"},       // Wayland only
        {{"", "", ""}, ""},                       // no display: the program says so
        {{"wayland", ":0", "wayland-0"}, "wayland"},
        {{"offscreen", "", ""}, "offscreen"},
        {{"xcb", "", "wayland-0"}, "xcb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.environment.qpaPlatform + " | " + c.environment.display + " | " + c.environment.waylandDisplay).toStdString());
        EXPECT_EQ(chooseDisplayPlatform(c.environment), c.platform);
    }
}
