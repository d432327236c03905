#pragma once

// What the two metafile fuzz targets share: a GUI application for fonts,
// and playback of each accepted input onto a bitmap of the picture's size
// and into its view image, each playback's charges checked against the
// input's size.
#include "core/bitmap.h"
#include "core/failure.h"
#include "fuzz_work.h"
#include "source/metafile/metafile_picture.h"
#include "source/picture_format.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
        const auto picture = reader(std::span(data, size));
        const auto &metafile = static_cast<const MetafilePicture &>(*picture);
        Bitmap target(picture->width(), picture->height());
        target.fill(0xff808080u);
        picture->drawOnto(target);
        checkWork(metafile.lastPlaybackWork(), size, "metafile playback work");
        (void)picture->displayImage();
        checkWork(metafile.lastPlaybackWork(), size, "metafile playback work");
    } catch (const Failure &) {
    }
    return 0;
}
