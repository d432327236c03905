// Loading a 6000 x 4000 24-bit bitmap file as the load does it (read the
// file, decode, size the working copy, draw onto it) against reading the
// file's bytes alone. The parts are timed on their own as well.
#include "app/core/bitmap.h"
#include "extract/bmp_writer.h"
#include "source/picture_loader.h"
#include "source/readers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const QString &sourceFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        Bitmap bitmap(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            QRgb *line = bitmap.scanLine(y);
            for (int x = 0; x < kWidth; ++x)
                line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
        }
        const QString file = QDir(dir.path()).filePath("source.bmp");
        saveBitmapFile(file, bitmap);
        return file;
    }();
    return path;
}

QByteArray readBytes()
{
    QFile file(sourceFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::span<const std::uint8_t> spanOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

void setFileBytes(benchmark::State &state)
{
    state.SetBytesProcessed(state.iterations() * (54 + std::int64_t(kWidth) * 3 * kHeight));
}

// The reference: the file's bytes into memory.
void BM_ReadFileBytes(benchmark::State &state)
{
    sourceFile();
    for (auto _ : state) {
        const QByteArray bytes = readBytes();
        if (bytes.isEmpty()) {
            state.SkipWithError("cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(bytes.constData());
    }
    setFileBytes(state);
}

// The whole load into a working bitmap: picture loader, then the copy sized
// to the picture and the picture drawn onto it.
void BM_LoadIntoBitmap(benchmark::State &state)
{
    sourceFile();
    for (auto _ : state) {
        const std::unique_ptr<Picture> picture = loadPicture(sourceFile());
        Bitmap copy;
        copy.setWidth(picture->width());
        copy.setHeight(picture->height());
        picture->drawOnto(copy);
        benchmark::DoNotOptimize(copy.scanLine(0));
    }
    setFileBytes(state);
}

void BM_DecodeFromMemory(benchmark::State &state)
{
    const QByteArray bytes = readBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(readBmpPicture(spanOf(bytes)));
    setFileBytes(state);
}

void BM_DrawOntoSizedBitmap(benchmark::State &state)
{
    const QByteArray bytes = readBytes();
    const std::unique_ptr<Picture> picture = readBmpPicture(spanOf(bytes));
    Bitmap copy(picture->width(), picture->height());
    for (auto _ : state) {
        picture->drawOnto(copy);
        benchmark::DoNotOptimize(copy.scanLine(0));
    }
    setFileBytes(state);
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadIntoBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawOntoSizedBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
