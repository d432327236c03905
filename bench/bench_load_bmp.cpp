// Loading a 6000 x 4000 24-bit bitmap file as the load does it (map the
// file, decode, size the working copy, draw onto it) against reading the
// file's bytes alone. The parts are timed on their own as well. At the end,
// the whole load against the same load with the file read into a fresh
// buffer first, as the loader did before it mapped files, interleaved in one
// run (goal: at most 0.6x).
#include "core/bitmap.h"
#include "extract/bmp_writer.h"
#include "source/bmp/bmp_reader.h"
#include "source/picture_loader.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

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

// The working copy sized to the picture and the picture drawn onto it.
void drawIntoSizedCopy(const Picture &picture)
{
    Bitmap copy;
    copy.setWidth(picture.width());
    copy.setHeight(picture.height());
    picture.drawOnto(copy);
    benchmark::DoNotOptimize(copy.image().constBits());
}

// The whole load into a working bitmap: picture loader, then the copy.
void loadWhole()
{
    drawIntoSizedCopy(*loadPicture(sourceFile()));
}

// The load as it was before files were mapped and pictures shared: the
// file's bytes read into a fresh buffer, and the picture painted onto the
// copy.
void loadWholeReadIntoMemory()
{
    QFile file(sourceFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes(qsizetype(file.size() + 1), Qt::Uninitialized);
    bytes.truncate(qsizetype(file.read(bytes.data(), bytes.size())));
    const std::unique_ptr<Picture> picture = readBmpPicture(spanOf(bytes));
    Bitmap copy;
    copy.setWidth(picture->width());
    copy.setHeight(picture->height());
    QPainter painter(&copy.image());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture->surface()->image());
    painter.end();
    benchmark::DoNotOptimize(copy.image().constBits());
}

void BM_LoadIntoBitmap(benchmark::State &state)
{
    sourceFile();
    for (auto _ : state)
        loadWhole();
    setFileBytes(state);
}

void BM_LoadIntoBitmapAsBefore(benchmark::State &state)
{
    sourceFile();
    for (auto _ : state)
        loadWholeReadIntoMemory();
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
BENCHMARK(BM_LoadIntoBitmapAsBefore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawOntoSizedBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

double milliseconds(void (*load)())
{
    const auto start = std::chrono::steady_clock::now();
    load();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Both loads in turn, 15 rounds: the median of the rounds' ratios.
void compareWholeLoads()
{
    constexpr int kRounds = 15;
    std::vector<double> mapped, read, ratios;
    for (int round = 0; round < kRounds; ++round) {
        const bool mappedFirst = round % 2 == 0;
        const double a = mappedFirst ? milliseconds(loadWhole) : 0;
        const double b = milliseconds(loadWholeReadIntoMemory);
        const double m = mappedFirst ? a : milliseconds(loadWhole);
        mapped.push_back(m);
        read.push_back(b);
        ratios.push_back(m / b);
    }
    for (auto *v : {&mapped, &read, &ratios})
        std::sort(v->begin(), v->end());
    std::printf("\nWhole load, %d rounds: mapped and shared %.1f ms (%.1f - %.1f), as before %.1f ms (%.1f - %.1f)\n",
                kRounds, mapped[kRounds / 2], mapped.front(), mapped.back(), read[kRounds / 2], read.front(),
                read.back());
    std::printf("now / before: %.2f (%.2f - %.2f; goal <= 0.60)\n", ratios[kRounds / 2], ratios.front(),
                ratios.back());
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWholeLoads();
    return 0;
}
