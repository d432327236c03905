// Replays the table of hostile inputs, each in a process of its own, and
// prints per case the time it took and its peak memory against what it may
// use: 1.2 x the bytes of the picture it yields plus the process's floor
// (and, for a progressive JPEG, its coefficients at 2 bytes a sample). The
// floor is measured in the same run: the peak of loading and showing a tiny
// file of the same kind, shown or refused, with the fonts loaded as in any
// process of the program. Files are written to disk first and loaded as the
// program loads them.
//
//   bench_hostile            all cases
//   bench_hostile --case N   one case, in this process (what the table runs)
#include "core/bitmap.h"
#include "core/failure.h"
#include "extract/resample_quad.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/metafile/metafile_cost.h"
#include "source/metafile/metafile_picture.h"
#include "source/picture_loader.h"
#include "support/hostile_files.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Goals: every case within 2 s, and peak memory within 1.2 x the picture's
// bytes plus the floor of its kind.
constexpr double kTimeGoalSeconds = 2.0;
constexpr double kMemoryGoalFactor = 1.2;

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

// Makes the program's code resident whole: every page of every file mapped
// read-only into the process (its libraries and itself). Which pages of code
// a case happens to run would otherwise count as its memory, in chunks of
// 64 KiB as the kernel maps code around each page it faults in.
void touchMappedCode()
{
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    char line[1024];
    unsigned sum = 0;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long begin = 0, end = 0, offset = 0;
        char perms[8] = {};
        char path[512] = {};
        if (std::sscanf(line, "%lx-%lx %7s %lx %*s %*s %511s", &begin, &end, perms, &offset, path) != 5 || path[0] != '/'
            || perms[0] != 'r' || perms[1] == 'w')
            continue;
        struct stat info {};
        if (::stat(path, &info) != 0)
            continue;
        // Pages past the file's end are not there to touch.
        const unsigned long fileEnd = std::max<long>(0, info.st_size - long(offset));
        const unsigned long last = std::min(end, begin + (fileEnd + page - 1) / page * page);
        for (unsigned long at = begin; at < last; at += page)
            sum += *reinterpret_cast<const volatile unsigned char *>(at);
    }
    std::fclose(maps);
    static volatile unsigned touched;
    touched = touched + sum;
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

struct Case {
    QString name;
    QString kind;                // whose floor applies: the floor case of this kind
    std::int64_t decoderBytes = 0;
    // Before the clock: writes the case's file into `dir`, gives its path.
    std::function<QString(const QString &dir)> prepare;
    std::function<Outcome(const QString &path)> run;
};

// Writes a case's file as a file read from disk is: on the disk, and not in
// the page cache. (Fresh from one large write, its pages sit in the cache in
// large folios, and this kernel maps a whole folio, up to 2 MiB, into the
// process at the first touch of any of its bytes.)
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0 || ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED) != 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// A file loaded as the program loads it, and the picture the view shows
// made from it.
Outcome loadFile(const QString &path)
{
    Outcome o;
    std::unique_ptr<Picture> picture;
    try {
        picture = loadPicture(path, PictureDecode::AtLoad, PictureFormats::Extract);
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

// A tiny progressive JPEG whose third scan header names no component: the
// decoder refuses it once it has decoded the first two.
QByteArray refusedJpeg()
{
    QByteArray jpeg = hostile::progressiveJpegWithEmptyScans(16, 16, 1, 1);
    jpeg.chop(2); // EOI
    return jpeg.append(QByteArray::fromHex("ffda00060000"));
}

QByteArray smallBmp()
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "BMP");
    return bmp;
}

Case fileCase(QString name, QString extension, std::function<QByteArray()> bytes, std::int64_t decoderBytes = 0)
{
    const QString file = QStringLiteral("case.") + extension;
    return {std::move(name), extension, decoderBytes,
            [file, bytes](const QString &dir) { return writeFile(dir, file, bytes()); }, loadFile};
}

Case resampleCase(QString name, Quad corners)
{
    return {std::move(name), QStringLiteral("texture"), 0, [](const QString &) { return QString(); },
            [corners](const QString &) { return resample(corners); }};
}

// The floor of each kind: the most a tiny file of it costs, shown or refused
// with its message (a failure reaches code and data that a picture does not).
std::vector<Case> floorCases()
{
    const auto broken = [](QByteArray bytes) {
        bytes[0] = char(bytes[0] ^ 0x5A);
        return bytes;
    };
    return {
        fileCase("floor: EMF page of 32 x 32", "emf", [] { return hostile::emfSmallPage(32); }),
        fileCase("floor: EMF refused", "emf", [=] { return broken(hostile::emfSmallPage(32)); }),
        fileCase("floor: WMF page of 32 x 32", "wmf", [] { return hostile::wmfSmallPage(32); }),
        fileCase("floor: WMF refused", "wmf", [=] { return broken(hostile::wmfSmallPage(32).mid(22)); }),
        fileCase("floor: progressive JPEG of 16 x 16", "jpg",
                 [] { return hostile::progressiveJpegWithEmptyScans(16, 16, 1, 1); }),
        fileCase("floor: JPEG refused after a scan", "jpg", [] { return refusedJpeg(); }),
        fileCase("floor: progressive CMYK JPEG of 16 x 16", "jpg", [] { return hostile::progressiveCmykJpeg(16, 16); }),
        fileCase("floor: ICO of 16 x 16", "ico", [] { return hostile::oneBitIcon(16, 16); }),
        fileCase("floor: ICO refused", "ico", [] { return hostile::oneBitIcon(16, 16).left(30); }),
        fileCase("floor: BMP of 4 x 4", "bmp", [] { return smallBmp(); }),
        fileCase("floor: BMP refused", "bmp", [=] { return broken(smallBmp()); }),
        fileCase("floor: PNG of 64 x 64", "png", [] { return hostile::smallPng(64); }),
        fileCase("floor: PNG of 64 x 64, IDAT inflating to 16 MiB", "png", [] { return hostile::pngZlibBomb(64, 64, 16 << 20); }),
        fileCase("floor: PNG refused", "png", [=] { return broken(hostile::smallPng(64)); }),
        fileCase("floor: TIFF of 4 x 4", "tif", [] { return hostile::smallTiff(4); }),
        fileCase("floor: TIFF refused", "tif", [=] { return broken(hostile::smallTiff(4)); }),
        resampleCase("floor: texture of 4 x 4", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}),
        resampleCase("floor: texture refused", {{{0, 0}, {1, 0}, {1, 16777218}, {0, 16777218}}}),
    };
}

std::vector<Case> hostileCases()
{
    std::vector<Case> cases;
    for (const hostile::HostileCase &c : hostile::hostileCases(true))
        cases.push_back(fileCase(c.name, QString::fromLatin1(c.extension), c.bytes, c.decoderBytes));
    // Not hostile: what an ordinary page costs, for comparison.
    cases.push_back(fileCase("ordinary EMF page, 3,000 shapes, 300 lines of text", "emf",
                             [] { return hostile::emfShapesAndTextPage(3000, 300, 1600); }));
    cases.push_back({"FIFO without a writer as the source", "bmp", 0,
                     [](const QString &dir) {
                         const QString fifo = dir + QStringLiteral("/x.bmp");
                         mkfifo(QFile::encodeName(fifo).constData(), 0600);
                         return fifo;
                     },
                     [](const QString &fifo) {
                         Outcome o;
                         try {
                             loadPicture(fifo);
                         } catch (const Failure &f) {
                             o.result = QString(f.message()).replace(QFileInfo(fifo).path(), QStringLiteral("..."));
                         }
                         return o;
                     }});
    cases.push_back(resampleCase("texture of 268435456 x 1", {{{0, 0}, {268435456, 0}, {268435456, 1}, {0, 1}}}));
    cases.push_back(resampleCase("rectangle 1 x 16777218", {{{0, 0}, {1, 0}, {1, 16777218}, {0, 16777218}}}));
    return cases;
}

// The floors first, then the hostile cases.
std::vector<Case> allCases()
{
    std::vector<Case> cases = floorCases();
    for (Case &c : hostileCases())
        cases.push_back(std::move(c));
    return cases;
}

int runOne(int index)
{
    const std::vector<Case> cases = allCases();
    if (index < 0 || std::size_t(index) >= cases.size())
        return 2;
    const Case &c = cases[std::size_t(index)];
    QTemporaryDir dir;
    const QString path = c.prepare(dir.path());
    // The font database belongs to the floor of any process of the program:
    // its windows draw text from the start.
    QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 12)).horizontalAdvance(QStringLiteral("floor"));
    touchMappedCode();
    resetPeak();
    const long floor = statusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = c.run(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = statusKiB("VmHWM:");
    const long long fileBytes = path.isEmpty() ? 0 : QFileInfo(path).size();
    std::printf("%.3f %ld %ld %lld %lld %lld %lld\t%s\n", seconds, peak, floor, static_cast<long long>(o.pictureBytes),
                static_cast<long long>(o.work), static_cast<long long>(o.limit), fileBytes,
                (o.result + (o.stopped ? QStringLiteral(", budget spent") : QString())).toUtf8().constData());
    return 0;
}

struct Figures {
    double seconds = 0;
    double aboveMiB = 0; // peak above the resident size just before the case
    double pictureMiB = 0;
    long long work = 0, limit = 0, fileBytes = 0;
    std::string result;
};

std::optional<Figures> runInChild(const char *program, std::size_t index)
{
    std::string line;
    if (FILE *p = popen((std::string("'") + program + "' --case " + std::to_string(index)).c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, p))
            line += buffer;
        pclose(p);
    }
    Figures f;
    long peak = 0, floor = 0;
    long long pictureBytes = 0;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos
        || std::sscanf(line.c_str(), "%lf %ld %ld %lld %lld %lld %lld", &f.seconds, &peak, &floor, &pictureBytes,
                       &f.work, &f.limit, &f.fileBytes) != 7)
        return std::nullopt;
    f.result = line.substr(tab + 1);
    if (!f.result.empty() && f.result.back() == '\n')
        f.result.pop_back();
    f.aboveMiB = double(peak - floor) / 1024;
    f.pictureMiB = double(pictureBytes) / (1 << 20);
    return f;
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

    std::printf("%-56s %10s %7s %9s %9s %9s %8s %10s  %s\n", "case", "file", "time s", "peak MiB", "pict MiB",
                "allow MiB", "peak/all", "work/limit", "ends with");
    const std::vector<Case> cases = allCases();
    const std::size_t floors = floorCases().size();
    std::map<QString, double> floorOf; // MiB by kind
    int misses = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const std::optional<Figures> f = runInChild(argv[0], i);
        if (!f) {
            std::printf("%-56s did not report\n", c.name.toUtf8().constData());
            ++misses;
            continue;
        }
        char share[32] = "-";
        if (f->work >= 0 && f->limit > 0)
            std::snprintf(share, sizeof share, "%.3f", double(f->work) / double(f->limit));
        const bool slow = f->seconds > kTimeGoalSeconds;
        char allowed[32] = "floor";
        char ratio[32] = "-";
        bool heavy = false;
        if (i < floors) {
            floorOf[c.kind] = std::max(floorOf[c.kind], f->aboveMiB);
        } else {
            const double allowedMiB =
                kMemoryGoalFactor * f->pictureMiB + floorOf[c.kind] + double(c.decoderBytes) / (1 << 20);
            heavy = f->aboveMiB > allowedMiB;
            std::snprintf(allowed, sizeof allowed, "%.2f", allowedMiB);
            std::snprintf(ratio, sizeof ratio, "%.3f", allowedMiB > 0 ? f->aboveMiB / allowedMiB : 0.0);
        }
        misses += slow || heavy;
        std::printf("%-56s %10lld %7.3f %9.2f %9.2f %9s %8s %10s  %s%s%s\n", c.name.toUtf8().constData(), f->fileBytes,
                    f->seconds, f->aboveMiB, f->pictureMiB, allowed, ratio, share, f->result.c_str(),
                    slow ? "  [over 2 s]" : "", heavy ? "  [over the memory goal]" : "");
        std::fflush(stdout);
    }
    std::printf("peak MiB: resident peak above the process's size just before the case, its code resident whole and "
                "its fonts loaded; allowed: %.1f x the picture plus the floor of its kind (the largest peak of the "
                "floor cases of that kind) plus a progressive JPEG's coefficients; peak/all: peak against allowed, at "
                "most 1; time goal %.0f s\n",
                kMemoryGoalFactor, kTimeGoalSeconds);
    return misses == 0 ? 0 : 1;
}
