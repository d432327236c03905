#include "cli/extract_command.h"
#include "cli/job_list.h"
#include "cli/job_need.h"

#include "support/pinhole_render.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct CommandRun {
    int code = -1;
    std::string out, err;
};

CommandRun run(const QStringList &arguments)
{
    std::ostringstream out, err;
    CommandRun r;
    r.code = runExtractCommand(arguments, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

QString corners(const QuadF &q)
{
    QStringList list;
    for (const QuadPointF &p : q)
        list << QString::number(p.X, 'f', 3) << QString::number(p.Y, 'f', 3);
    return list.join(' ');
}

// A 400 x 300 photo of a 160 x 120 texture, as BMP and as JPEG with EXIF;
// `turned` stores it 300 x 400 with an Orientation that turns it upright and
// its focal length on the focal plane of a sensor twice its stored width.
struct Photos {
    QString bmp, jpeg, turned;
    QuadF corners;
    QImage photo;
};

const Photos &photos()
{
    static const Photos p = [] {
        testsupport::PinholeCamera c;
        c.width = 400;
        c.height = 300;
        c.focalPixels = 420;
        c.yawDegrees = 30;
        c.pitchDegrees = -20;
        c.distance = 260;
        const testsupport::PinholePhoto shot =
            testsupport::photographTexture(testsupport::brickAndTextTexture(160, 120), c, 2);
        Photos out;
        out.photo = shot.photo;
        out.corners = shot.corners;
        out.bmp = testsupport::tempDir() + QStringLiteral("/photo.bmp");
        shot.photo.save(out.bmp, "BMP");
        testsupport::ExifFocalTags tags;
        tags.focal35mm = int(std::lround(testsupport::focal35mm(420, 400, 300)));
        out.jpeg = testsupport::writeTempFile(QStringLiteral("photo.jpg"), testsupport::jpegWithExif(shot.photo, 95, tags));
        testsupport::ExifFocalTags plane;
        plane.focalMm = 4.2;
        plane.planeResolution = 420 * 25.4 * 2 / 4.2; // pixels an inch of the sensor, 600 pixels wide
        plane.planeUnit = 2;
        plane.pixelXDimension = 600;
        plane.orientation = 6; // to be turned a quarter clockwise
        const QImage stored = shot.photo.transformed(QTransform().rotate(270));
        out.turned = testsupport::writeTempFile(QStringLiteral("turned.jpg"), testsupport::jpegWithExif(stored, 95, plane));
        return out;
    }();
    return p;
}

QStringList args(const QString &text)
{
    return text.split(' ', Qt::SkipEmptyParts);
}

TEST(PerspectiveCommand, SingleRuns)
{
    const Photos &p = photos();
    const QString out = testsupport::tempDir() + QStringLiteral("/out.bmp");
    const QString q = corners(p.corners);
    struct Case {
        QString arguments; // OUT stands for the output file
        int code;
        std::string line; // the start of what it prints (standard output, or standard error on failure)
    };
    const Case cases[] = {
        {"--perspective BMP OUT 10 20 50 20 50 50 10 50", 0, "texture 40 x 30 aspect 1.3333 from sides\n"},
        {"--perspective --mode rect BMP OUT 10 20 50 50", 0, "texture 40 x 30 aspect 1.3333 from sides\n"},
        {"--perspective BMP OUT " + q, 0, "texture "},
        {"--perspective JPEG OUT " + q, 0, "texture "},
        {"--perspective --aspect 2:1 --size 100x BMP OUT " + q, 0, "texture 100 x 50 aspect 2.0000 from given\n"},
        {"--perspective --size=64x48 --filter=nearest BMP OUT " + q, 0, "texture 64 x 48 aspect 1.3333 from given\n"},
        {"--perspective --focal 50 JPEG OUT " + q, 0, "texture "},
        {"BMP OUT 10.5 20 50 20 50 50 10 50", 2, "flatora-extract: coordinate '10.5' is not a 32-bit integer\n"},
        {"--filter cubic BMP OUT 10 20 50 20 50 50 10 50", 2, "flatora-extract: --filter, --aspect, --focal"},
        {"--perspective --filter bicubic BMP OUT 1 2 3 4 5 6 7 8", 2, "flatora-extract: --filter: unknown filter 'bicubic'"},
        {"--perspective --size 10x10mm BMP OUT 1 2 3 4 5 6 7 8", 2, "flatora-extract: a size in mm, cm or in needs"},
        {"--perspective BMP OUT 0 0 1e3 0 10 10 0 10", 2, "flatora-extract: coordinate '1e3' is not a decimal"},
        // The shape is refused before the file is read: a missing one says nothing.
        {"--perspective /no/such.bmp OUT 0 0 100 50 0 50 100 0", 1, "The sides from corner 1 to 2 and from corner 3 to 4 cross"},
        {"--perspective BMP OUT 0 0 50 0 100 0 50 50", 1, "Corners 1, 2 and 3 lie on one line"},
    };
    for (const Case &c : cases) {
        QString text = c.arguments;
        text.replace(QStringLiteral("BMP"), p.bmp).replace(QStringLiteral("JPEG"), p.jpeg).replace(QStringLiteral("OUT"), out);
        QFile::remove(out);
        const CommandRun r = run(args(text));
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ((c.code == 0 ? r.out : r.err).substr(0, c.line.size()), c.line);
        EXPECT_EQ(QFile::exists(out), c.code == 0);
    }
}

TEST(PerspectiveCommand, TextureIsTheWarpAndTheRectangleAnExactCopy)
{
    const Photos &p = photos();
    const QString out = testsupport::tempDir() + QStringLiteral("/copy.bmp");
    ASSERT_EQ(run(args(QStringLiteral("--perspective --filter cubic %1 %2 10 20 50 20 50 50 10 50").arg(p.bmp, out))).code, 0);
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB32), p.photo.copy(10, 20, 40, 30));

    // From the JPEG's EXIF data, the proportions within 1 % of 4:3, and the
    // size the job's memory need counts is the texture's.
    for (const QString &jpeg : {p.jpeg, p.turned}) {
        SCOPED_TRACE(jpeg.toStdString());
        const QString png = out + QStringLiteral(".png");
        const CommandRun r = run(args(QStringLiteral("--perspective %1 %2 %3").arg(jpeg, png, corners(p.corners))));
        ASSERT_EQ(r.code, 0) << r.err;
        int w = 0, h = 0;
        double aspect = 0;
        char from[16] = {};
        ASSERT_EQ(std::sscanf(r.out.c_str(), "texture %d x %d aspect %lf from %15s", &w, &h, &aspect, from), 4) << r.out;
        EXPECT_STREQ(from, "exif");
        EXPECT_NEAR(aspect / (4.0 / 3.0), 1, 0.01);
        EXPECT_EQ(QImage(png).size(), QSize(w, h));
        const std::vector<Job> jobs = parseJobList(
            QStringLiteral("free %1 x.bmp %2 --perspective\n").arg(jpeg, corners(p.corners)).toUtf8(),
            QStringLiteral("jobs.txt"), kDefaultPngLevel);
        EXPECT_EQ(jobMemoryParts(jobs.at(0).request).texture, std::uint64_t(w) * std::uint64_t(h) * 4);
    }
}

TEST(PerspectiveCommand, PngRecordsTheDensity)
{
    const Photos &p = photos();
    const QString out = testsupport::tempDir() + QStringLiteral("/a4.png");
    const CommandRun r = run(args(QStringLiteral("--perspective --size 21x29.7cm --dpi 20 %1 %2 %3").arg(p.bmp, out, corners(p.corners))));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "texture 165 x 234 aspect 0.7051 from given\n");
    const QImage png(out);
    EXPECT_EQ(png.dotsPerMeterX(), 787); // 20 dpi
    EXPECT_EQ(png.dotsPerMeterY(), 787);
}

TEST(PerspectiveJobList, LinesEndWithOptionsOfTheirOwn)
{
    struct Case {
        const char *line;
        std::string wrong; // empty: taken
        bool perspective = false;
        WarpFilter filter = WarpFilter::Area;
    };
    const Case cases[] = {
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8", ""},
        {"free a.bmp b.bmp 1.5 2 3 4 5 6 7 8.25 --perspective", "", true},
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8 --perspective --filter=cubic --size=200x", "", true, WarpFilter::Cubic},
        {"rect a.bmp b.bmp -5 -6 7 8 --aspect=3:2 --perspective --dpi=300 --focal=35", "", true},
        {"free a.bmp b.bmp 1.5 2 3 4 5 6 7 8", "jobs.txt:1: coordinate '1.5' is not a 32-bit integer"},
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8 --filter=cubic", "jobs.txt:1: --filter, --aspect"},
        // Options are the fields from the last that does not start with "--" on.
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8 --perspective --filter cubic", "jobs.txt:1: mode free takes SOURCE"},
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8 --perspective --filter", "jobs.txt:1: option '--filter' needs a value"},
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8 --perspective --size=big", "jobs.txt:1: --size: size 'big' is not"},
        {"free a.bmp b.bmp 1 2 3 4 5 6 7 8 --perspective --shape=1", "jobs.txt:1: unknown option '--shape=1'"},
        {"free a.bmp b.bmp 1 2 3 4 5 6 --perspective", "jobs.txt:1: mode free takes SOURCE, OUTPUT and 4 points"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        try {
            const std::vector<Job> jobs = parseJobList(c.line, QStringLiteral("jobs.txt"), kDefaultPngLevel);
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(c.wrong, "");
            EXPECT_EQ(jobs[0].request.perspective.has_value(), c.perspective);
            if (jobs[0].request.perspective) {
                EXPECT_EQ(jobs[0].request.perspective->filter, c.filter);
            }
        } catch (const JobListError &e) {
            EXPECT_NE(c.wrong, "") << e.message().toStdString();
            EXPECT_EQ(e.message().toStdString().substr(0, c.wrong.size()), c.wrong);
        }
    }
    // The command line's options are the defaults of every line.
    PerspectiveChoice defaults;
    defaults.options.filter = WarpFilter::Nearest;
    defaults.options.aspect = 2.0;
    const std::vector<Job> jobs = parseJobList("free a b.bmp 0 0 9 0 9 9 0 9 --perspective\nfree a c.bmp 0 0 9 0 9 9 0 9\n",
                                               QStringLiteral("jobs.txt"), kDefaultPngLevel, defaults);
    ASSERT_EQ(jobs.size(), 2u);
    ASSERT_TRUE(jobs[0].request.perspective);
    EXPECT_EQ(jobs[0].request.perspective->filter, WarpFilter::Nearest);
    EXPECT_EQ(jobs[0].request.perspective->aspect, 2.0);
    EXPECT_FALSE(jobs[1].request.perspective);
}

TEST(PerspectiveJobList, JsonResultsAndTheMemoryNeed)
{
    const Photos &p = photos();
    const QString dir = testsupport::tempDir();
    const QString list = testsupport::writeTempFile(
        QStringLiteral("jobs.txt"),
        QStringLiteral("free %1 %2/j1.bmp %3 --perspective --size=80x\nrect %1 %2/j2.bmp 10 20 50 50\n")
            .arg(p.bmp, dir, corners(p.corners))
            .toUtf8());
    std::ostringstream out, err;
    const int code = runExtractCommand(args(QStringLiteral("--jobs %1 --json --ordered --aspect 2:1").arg(list)), out, err);
    ASSERT_EQ(code, 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("\"columns\":80,\"rows\":39,\"aspect\":2.0000,\"aspect_from\":\"given\",\"ms\":"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"columns\":40,\"rows\":29,\"ms\":"), std::string::npos) << text;

    // The need counts the texture the options give.
    const auto need = [&](const char *size) {
        const std::vector<Job> jobs = parseJobList(QStringLiteral("free %1 x.bmp 0 0 9 0 9 9 0 9 --perspective --size=%2\n")
                                                       .arg(p.bmp, QLatin1String(size))
                                                       .toUtf8(),
                                                   QStringLiteral("jobs.txt"), kDefaultPngLevel);
        return jobMemoryNeed(jobs.at(0).request);
    };
    EXPECT_EQ(need("1000x1000") - need("10x10"), (1000u * 1000u - 100u) * 4u);
    EXPECT_EQ(need("x100") - need("x10"), (100u * 100u - 10u * 10u) * 4u); // a square: sides give 1:1
}

} // namespace
