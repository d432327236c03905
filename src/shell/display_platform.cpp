#include "shell/display_platform.h"

#include <QtGlobal>

DisplayEnvironment currentDisplayEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
}

QByteArray chooseDisplayPlatform(const DisplayEnvironment &environment)
{
    if (!environment.qpaPlatform.isEmpty())
        return environment.qpaPlatform;
    const bool x11 = !environment.display.isEmpty();
    const bool wayland = !environment.waylandDisplay.isEmpty();
    if (x11 && wayland)
        return "xcb;wayland"; // Qt tries them in turn
    if (x11)
        return "xcb";
    if (wayland)
        return "wayland";
    return {};
}
