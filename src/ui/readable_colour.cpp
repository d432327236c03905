/*
 * Measures the luminance and contrast of colours and lightens a text colour that is too faint on a
 * dark background.
 */
#include "ui/readable_colour.h"

#include <cmath>

namespace {

double linear(double channel)
{
    // Undoes the sRGB gamma; channel runs from 0 to 1.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDark(const QColor &background)
{
    // Below this luminance white text has more contrast than black.
    return relativeLuminance(background) < 0.179;
}

QColor readableOn(const QColor &fixed, const QColor &background)
{
    // On a background under 0.179 white reaches at least 1.05 / 0.229, about 4.58, so the search
    // below can meet 4.5 by lightness 255.
    if (!isDark(background) || contrastRatio(fixed, background) >= kMinTextContrast)
        return fixed;
    const QColor hsl = fixed.toHsl();
    // Lightness in steps of 1/255: the first that reaches the contrast.
    for (int lightness = hsl.lightness(); lightness <= 255; ++lightness) {
        const QColor lighter = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, hsl.alpha()).toRgb();
        if (contrastRatio(lighter, background) >= kMinTextContrast)
            return lighter;
    }
    return QColor(Qt::white);
}
