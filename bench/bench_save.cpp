// Saving a 4000 x 3000 texture against writing the same bytes, already
// encoded, in one call: into a new file, and over an existing file with a
// sync (what any careful save of that file must pay). The pairs run
// interleaved in one process; the figures are medians and their ratios,
// then the fastest round of each, which other work on the machine
// disturbed least.
#include "bench_pattern.h"
#include "bench_timing.h"
#include "extract/bmp24_encoder.h"
#include "extract/bmp_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRounds = 31;

// The goals: a new file within 1.2 times one plain write, a replacement
// within 1.1 times one write and sync.
constexpr double kNewFileGoal = 1.2;
constexpr double kReplaceGoal = 1.1;

bool writeOneCall(const QByteArray &path, const QByteArray &bytes, int flags, bool sync)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    ok = ok && (!sync || ::fsync(fd) == 0);
    return ::close(fd) == 0 && ok;
}

// Milliseconds of one run of `action` after `prepare`, which is not timed.
double timed(const std::function<void()> &prepare, const std::function<bool()> &action)
{
    prepare();
    const auto start = std::chrono::steady_clock::now();
    if (!action()) {
        std::fprintf(stderr, "a write failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Pair {
    double subject, reference;             // medians
    double fastestSubject, fastestReference; // the rounds least disturbed by other work
};

// Runs the two in turns, each first in every other round.
Pair interleaved(const std::function<double()> &subject, const std::function<double()> &reference)
{
    bench::Timing a, b;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            a.ms.push_back(subject());
            b.ms.push_back(reference());
        } else {
            b.ms.push_back(reference());
            a.ms.push_back(subject());
        }
    }
    return {a.median(), b.median(), a.min(), b.min()};
}

void report(const char *what, const Pair &p, const char *reference, double goal)
{
    const double ratio = p.subject / p.reference;
    std::printf("%-34s %8.1f ms   %-28s %8.1f ms   ratio %.2f", what, p.subject, reference, p.reference, ratio);
    if (goal > 0)
        std::printf(" (goal <= %.1f: %s)", goal, ratio <= goal ? "met" : "MISSED");
    std::printf("; fastest rounds %.1f / %.1f ms = %.2f\n", p.fastestSubject, p.fastestReference,
                p.fastestSubject / p.fastestReference);
}

} // namespace

int main()
{
    const Bitmap bitmap = bench::patternBitmap(kWidth, kHeight);
    const QByteArray bytes = encodeBmp24(bitmap);
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("texture.bmp");
    const QString other = QDir(dir.path()).filePath("other.bmp");
    const QByteArray targetName = QFile::encodeName(target);
    const auto removeTarget = [&] { ::unlink(targetName.constData()); };
    // An old file as a save leaves it: on the disk.
    const auto makeTarget = [&] { writeOneCall(targetName, bytes, O_TRUNC, true); };
    const auto save = [&] {
        saveBitmapFile(target, bitmap);
        return true;
    };
    std::printf("%d x %d texture, %lld bytes, %d rounds, medians\n", kWidth, kHeight, qlonglong(bytes.size()),
                kRounds);

    const Pair created = interleaved([&] { return timed(removeTarget, save); },
                                     [&] { return timed(removeTarget, [&] { return writeOneCall(targetName, bytes, O_EXCL, false); }); });
    report("save, new file", created, "one write, new file", kNewFileGoal);

    const Pair replaced = interleaved([&] { return timed(makeTarget, save); },
                                      [&] { return timed(makeTarget, [&] { return writeOneCall(targetName, bytes, O_TRUNC, true); }); });
    report("save, replacing a file", replaced, "one write + fsync over it", kReplaceGoal);

    // Written in place: the file has a second name.
    makeTarget();
    if (::link(targetName.constData(), QFile::encodeName(other).constData()) != 0) {
        std::perror("a second name for the texture");
        return 1;
    }
    const Pair inPlace = interleaved([&] { return timed([] {}, save); },
                                     [&] { return timed([] {}, [&] { return writeOneCall(targetName, bytes, O_TRUNC, true); }); });
    report("save, in place (two hard links)", inPlace, "one write + fsync over it", 0);
    ::unlink(QFile::encodeName(other).constData());

    std::vector<std::uint8_t> piece(std::size_t(1) << 20);
    bench::Timing encode;
    for (int round = 0; round < kRounds; ++round) {
        encode.ms.push_back(timed([] {}, [&] {
            Bmp24Encoder encoder(bitmap);
            while (!encoder.atEnd())
                encoder.read(piece);
            return true;
        }));
    }
    std::printf("%-34s %8.1f ms\n", "encoding alone, in 1 MiB pieces", encode.median());
    return 0;
}
