#pragma once

// What the two metafile fuzz targets share: a GUI application for fonts,
// and playback of each accepted input onto a small target.
#include "app/core/bitmap.h"
#include "app/core/failure.h"
#include "source/readers.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Playback is clipped to the target, so a small target still runs every
// record while keeping the rasteriser's work per input small. The view's
// image, which has the picture's full size, is only made for small pictures.
constexpr int kMaxTargetSide = 256;
constexpr std::int64_t kMaxDisplayPixels = std::int64_t(1) << 18;

} // namespace

// Text records need fonts, and fonts need a GUI application.
// Fontconfig keeps caches of the fonts text records ask for until exit.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

// Qt gets arguments of its own: it would take out those it knows.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // Qt's warnings about odd fonts and pens would flood the log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

// Reads bytes with a metafile reader and plays what it accepts.
inline int fuzzMetafile(PictureReader reader, const std::uint8_t *data, std::size_t size)
{
    try {
        const auto picture = reader({data, size});
        Bitmap target(std::min(picture->width(), kMaxTargetSide), std::min(picture->height(), kMaxTargetSide));
        target.fill(0xff808080u);
        picture->drawOnto(target);
        if (std::int64_t(picture->width()) * picture->height() <= kMaxDisplayPixels)
            (void)picture->displayImage();
    } catch (const Failure &) {
    }
    return 0;
}
