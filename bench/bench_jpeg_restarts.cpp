// The JPEG decode of a 6000 x 4000 q95 file with a restart marker every MCU
// row (as cjpeg -restart 1 writes it): in one band, in the bands of
// jpeg_bands.h (each entropy-decoding from the start of the scan), and in
// bands that each start at a marker, alternately, on the shared pool; then
// the region of the 4000 x 3000 four-point job (rows 500 to 3900) in bands
// at markers against one band. Prints the medians, their ratios (goal for
// the whole decode at markers: <= 0.3x one band), the CPU time the bands
// cost against one band's (what the overlaps cost), the time of the
// markers' index alone, and the load average with each line, the machine
// being shared.
//
// Usage: bench_jpeg_restarts [ROUNDS]   (9 by default)
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_restart_index.h"
#include "support/jpeg_files.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <ctime>
#include <jpeglib.h>
#include <vector>

namespace {

// The process's CPU time so far, in ms.
double cpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time of `run`; adds its CPU time to `cpu`.
double milliseconds(const auto &run, std::vector<double> *cpu = nullptr)
{
    const double cpuStart = cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    run();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cpu)
        cpu->push_back(cpuMilliseconds() - cpuStart);
    return wall;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    WorkerPool &pool = WorkerPool::shared();
    std::printf("%d threads, median of %d rounds, alternately\n\n", pool.threadCount(), rounds);
    std::printf("| picture | MB | decode | bands | ms | / one band | goal | load |\n"
                "|---|---:|---|---:|---:|---:|---:|---|\n");
    struct Case {
        int noise;
        const char *kind;
    };
    constexpr int kWidth = 6000, kHeight = 4000;
    const PixelRect region{1000 - 8, 500 - 8, 5200 + 8, 3900 + 8}; // the four-point job's corners, widened
    for (const Case &c : {Case{8, "photo-like"}, Case{128, "noise"}}) {
        // 4:2:0, a restart every MCU row.
        const QByteArray jpeg = testsupport::gradientJpeg(kWidth, kHeight, 95, c.noise,
                                                          [](jpeg_compress_struct &j) { j.restart_in_rows = 1; });
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(jpeg.constData()),
                                                  std::size_t(jpeg.size()));
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(0);
        const JpegDecodeSplit one{&pool, {0}};
        const JpegDecodeSplit today{&pool, {}, JpegRestartSplit::Never};
        const JpegDecodeSplit restarts{&pool, {}};
        JpegDecodeWork todayWork, restartWork, regionWork;
        std::vector<double> oneMs, todayMs, restartMs, regionOneMs, regionMs, indexMs, oneCpu, restartCpu;
        // The scan's start: past the second 0xFF 0xDA (none in the header but the scan's).
        const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        const std::size_t scanStart = std::size_t(sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3])));
        const int iMcuRows = (kHeight + 15) / 16;
        for (int r = 0; r < rounds; ++r) {
            oneMs.push_back(milliseconds([&] { decodeJpegInto(bytes, kSourceJpegOptions, image, nullptr, nullptr, one); },
                                         &oneCpu));
            todayMs.push_back(milliseconds(
                [&] { decodeJpegInto(bytes, kSourceJpegOptions, image, &todayWork, nullptr, today); }));
            restartMs.push_back(milliseconds(
                [&] { decodeJpegInto(bytes, kSourceJpegOptions, image, &restartWork, nullptr, restarts); }, &restartCpu));
            indexMs.push_back(milliseconds([&] { indexRestartPoints(bytes, scanStart, 1, iMcuRows - 1); }));
            regionOneMs.push_back(milliseconds([&] {
                decodeJpegRegionInto(bytes, kSourceJpegOptions, region, image, nullptr, nullptr, one);
            }));
            regionMs.push_back(milliseconds([&] {
                decodeJpegRegionInto(bytes, kSourceJpegOptions, region, image, &regionWork, nullptr, restarts);
            }));
        }
        const double base = median(oneMs);
        const double mb = double(jpeg.size()) / 1e6;
        const QByteArray load = loadAverage();
        std::printf("| %s | %.1f | whole, one band | 1 | %.1f | 1.00 | | %s |\n", c.kind, mb, base, load.constData());
        std::printf("| %s | %.1f | whole, bands from the scan's start | %d | %.1f | %.2f | | %s |\n", c.kind, mb,
                    todayWork.bands, median(todayMs), median(todayMs) / base, load.constData());
        std::printf("| %s | %.1f | whole, bands at restart markers%s | %d | %.1f | %.2f | <= 0.30 | %s |\n", c.kind, mb,
                    restartWork.atRestarts ? "" : " (not split!)", restartWork.bands, median(restartMs),
                    median(restartMs) / base, load.constData());
        std::printf("| %s | %.1f | CPU time of the bands at restart markers, against one band's | %d | %.1f | %.2f | | %s |\n",
                    c.kind, mb, restartWork.bands, median(restartCpu), median(restartCpu) / median(oneCpu),
                    load.constData());
        std::printf("| %s | %.1f | the markers' index alone | 1 | %.1f | %.2f | | %s |\n", c.kind, mb, median(indexMs),
                    median(indexMs) / base, load.constData());
        const double regionBase = median(regionOneMs);
        std::printf("| %s | %.1f | rows 492-3908, one band | 1 | %.1f | 1.00 | | %s |\n", c.kind, mb, regionBase,
                    load.constData());
        std::printf("| %s | %.1f | rows 492-3908, bands at restart markers | %d | %.1f | %.2f | | %s |\n", c.kind, mb,
                    regionWork.bands, median(regionMs), median(regionMs) / regionBase, load.constData());
    }
    return 0;
}
