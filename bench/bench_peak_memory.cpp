// Peak resident memory of flatora-extract: a 6000 x 4000 source (24-bit BMP,
// and JPEG made by cjpeg -quality 95) to a 4000 x 3000 four-point texture,
// against the pixels that must live at once (source and texture at 4 bytes
// a pixel) plus the process's floor, its peak on a 64 x 64 job of the same
// kind. Goal: peak <= 1.02 x pixels + floor. Then a 16384 x 16384 1-bit
// icon to a texture of its whole size, against its picture and texture
// (4 bytes a pixel each) plus the floor of the 64 x 64 bitmap job: the
// icon drawn onto white, its own pixels go before the texture is made.
// Goal: peak <= 1.05 x (picture + texture) + floor. Each figure is the
// median of five runs (ru_maxrss of the finished child).
#include "core/bitmap.h"
#include "extract/bmp_writer.h"
#include "support_rss.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 5;
constexpr int kIconSide = 16384;

Bitmap noisePicture(int width, int height)
{
    Bitmap b(width, height);
    std::uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
        QRgb *row = b.scanLine(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    return b;
}

// An icon of one 1-bit DIB entry of `side` x `side`: stripes, all opaque.
bool writeOneBitIcon(int side, const QString &path)
{
    const auto le = [](QByteArray &out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char(v >> (8 * i)));
    };
    const std::uint32_t rowBytes = std::uint32_t(side + 31) / 32 * 4;
    const std::uint32_t maskBytes = rowBytes * std::uint32_t(side);
    QByteArray dib;
    le(dib, 40, 4), le(dib, std::uint32_t(side), 4), le(dib, std::uint32_t(side) * 2, 4), le(dib, 1, 2), le(dib, 1, 2);
    le(dib, 0, 4), le(dib, 2 * maskBytes, 4), le(dib, 0, 4), le(dib, 0, 4), le(dib, 2, 4), le(dib, 0, 4);
    dib.append(QByteArray("\0\0\0\0\xff\xff\xff\0", 8));  // black, white
    dib.append(QByteArray(qsizetype(maskBytes), char(0x55))); // colour bits
    dib.append(QByteArray(qsizetype(maskBytes), char(0)));    // AND mask: opaque
    QByteArray ico;
    le(ico, 0, 2), le(ico, 1, 2), le(ico, 1, 2);                    // reserved, icon, one entry
    le(ico, 0, 1), le(ico, 0, 1), le(ico, 2, 1), le(ico, 0, 1);     // 256 x 256 (0), 2 colours
    le(ico, 1, 2), le(ico, 1, 2), le(ico, std::uint32_t(dib.size()), 4), le(ico, 22, 4);
    ico.append(dib);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
}

QByteArray ppmOf(const Bitmap &b)
{
    QByteArray out = QByteArray("P6\n") + QByteArray::number(b.width()) + ' ' + QByteArray::number(b.height()) + "\n255\n";
    out.reserve(out.size() + qsizetype(b.width()) * b.height() * 3);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb p = b.scanLine(y)[x];
            out.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
        }
    return out;
}

bool writeJpeg(const Bitmap &b, const QString &path)
{
    QProcess cjpeg;
    cjpeg.setStandardOutputFile(path);
    cjpeg.start(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("95")});
    if (!cjpeg.waitForStarted())
        return false;
    cjpeg.write(ppmOf(b));
    cjpeg.closeWriteChannel();
    return cjpeg.waitForFinished(-1) && cjpeg.exitCode() == 0;
}

// Peak resident set of one run, in KiB; -1 when it fails.
long peakKiB(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

long medianPeak(const std::vector<std::string> &args)
{
    std::vector<long> peaks;
    for (int i = 0; i < kRuns; ++i)
        peaks.push_back(peakKiB(args));
    std::sort(peaks.begin(), peaks.end());
    return peaks.front() < 0 ? -1 : peaks[peaks.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const auto file = [&](const char *name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString(); };
    // Made in a child of its own: a run's peak counts the peak of the process
    // that starts it, which stays small so.
    const pid_t maker = fork();
    if (maker == 0) {
        const Bitmap big = noisePicture(6000, 4000);
        const Bitmap small = noisePicture(64, 64);
        saveBitmapFile(QString::fromStdString(file("big.bmp")), big);
        saveBitmapFile(QString::fromStdString(file("small.bmp")), small);
        if (!writeJpeg(big, QString::fromStdString(file("big.jpg"))) ||
            !writeJpeg(small, QString::fromStdString(file("small.jpg")))) {
            std::fprintf(stderr, "bench_peak_memory: cjpeg failed (libjpeg-turbo-progs)\n");
            _exit(1);
        }
        if (!writeOneBitIcon(kIconSide, QString::fromStdString(file("big.ico"))))
            _exit(1);
        _exit(0);
    }
    int made = 0;
    if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) || WEXITSTATUS(made) != 0)
        return 1;
    const std::string extract = FLATORA_EXTRACT_PATH;
    const std::string out = file("out.bmp");
    // 4000 x 3000 four-point texture; and a 36 x 30 one from the small source.
    const std::vector<std::string> bigCorners{"1000", "500", "5000", "700", "5200", "3900", "1200", "3500"};
    const std::vector<std::string> smallCorners{"4", "4", "40", "6", "44", "36", "5", "34"};
    const double pixelKiB = (6000.0 * 4000.0 + 4000.0 * 3000.0) * 4.0 / 1024.0;

    std::printf("Peak resident memory of flatora-extract, median of %d runs; source and texture pixels %.0f KiB;"
                " this process's own %ld KiB\n",
                kRuns, pixelKiB, residentKiB());
    bool ok = true;
    long bitmapFloor = -1;
    for (const char *kind : {"bmp", "jpg"}) {
        const std::string bigSource = file(kind[0] == 'b' ? "big.bmp" : "big.jpg");
        const std::string smallSource = file(kind[0] == 'b' ? "small.bmp" : "small.jpg");
        std::vector<std::string> bigJob{extract, bigSource, out}, smallJob{extract, smallSource, out};
        bigJob.insert(bigJob.end(), bigCorners.begin(), bigCorners.end());
        smallJob.insert(smallJob.end(), smallCorners.begin(), smallCorners.end());
        const long floor = medianPeak(smallJob);
        const long peak = medianPeak(bigJob);
        if (kind[0] == 'b')
            bitmapFloor = floor;
        if (floor < 0 || peak < 0) {
            std::fprintf(stderr, "bench_peak_memory: flatora-extract failed on %s\n", kind);
            return 1;
        }
        const double bound = 1.02 * pixelKiB + double(floor);
        std::printf("  %s: peak %ld KiB, floor %ld KiB; (peak - floor) / pixels = %.3f; bound %.0f KiB: %s\n", kind, peak,
                    floor, double(peak - floor) / pixelKiB, bound, double(peak) <= bound ? "met" : "NOT met");
        ok = ok && double(peak) <= bound;
    }
    std::printf("goal (peak <= 1.02 x pixels + floor): %s\n", ok ? "met" : "NOT met");

    const std::string side = std::to_string(kIconSide);
    const long iconPeak = medianPeak({extract, "--mode", "rect", file("big.ico"), out, "0", "0", side, side});
    if (iconPeak < 0 || bitmapFloor < 0) {
        std::fprintf(stderr, "bench_peak_memory: flatora-extract failed on the icon\n");
        return 1;
    }
    const double iconKiB = 2.0 * kIconSide * double(kIconSide) * 4.0 / 1024.0;
    const double iconBound = 1.05 * iconKiB + double(bitmapFloor);
    std::printf("  %d x %d 1-bit icon, whole texture: peak %ld KiB; picture + texture %.0f KiB, floor %ld KiB;"
                " (peak - floor) / (picture + texture) = %.3f\n",
                kIconSide, kIconSide, iconPeak, iconKiB, bitmapFloor, double(iconPeak - bitmapFloor) / iconKiB);
    std::printf("goal (icon peak <= 1.05 x (picture + texture) + floor): %s\n", double(iconPeak) <= iconBound ? "met" : "NOT met");
    return 0;
}
