// The picker with a folder of 10,000 files: reading the list and showing it
// (goal: well under 100 ms, no noticeable pause). Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
#include "core/tool_state.h"
#include "ui/file_list_box.h"
#include "ui/picker_window.h"

#include "gui_bench_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFileCount = 10000;

// Two folders of kFileCount bitmaps each (names in mixed case, so that the
// case-blind sort has work), plus a few files the bitmap mask leaves out.
struct Folders {
    Folders()
    {
        for (QTemporaryDir *dir : {&a, &b}) {
            for (int i = 0; i < kFileCount; ++i) {
                const int number = (i * 7919) % kFileCount; // created out of order
                const QString name = QString::asprintf(i % 2 ? "Photo_%05d.BMP" : "photo_%05d.bmp", number);
                QFile file(dir->filePath(name));
                if (!file.open(QIODevice::WriteOnly))
                    std::fprintf(stderr, "cannot create %s\n", qPrintable(file.fileName()));
            }
            for (const char *other : {"notes.txt", "scan.jpg", "thumbs.db"})
                QFile(dir->filePath(QLatin1String(other))).open(QIODevice::WriteOnly);
        }
    }
    QTemporaryDir a;
    QTemporaryDir b;
};

const Folders &folders()
{
    static const Folders f;
    return f;
}

void BM_ReadFileNames(benchmark::State &state)
{
    const QString dir = folders().a.path();
    for (auto _ : state) {
        QStringList names = readFileNames(dir, QStringLiteral("*.bmp;*.rle"));
        benchmark::DoNotOptimize(names);
        if (names.size() != kFileCount)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_ReadFileNames)->Unit(benchmark::kMillisecond);

// Setting another directory on a shown file list, up to the painted list.
void BM_FileListSetDirectoryAndPaint(benchmark::State &state)
{
    const QString dirs[2] = {folders().a.path(), folders().b.path()};
    FileListBox list;
    list.setGeometry(0, 0, 169, 249);
    list.setLocation(dirs[1], QStringLiteral("*.bmp;*.rle"));
    list.show();
    QApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        list.setDirectory(dirs[turn ^= 1]);
        QApplication::processEvents();
        list.viewport()->repaint();
        if (list.names().size() != kFileCount)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_FileListSetDirectoryAndPaint)->Unit(benchmark::kMillisecond);

// The picker's first showing in that folder: two readings of the file list
// (starting mask, then the filter's), the directory list, the drives, painted.
void BM_PickerFirstShowing(benchmark::State &state)
{
    const QString old = QDir::currentPath();
    QDir::setCurrent(folders().a.path());
    for (auto _ : state) {
        ToolState tool;
        auto picker = std::make_unique<TForm3>(tool);
        picker->show();
        QApplication::processEvents();
        picker->repaint();
        state.PauseTiming();
        picker.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    QDir::setCurrent(old);
}
BENCHMARK(BM_PickerFirstShowing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv, [] { folders(); });
}
