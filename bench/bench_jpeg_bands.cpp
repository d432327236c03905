// The JPEG decode in bands (jpeg_bands.h) against the decode in one band,
// on the same pool, into the same image, alternately: for pictures from 0.25
// to 24 Mpx, smooth and noisy. Prints the bands planned, the medians and
// their ratio, the same for two bands split as the plan would split them
// (also below the size the plan splits from: where the threshold comes
// from), and the entropy share the plan estimated against the one measured
// (the time to skip to the last 16 rows over the time of a whole decode).
// The decodes here go into an image already in memory; the plan's estimate
// is fitted to decodes into fresh memory, each in a process of its own,
// whose page faults make a whole decode longer and the share smaller (0.62
// for the noise at quality 95 against some 0.7 here). Run it pinned
// (taskset -c 0,1) to see two CPUs.
//
// Usage: bench_jpeg_bands [ROUNDS]   (9 by default)
#include "core/worker_pool.h"
#include "source/jpeg/jpeg_bands.h"
#include "source/jpeg/jpeg_decode.h"
#include "support/jpeg_files.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <vector>

namespace {

// libjpeg alone: skip to the last 16 rows (entropy decoding only), read them.
void skipToTheEnd(std::span<const std::uint8_t> bytes, QImage &image)
{
    jpeg_decompress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&c);
    jpeg_skip_scanlines(&c, c.output_height - 16);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = image.scanLine(int(c.output_scanline));
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

double milliseconds(const auto &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    WorkerPool &pool = WorkerPool::shared();
    std::printf("%d threads, median of %d rounds, one band and planned bands alternately\n\n", pool.threadCount(),
                rounds);
    std::printf("| picture | bytes a sample | bands | one band ms | bands ms | bands / one | two bands / one | "
                "entropy share estimated | measured |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    struct Case {
        int width, height, quality, noise;
        const char *kind;
    };
    const Case cases[] = {
        {256, 256, 90, 8, "photo-like"},     {362, 362, 90, 8, "photo-like"},
        {512, 512, 90, 8, "photo-like"},     {724, 724, 90, 8, "photo-like"},   {1024, 1024, 90, 8, "photo-like"},
        {1448, 1448, 90, 8, "photo-like"},   {3000, 2000, 90, 8, "photo-like"}, {6000, 4000, 90, 8, "photo-like"},
        {6000, 4000, 75, 0, "smooth"},       {1024, 1024, 95, 128, "noise"},    {6000, 4000, 95, 128, "noise"},
    };
    for (const Case &c : cases) {
        const QByteArray jpeg = testsupport::gradientJpeg(c.width, c.height, c.quality, c.noise);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(jpeg.constData()),
                                                  std::size_t(jpeg.size()));
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(0);
        const JpegBandShape shape{c.width, c.height, std::int64_t(c.width) * c.height * 3 / 2, jpeg.size()};
        const std::vector<int> planned = planJpegBands(shape, pool.threadCount());
        const double share = jpegEntropyShare(shape);
        const int second = int(c.height / (2 - share)) / kJpegBandRowStep * kJpegBandRowStep;
        std::vector<double> one, banded, two, skip;
        for (int r = 0; r < rounds; ++r) {
            one.push_back(milliseconds([&] { decodeJpegInto(bytes, kSourceJpegOptions, image, nullptr, nullptr, {&pool, {0}}); }));
            banded.push_back(milliseconds([&] { decodeJpegInto(bytes, kSourceJpegOptions, image); }));
            two.push_back(milliseconds([&] {
                decodeJpegInto(bytes, kSourceJpegOptions, image, nullptr, nullptr, {&pool, {0, second}});
            }));
            skip.push_back(milliseconds([&] { skipToTheEnd(bytes, image); }));
        }
        const double oneMs = median(one), bandsMs = median(banded);
        const double measured = median(skip) / oneMs;
        std::printf("| %s %d x %d q%d | %.3f | %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", c.kind, c.width,
                    c.height, c.quality, double(shape.dataBytes) / double(shape.codedSamples), planned.size(), oneMs,
                    bandsMs, bandsMs / oneMs, median(two) / oneMs, share, measured);
    }
    return 0;
}
