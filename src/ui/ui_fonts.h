#pragma once

#include <QFont>
#include <QStringList>

// Fonts by face and character height in pixels. The faces the windows ask
// for are often missing; installUiFontSubstitutes() maps each to an installed
// face of similar style (Comic Neue, DejaVu).
QFont pixelFont(const char *family, int pixelHeight, bool bold = false);
void installUiFontSubstitutes();

inline constexpr const char *kFormFontFace = "MS Sans Serif";
inline constexpr int kFormFontHeight = 11;
QFont formFont(); // "MS Sans Serif", 11 pixels: every window's own font
