// What the metafile player's fills and block transfers cost per destination
// pixel, against a solid fill in the same run, and what each charges its
// playback budget: the time a file that spends the whole budget on records
// of one kind would take to draw.
//
//   bench_metafile_paint [SIDE [RECORDS]]   (default 2000 pixels, 6 records)
#include "core/bitmap.h"
#include "source/metafile/metafile_cost.h"
#include "source/metafile/metafile_picture.h"
#include "source/picture_loader.h"
#include "support/hostile_files.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using hostile::EmfPaint;

struct Kind {
    const char *name;
    EmfPaint paint;
};

constexpr Kind kKinds[] = {
    {"solid fill", EmfPaint::SolidFill},
    {"DIB pattern fill", EmfPaint::PatternFill},
    {"hatched fill", EmfPaint::HatchFill},
    {"XOR fill (R2_XORPEN)", EmfPaint::XorFill},
    {"StretchDIBits pixel for pixel", EmfPaint::CopiedDiBits},
    {"StretchDIBits", EmfPaint::StretchDiBits},
    {"StretchDIBits, turned 30 degrees", EmfPaint::TurnedStretchDiBits},
    {"AlphaBlend", EmfPaint::AlphaBlend},
    {"AlphaBlend, turned 30 degrees", EmfPaint::TurnedAlphaBlend},
    {"StretchBlt SRCINVERT", EmfPaint::XorBlit},
    {"StretchBlt SRCINVERT, turned 30 degrees", EmfPaint::TurnedXorBlit},
    {"TransparentBlt", EmfPaint::TransparentBlit},
};

constexpr int kRounds = 3;

struct Figures {
    double seconds = 0; // the fastest round
    std::int64_t work = 0;
    bool stopped = false;
};

Figures measure(const QString &file, int side)
{
    const std::unique_ptr<Picture> picture = loadPicture(file);
    Figures f;
    f.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        Bitmap target(side, side);
        const auto start = std::chrono::steady_clock::now();
        picture->drawOnto(target);
        f.seconds = std::min(f.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (const auto *m = dynamic_cast<const MetafilePicture *>(picture.get())) {
        f.work = m->lastPlaybackWork();
        f.stopped = m->lastPlaybackStopped();
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int side = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int records = argc > 2 ? std::atoi(argv[2]) : 6;
    QTemporaryDir dir;
    const double pixels = double(records) * side * side;

    std::printf("%-42s %9s %9s %10s %12s  %s\n", "records", "ns/px", "x solid", "units/px", "budget s", "");
    double solidNsPerPixel = 0;
    for (const Kind &kind : kKinds) {
        const QString file = dir.filePath(QStringLiteral("paint.emf"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(hostile::emfPaintStorm(kind.paint, records, side)) < 0)
            return 1;
        out.close();
        const Figures f = measure(file, side);
        const double nsPerPixel = f.seconds * 1e9 / pixels;
        if (solidNsPerPixel == 0)
            solidNsPerPixel = nsPerPixel;
        // Drawing every record at this speed until the budget is spent.
        const double budgetSeconds = f.work > 0 ? f.seconds * double(kMaxPlaybackWork) / double(f.work) : 0;
        std::printf("%-42s %9.3f %9.2f %10.2f %12.3f  %s\n", kind.name, nsPerPixel, nsPerPixel / solidNsPerPixel,
                    double(f.work) / pixels, budgetSeconds, f.stopped ? "(budget spent: fewer records drawn)" : "");
        std::fflush(stdout);
    }
    std::printf("%d records over %d x %d pixels each, fastest of %d rounds; x solid: time per pixel against the "
                "solid fill; budget s: a file spending the whole budget on such records\n",
                records, side, side, kRounds);
    return 0;
}
