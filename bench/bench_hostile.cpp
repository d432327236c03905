// Replays the table of hostile inputs, each in a process of its own, and
// prints per case the time it took, its peak memory above the process's
// floor against the bytes of the picture it yields, and the work its budget
// counted against the budget's limit.
//
//   bench_hostile            all cases
//   bench_hostile --case N   one case, in this process (what the table runs)
#include "app/core/bitmap.h"
#include "app/core/failure.h"
#include "extract/resample_quad.h"
#include "source/jpeg_picture.h"
#include "source/metafile_cost.h"
#include "source/metafile_picture.h"
#include "source/picture_loader.h"
#include "source/readers.h"
#include "support/hostile_files.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Goals: every case within 2 s, and peak memory within 1.2 x the picture's
// bytes above the floor.
constexpr double kTimeGoalSeconds = 2.0;
constexpr double kMemoryGoalFactor = 1.2;
// Besides the picture: the file's bytes (the reader keeps a copy), a JPEG
// decoder's coefficients, and a few MiB of libraries warming up.
constexpr double kSlackMiB = 8;

long statusKiB(const char *field)
{
    long value = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0)
                value = std::atol(line + n);
        std::fclose(f);
    }
    return value;
}

// Resets the peak resident size to the present one.
void resetPeak()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Outcome {
    QString result;              // the message, or the picture's size
    std::int64_t pictureBytes = 0;
    std::int64_t work = -1;      // the budget's count, where the case has one
    std::int64_t limit = 0;
    bool stopped = false; // the budget ended it
};

PictureReader readerFor(const char *extension)
{
    const std::string e = extension;
    return e == "emf" ? readEmfPicture : e == "wmf" ? readWmfPicture : e == "jpg" ? readJpegPicture : readIconPicture;
}

struct Case {
    QString name;
    std::int64_t decoderBytes = 0;
    std::function<QByteArray()> prepare; // before the clock starts
    std::function<Outcome(const QByteArray &)> run;
};

// A file of the table: read, and the picture the view shows made from it.
Outcome loadFile(const hostile::HostileCase &c, const QByteArray &bytes)
{
    Outcome o;
    std::unique_ptr<Picture> picture;
    try {
        picture =
            readerFor(c.extension)({reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())});
        const QImage shown = picture->displayImage();
        Bitmap none;
        picture->drawOnto(none); // a refused decode says why here
        o.pictureBytes = std::int64_t(shown.width()) * shown.height() * 4;
        o.result = QStringLiteral("picture %1 x %2").arg(picture->width()).arg(picture->height());
    } catch (const Failure &f) {
        o.result = f.message();
    }
    if (const auto *m = dynamic_cast<const MetafilePicture *>(picture.get())) {
        o.work = m->lastPlaybackWork();
        o.limit = kMaxPlaybackWork;
        o.stopped = m->lastPlaybackStopped();
    } else if (const auto *j = dynamic_cast<const JpegPicture *>(picture.get())) {
        o.work = j->decodeWork().scanBlocks;
        o.limit = kMaxJpegScanBlocks;
    }
    return o;
}

Outcome resample(const Quad &corners)
{
    Outcome o;
    Bitmap source(4, 4);
    Bitmap texture;
    try {
        ResampleQuad(corners, source, texture);
        o.result = QStringLiteral("texture %1 x %2").arg(texture.width()).arg(texture.height());
        o.pictureBytes = std::int64_t(texture.width()) * texture.height() * 4;
    } catch (const Failure &f) {
        o.result = f.message();
    }
    return o;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const hostile::HostileCase &c : hostile::hostileCases(true))
        cases.push_back({c.name, c.decoderBytes, c.bytes, [c](const QByteArray &bytes) { return loadFile(c, bytes); }});
    cases.push_back({"FIFO without a writer as the source", 0, [] { return QByteArray(); }, [](const QByteArray &) {
                         QTemporaryDir dir;
                         const QString fifo = dir.filePath(QStringLiteral("x.bmp"));
                         mkfifo(QFile::encodeName(fifo).constData(), 0600);
                         Outcome o;
                         try {
                             loadPicture(fifo);
                         } catch (const Failure &f) {
                             o.result = QString(f.message()).replace(dir.path(), QStringLiteral("..."));
                         }
                         return o;
                     }});
    cases.push_back({"texture of 268435456 x 1", 0, [] { return QByteArray(); },
                     [](const QByteArray &) { return resample({{{0, 0}, {268435456, 0}, {268435456, 1}, {0, 1}}}); }});
    cases.push_back({"rectangle 1 x 16777218", 0, [] { return QByteArray(); },
                     [](const QByteArray &) { return resample({{{0, 0}, {1, 0}, {1, 16777218}, {0, 16777218}}}); }});
    return cases;
}

int runOne(int index)
{
    const std::vector<Case> cases = allCases();
    if (index < 0 || std::size_t(index) >= cases.size())
        return 2;
    const Case &c = cases[std::size_t(index)];
    const QByteArray bytes = c.prepare();
    resetPeak();
    const long floor = statusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = c.run(bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = statusKiB("VmHWM:");
    std::printf("%.3f %ld %ld %lld %lld %lld %lld\t%s\n", seconds, peak, floor, static_cast<long long>(o.pictureBytes),
                static_cast<long long>(o.work), static_cast<long long>(o.limit), static_cast<long long>(bytes.size()),
                (o.result + (o.stopped ? QStringLiteral(", budget spent") : QString())).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) { // Qt wants a private one
        char folder[] = "/tmp/bench-hostile-XXXXXX";
        if (mkdtemp(folder))
            qputenv("XDG_RUNTIME_DIR", folder);
    }
    QGuiApplication app(argc, argv); // fonts for the text records
    if (argc == 3 && std::strcmp(argv[1], "--case") == 0)
        return runOne(std::atoi(argv[2]));

    std::printf("%-56s %10s %8s %9s %9s %8s %12s  %s\n", "case", "file", "time s", "peak MiB", "pict MiB",
                "mem/pic", "work/limit", "ends with");
    const std::vector<Case> cases = allCases();
    const std::size_t count = cases.size();
    int misses = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QString name = cases[i].name;
        std::string line;
        if (FILE *p = popen((std::string("'") + argv[0] + "' --case " + std::to_string(i)).c_str(), "r")) {
            char buffer[1024];
            while (std::fgets(buffer, sizeof buffer, p))
                line += buffer;
            pclose(p);
        }
        double seconds = 0;
        long peak = 0, floor = 0;
        long long pictureBytes = 0, work = 0, limit = 0, fileBytes = 0;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos
            || std::sscanf(line.c_str(), "%lf %ld %ld %lld %lld %lld %lld", &seconds, &peak, &floor, &pictureBytes,
                           &work, &limit, &fileBytes) != 7) {
            std::printf("%-56s did not report\n", name.toUtf8().constData());
            ++misses;
            continue;
        }
        std::string result = line.substr(tab + 1);
        if (!result.empty() && result.back() == '\n')
            result.pop_back();
        const double aboveMiB = double(peak - floor) / 1024;
        const double pictureMiB = double(pictureBytes) / (1 << 20);
        char ratio[32] = "-";
        if (pictureBytes > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", aboveMiB / pictureMiB);
        char share[32] = "-";
        if (work >= 0 && limit > 0)
            std::snprintf(share, sizeof share, "%.3f", double(work) / double(limit));
        const bool slow = seconds > kTimeGoalSeconds;
        const double allowedMiB =
            kMemoryGoalFactor * pictureMiB + double(cases[i].decoderBytes + fileBytes) / (1 << 20) + kSlackMiB;
        const bool heavy = aboveMiB > allowedMiB;
        misses += slow || heavy;
        std::printf("%-56s %10lld %8.3f %9.1f %9.1f %8s %12s  %s%s%s\n", name.toUtf8().constData(), fileBytes, seconds,
                    aboveMiB, pictureMiB, ratio, share, result.c_str(), slow ? "  [over 2 s]" : "",
                    heavy ? "  [over the memory goal]" : "");
        std::fflush(stdout);
    }
    std::printf("peak MiB: resident peak above the process's floor (taken just before the case); memory goal %.1f x "
                "the picture plus the file's bytes, a JPEG's coefficients and %.0f MiB; time goal %.0f s\n",
                kMemoryGoalFactor, kSlackMiB, kTimeGoalSeconds);
    return misses == 0 ? 0 : 1;
}
