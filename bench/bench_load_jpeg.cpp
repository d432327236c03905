// Loading a 6000 x 4000 baseline JPEG as the source view's load does (the
// loader, the settings, the drawing into a bitmap of the picture's size)
// against libjpeg-turbo reading the same file and decoding it into memory
// with its own defaults (3 bytes a pixel).
//
// Fresh memory costs as much as the decoding here (page faults), so each
// side runs twice: into new memory (the load's SourceCopy is resized, which
// fills it white; the reference allocates its buffer) and into memory of
// the right size that is already there.
#include "core/bitmap.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"
#include "support/jpeg_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <jpeglib.h>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Photo-like content: smooth gradients with texture and a little noise, so
// the entropy data is neither trivial nor noise.
QByteArray encodeTestJpeg()
{
    unsigned noise = 12345;
    return testsupport::compressJpeg(kWidth, kHeight, 3, JCS_RGB, 90, {}, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 16) & 15) - 8;
            const double wave = 40 * std::sin(x / 37.0) * std::cos(y / 23.0);
            row[std::size_t(x) * 3 + 0] = JSAMPLE(std::clamp(int(x * 200 / kWidth + wave) + n + 20, 0, 255));
            row[std::size_t(x) * 3 + 1] = JSAMPLE(std::clamp(int(y * 200 / kHeight - wave) + n + 20, 0, 255));
            row[std::size_t(x) * 3 + 2] = JSAMPLE(std::clamp(int(128 + wave * 2) + n, 0, 255));
        }
    });
}

const QString &jpegPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = QDir(dir.path()).filePath("photo.jpg");
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(encodeTestJpeg()) < 0)
            std::abort();
        return p;
    }();
    return path;
}

void loadAndDraw(benchmark::State &state, bool newBitmap, bool shownFirst = false)
{
    const QString &path = jpegPath();
    Bitmap sourceCopy;
    for (auto _ : state) {
        const std::unique_ptr<Picture> picture = loadPicture(path);
        if (shownFirst)
            benchmark::DoNotOptimize(picture->displayImage());
        applyJpegOptions(*picture);
        if (newBitmap)
            sourceCopy = Bitmap();
        sourceCopy.setWidth(picture->width());
        sourceCopy.setHeight(picture->height());
        picture->drawOnto(sourceCopy);
        benchmark::DoNotOptimize(std::as_const(sourceCopy).scanLine(kHeight - 1)); // const: no detach
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void libjpegDecode(benchmark::State &state, bool newBuffer)
{
    const QString &path = jpegPath();
    std::vector<JSAMPLE> pixels;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open");
            return;
        }
        const QByteArray bytes = file.readAll();
        jpeg_decompress_struct c{};
        jpeg_error_mgr errors{};
        c.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        const std::size_t stride = std::size_t(c.output_width) * std::size_t(c.output_components);
        if (newBuffer)
            pixels = std::vector<JSAMPLE>();
        pixels.resize(stride * c.output_height);
        while (c.output_scanline < c.output_height) {
            JSAMPROW rows[1] = {pixels.data() + stride * c.output_scanline};
            jpeg_read_scanlines(&c, rows, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LoadAndDrawJpeg_NewBitmap(benchmark::State &state)
{
    loadAndDraw(state, true);
}

// As the window does it: its source view takes the picture's display image
// before SourceCopy is drawn, so the decode goes to new memory and the
// drawing shares it.
void BM_LoadShowAndDrawJpeg_NewBitmap(benchmark::State &state)
{
    loadAndDraw(state, true, true);
}

void BM_LibjpegDecode_NewBuffer(benchmark::State &state)
{
    libjpegDecode(state, true);
}

void BM_LoadAndDrawJpeg_SizedBitmap(benchmark::State &state)
{
    loadAndDraw(state, false);
}

void BM_LibjpegDecode_SameBuffer(benchmark::State &state)
{
    libjpegDecode(state, false);
}

BENCHMARK(BM_LoadAndDrawJpeg_NewBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadShowAndDrawJpeg_NewBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibjpegDecode_NewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadAndDrawJpeg_SizedBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibjpegDecode_SameBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
