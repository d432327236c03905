#pragma once

#include <QColor>

// Least contrast of text against its background (WCAG's for normal text).
inline constexpr double kMinTextContrast = 4.5;

// The WCAG relative luminance of a colour (0 black to 1 white) and the
// contrast ratio of two (1 to 21).
double relativeLuminance(const QColor &colour);
double contrastRatio(const QColor &a, const QColor &b);

// Whether a background counts as dark: lighter text reads better on it.
bool isDark(const QColor &background);

// `fixed` where the background is light; on a dark one, the colour of the
// same hue and saturation lightened just enough to reach kMinTextContrast
// against it (white at most).
QColor readableOn(const QColor &fixed, const QColor &background);
