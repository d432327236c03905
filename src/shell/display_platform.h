#pragma once

#include <QByteArray>

// What the environment says about the displays at hand.
struct DisplayEnvironment {
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM: the user's own choice
    QByteArray display;        // DISPLAY: an X server (also XWayland)
    QByteArray waylandDisplay; // WAYLAND_DISPLAY: a Wayland compositor
};

DisplayEnvironment currentDisplayEnvironment();

// The Qt platform the windows run on. The user's QT_QPA_PLATFORM is kept.
// Otherwise X11 comes first wherever there is an X display, since only
// there the windows keep their fixed first positions and the mouse is
// followed over the whole screen; Wayland stays as the fallback, and is the
// platform of a Wayland-only session. Empty when there is no display at all.
QByteArray chooseDisplayPlatform(const DisplayEnvironment &environment);
