// The entropy scanner of jpeg_entropy_scan.h on a 6000 x 4000 q95 4:2:0
// file without restart markers, against libjpeg-turbo's full entropy pass
// over the same file (jpeg_read_coefficients, which also fills the frame's
// coefficient buffers) and its pass over rows skipped, alternately: the scanner on
// one thread, recording every iMCU row's point, and in chunks on 1 to N
// threads (the speculative walks, each chunk met by the walk before).
// Prints the medians, their ratios to the library's pass, how far into a
// chunk the walks met, and the load average with each line, the machine
// being shared. Then the bottom rows 3500-4000 decoded in one band as today
// (entropy-decoding every row above them) against a band from the scanned
// point above them (jpeg_point_band.h), and the making of its first row
// alone; and the whole picture in one band, in the bands of jpeg_bands.h
// (each from the scan's start), and as the decode goes, scanned in chunks
// then decoded in bands from the points at once.
//
// Usage: bench_entropy_scan [ROUNDS]   (9 by default)
#include "bench_timing.h"
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_decode.h"
#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_point_band.h"
#include "support/jpeg_files.h"

#include <QFile>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <numeric>

namespace {

double milliseconds(const auto &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

// libjpeg-turbo's entropy decode of every block: the reference.
void readCoefficients(const QByteArray &jpeg)
{
    testsupport::LibjpegReader reader(jpeg);
    jpeg_read_coefficients(&reader.c);
    jpeg_finish_decompress(&reader.c);
}

// libjpeg-turbo's entropy decode alone as the bands of today use it: the
// rows passed over with jpeg_skip_scanlines, all but the last iMCU row
// (skipping to the end would decode nothing).
void skipRows(const QByteArray &jpeg)
{
    testsupport::LibjpegReader reader(jpeg);
    jpeg_decompress_struct &c = reader.c;
    jpeg_start_decompress(&c);
    jpeg_skip_scanlines(&c, c.output_height - JDIMENSION(c.max_v_samp_factor * DCTSIZE));
    jpeg_abort_decompress(&c);
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    WorkerPool &pool = WorkerPool::shared();
    const int most = pool.threadCount();
    std::printf("%d threads, median of %d rounds, alternately\n\n", most, rounds);
    std::printf("| picture | MB | pass | threads | ms | / library's pass | seams met on the threads | longest sync (bits) | load |\n"
                "|---|---:|---|---:|---:|---:|---:|---:|---|\n");
    constexpr int kWidth = 6000, kHeight = 4000;
    for (const auto &[noise, kind] : {std::pair{8, "photo-like"}, std::pair{128, "noise"}}) {
        const QByteArray jpeg = testsupport::gradientJpeg(kWidth, kHeight, 95, noise);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(jpeg.constData()),
                                                  std::size_t(jpeg.size()));
        const std::optional<JpegScanHeader> header = readScanHeader(bytes);
        if (!header) {
            std::printf("| %s | the scanner does not read its headers! |\n", kind);
            continue;
        }
        std::vector<int> rows(std::size_t(header->iMcuRows));
        std::iota(rows.begin(), rows.end(), 0);
        std::vector<int> threadCounts;
        for (int t : {2, 4, 8, most})
            if (t <= most && (threadCounts.empty() || t > threadCounts.back()))
                threadCounts.push_back(t);
        bench::Timing library, skipped, serial;
        std::vector<bench::Timing> chunked(threadCounts.size());
        std::vector<JpegSpeculationWork> how(threadCounts.size());
        bool same = true;
        const std::optional<JpegEntropyScan> reference = scanEntropy(*header, bytes, rows);
        for (int r = 0; r < rounds; ++r) {
            library.ms.push_back(milliseconds([&] { readCoefficients(jpeg); }));
            skipped.ms.push_back(milliseconds([&] { skipRows(jpeg); }));
            serial.ms.push_back(milliseconds([&] { scanEntropy(*header, bytes, rows); }));
            for (std::size_t i = 0; i < threadCounts.size(); ++i) {
                std::optional<JpegEntropyScan> scan;
                chunked[i].ms.push_back(milliseconds([&] {
                    scan = scanEntropySpeculative(*header, bytes, rows, pool, threadCounts[i],
                                                  kMinSpeculativeChunkBytes, &how[i]);
                }));
                same = same && scan == reference;
            }
        }
        const double base = library.median();
        const double mb = double(jpeg.size()) / 1e6;
        const QByteArray load = loadAverage();
        std::printf("| %s | %.1f | library's entropy pass (jpeg_read_coefficients) | 1 | %.1f | 1.00 | | | %s |\n", kind,
                    mb, base, load.constData());
        std::printf("| %s | %.1f | library's rows passed over (jpeg_skip_scanlines) | 1 | %.1f | %.2f | | | %s |\n",
                    kind, mb, skipped.median(), skipped.median() / base, load.constData());
        std::printf("| %s | %.1f | scanner%s | 1 | %.1f | %.2f | | | %s |\n", kind, mb, reference ? "" : " (failed!)",
                    serial.median(), serial.median() / base, load.constData());
        for (std::size_t i = 0; i < threadCounts.size(); ++i)
            std::printf("| %s | %.1f | scanner in chunks%s | %d | %.1f | %.2f | %d / %d | %llu | %s |\n", kind, mb,
                        same ? "" : " (differs!)", threadCounts[i], chunked[i].median(), chunked[i].median() / base,
                        how[i].met, how[i].chunks - 1, static_cast<unsigned long long>(how[i].longestSync),
                        load.constData());
        if (!reference)
            continue;
        // The bottom rows: from the scan's start, and from the point of the
        // iMCU row above them (4:2:0: the upsampling reads the row above).
        constexpr int kFirst = 3504, kIMcuRows = 16;
        const JpegEntropyPoint &at = reference->points[std::size_t(kFirst / kIMcuRows - 1)];
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        WorkerPool one(1);
        const PixelRect bottom{0, kFirst, kWidth, kHeight};
        const jpegdecode::DecodeTarget target{image.bits(), image.bytesPerLine(), jpegdecode::OutputMode::Rgb32, nullptr};
        bench::Timing today, fromPoint, made;
        bool decoded = true;
        for (int r = 0; r < rounds; ++r) {
            today.ms.push_back(milliseconds(
                [&] { decodeJpegRegionInto(bytes, kSourceJpegOptions, bottom, image, nullptr, nullptr, {&one, {0}}); }));
            fromPoint.ms.push_back(milliseconds([&] {
                decoded = decoded && jpegdecode::decodeFromPoint(bytes, *header, at, kSourceJpegOptions, target, kFirst, kHeight);
            }));
            made.ms.push_back(milliseconds([&] { jpegdecode::madeRow(*header, bytes, at); }));
        }
        std::printf("| %s | %.1f | rows %d-%d, one band from the scan's start | 1 | %.1f | %.2f | | | %s |\n", kind, mb,
                    kFirst, kHeight, today.median(), today.median() / base, load.constData());
        std::printf("| %s | %.1f | rows %d-%d, a band from the point above%s | 1 | %.1f | %.2f | | | %s |\n", kind, mb,
                    kFirst, kHeight, decoded ? "" : " (failed!)", fromPoint.median(), fromPoint.median() / base,
                    load.constData());
        // The whole picture: in one band, in the bands of jpeg_bands.h, and
        // as the decode splits it, in bands from the points its scan finds.
        QImage oneBand(kWidth, kHeight, QImage::Format_RGB32);
        decodeJpegInto(bytes, kSourceJpegOptions, oneBand, nullptr, nullptr, {&pool, {0}});
        JpegDecodeSplit fromScanStart{&pool, {}};
        fromScanStart.scanned = JpegRestartSplit::Never;
        bench::Timing wholeOne, wholeToday, wholePoints;
        bool alike = true;
        JpegDecodeWork work;
        for (int r = 0; r < rounds; ++r) {
            wholeOne.ms.push_back(
                milliseconds([&] { decodeJpegInto(bytes, kSourceJpegOptions, image, nullptr, nullptr, {&pool, {0}}); }));
            wholeToday.ms.push_back(
                milliseconds([&] { decodeJpegInto(bytes, kSourceJpegOptions, image, nullptr, nullptr, fromScanStart); }));
            image.fill(0);
            wholePoints.ms.push_back(
                milliseconds([&] { decodeJpegInto(bytes, kSourceJpegOptions, image, &work, nullptr, {&pool, {}}); }));
            alike = alike && work.atPoints && image == oneBand;
        }
        std::printf("| %s | %.1f | whole picture, one band | 1 | %.1f | %.2f | | | %s |\n", kind, mb, wholeOne.median(),
                    wholeOne.median() / base, load.constData());
        // Against the one band, these two.
        std::printf("| %s | %.1f | whole picture, today's bands (each from the scan's start) | %d | %.1f | %.2f of one band | | | %s |\n",
                    kind, mb, most, wholeToday.median(), wholeToday.median() / wholeOne.median(), load.constData());
        std::printf("| %s | %.1f | whole picture, scan in chunks then %d bands from its points%s | %d | %.1f | %.2f of one band | | | %s |\n",
                    kind, mb, work.bands, alike ? "" : " (differs!)", most, wholePoints.median(),
                    wholePoints.median() / wholeOne.median(), load.constData());
        std::printf("| %s | %.1f | the made row of that band alone | 1 | %.2f | %.3f | | | %s |\n", kind, mb,
                    made.median(), made.median() / base, load.constData());
    }
    return 0;
}
