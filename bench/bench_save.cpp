// Saving a 4000 x 3000 texture against writing the same number of bytes in
// one call. The save encodes in pieces and commits through a temporary file,
// which QSaveFile syncs to disk: the synced one-call write is the fair match
// for that part.
#include "extract/bmp24_encoder.h"
#include "extract/bmp_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const Bitmap &texture()
{
    static const Bitmap bitmap = [] {
        Bitmap b(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            QRgb *line = b.scanLine(y);
            for (int x = 0; x < kWidth; ++x)
                line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
        }
        return b;
    }();
    return bitmap;
}

const QByteArray &fileBytes()
{
    static const QByteArray bytes = encodeBmp24(texture());
    return bytes;
}

QString target()
{
    static QTemporaryDir dir;
    return QDir(dir.path()).filePath("texture.bmp");
}

void writeOneCall(benchmark::State &state, bool sync)
{
    const QByteArray &bytes = fileBytes();
    for (auto _ : state) {
        QFile file(target());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || (sync && fsync(file.handle()) != 0)) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_SaveBitmapFile(benchmark::State &state)
{
    const Bitmap &bitmap = texture();
    for (auto _ : state)
        saveBitmapFile(target(), bitmap);
    state.SetBytesProcessed(state.iterations() * fileBytes().size());
}

void BM_WriteOneCall(benchmark::State &state)
{
    writeOneCall(state, false);
}

void BM_WriteOneCallSynced(benchmark::State &state)
{
    writeOneCall(state, true);
}

void BM_EncodeBmp24InMemory(benchmark::State &state)
{
    const Bitmap &bitmap = texture();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeBmp24(bitmap));
    state.SetBytesProcessed(state.iterations() * fileBytes().size());
}

// What the save spends on encoding: the same pieces into one reused buffer.
void BM_EncodeInPieces(benchmark::State &state)
{
    const Bitmap &bitmap = texture();
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    for (auto _ : state) {
        Bmp24Encoder encoder(bitmap);
        while (!encoder.atEnd())
            benchmark::DoNotOptimize(encoder.read(buffer));
    }
    state.SetBytesProcessed(state.iterations() * fileBytes().size());
}

BENCHMARK(BM_SaveBitmapFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteOneCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteOneCallSynced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeBmp24InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeInPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
