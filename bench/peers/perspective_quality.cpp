// Quality of perspective textures against the truth: a known texture is
// photographed through pinhole cameras of several poses and focal lengths
// (supersampled, box-averaged like a sensor), written as BMP and as JPEG
// with EXIF, and lifted back out from its true corners. Prints the PSNR of
// each filter against the texture, beside OpenCV's warpPerspective from the
// same corners; at a quarter of the size, beside a 4x supersampled linear
// warp averaged down. Then the proportions each way of knowing them gives.
//
//   perspective_quality [OUTPUT_FOLDER]   (the photos are written there when given)
#include "extract/exif_focal.h"
#include "extract/perspective_plan.h"
#include "source/picture_loader.h"
#include "support/pinhole_render.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTextureWidth = 800;
constexpr int kTextureHeight = 600;
constexpr int kQuarter = 4;
constexpr int kSupersample = 4;
constexpr int kBorder = 2; // pixels of each side left out of the PSNR

struct Pose {
    const char *name;
    testsupport::PinholeCamera camera;
};

testsupport::PinholeCamera camera(double focal, double yaw, double pitch, double roll, double distance, double sx = 0,
                                  double sy = 0)
{
    testsupport::PinholeCamera c;
    c.width = 1600;
    c.height = 1200;
    c.focalPixels = focal;
    c.yawDegrees = yaw;
    c.pitchDegrees = pitch;
    c.rollDegrees = roll;
    c.distance = distance;
    c.shiftX = sx;
    c.shiftY = sy;
    return c;
}

cv::Mat matOf(const QImage &image) // BGRA, sharing the pixels
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar *>(image.constBits()),
                   std::size_t(image.bytesPerLine()));
}

QImage imageOf(const cv::Mat &bgra)
{
    QImage out(bgra.cols, bgra.rows, QImage::Format_RGB32);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(out.scanLine(y), bgra.ptr(y), std::size_t(bgra.cols) * 4);
    return out;
}

// OpenCV's pixel centres sit at whole coordinates: the corners go in half a
// pixel up and left, on both sides, so that its map is the same as ours.
QImage opencvWarp(const QImage &photo, const QuadF &corners, int width, int height, int interpolation)
{
    cv::Point2f from[4], to[4];
    const float w = float(width), h = float(height);
    const cv::Point2f texture[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        from[i] = cv::Point2f(float(corners[i].X - 0.5), float(corners[i].Y - 0.5));
        to[i] = texture[i] - cv::Point2f(0.5f, 0.5f);
    }
    cv::Mat out;
    cv::warpPerspective(matOf(photo), out, cv::getPerspectiveTransform(from, to), cv::Size(width, height),
                        interpolation, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return imageOf(out);
}

QImage oursWarp(const QImage &photo, const QuadF &corners, int width, int height, WarpFilter filter)
{
    PerspectiveOptions options;
    options.filter = filter;
    options.size = SizeRequest{double(width), double(height), SizeUnit::Pixels};
    const PerspectivePlan plan = planPerspective(corners, photo.width(), photo.height(), options, std::nullopt);
    return warpPlanned(plan, Bitmap(photo)).image();
}

double db(const QImage &a, const QImage &truth)
{
    return testsupport::psnr(a, truth, kBorder);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the texture's text needs fonts
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!folder.isEmpty())
        QDir().mkpath(folder);

    const QImage truth = testsupport::brickAndTextTexture(kTextureWidth, kTextureHeight);
    const QImage quarterTruth = testsupport::boxDownscale(truth, kQuarter);
    const std::vector<Pose> poses = {
        {"front, 35 mm", camera(1400, 0, 0, 0, 1400)},
        {"yaw 35, 28 mm", camera(1120, 35, 0, 0, 1250, 60)},
        {"yaw 30 pitch -20, 50 mm", camera(2000, 30, -20, 6, 2200, -40, 30)},
        {"yaw -45 pitch 25, 24 mm", camera(960, -45, 25, -4, 1000)},
        {"pitch 50, 35 mm, far", camera(1400, 8, 50, 0, 2100)},
        {"yaw 55 pitch 15, 85 mm", camera(3400, 55, 15, 10, 3000)},
    };

    std::printf("PSNR in dB against the texture (%dx%d) and against its quarter (%dx%d box-averaged)\n",
                kTextureWidth, kTextureHeight, kTextureWidth / kQuarter, kTextureHeight / kQuarter);
    std::printf("%-26s | %-33s | %-23s | %-29s | %-31s\n", "", "ours full: nearest linear cubic area",
                "OpenCV full: near lin cub", "goal: cubic, area - cv cubic", "quarter: area lin | 4x lin cv cub");
    int failures = 0;
    for (const Pose &pose : poses) {
        const testsupport::PinholePhoto shot = testsupport::photographTexture(truth, pose.camera, kSupersample);
        const QuadF &q = shot.corners;
        if (!folder.isEmpty()) {
            const QString base = folder + QLatin1Char('/') + QString::fromLatin1(pose.name).replace(' ', '_').replace(',', "");
            shot.photo.save(base + QStringLiteral(".bmp"));
            testsupport::ExifFocalTags tags;
            tags.focal35mm = int(std::lround(testsupport::focal35mm(pose.camera.focalPixels, 1600, 1200)));
            QFile jpeg(base + QStringLiteral(".jpg"));
            if (!jpeg.open(QIODevice::WriteOnly) || jpeg.write(testsupport::jpegWithExif(shot.photo, 95, tags)) < 0)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(jpeg.fileName()));
            QFile corners(base + QStringLiteral(".corners"));
            if (corners.open(QIODevice::WriteOnly))
                corners.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                                  .arg(q[0].X, 0, 'f', 3).arg(q[0].Y, 0, 'f', 3).arg(q[1].X, 0, 'f', 3)
                                  .arg(q[1].Y, 0, 'f', 3).arg(q[2].X, 0, 'f', 3).arg(q[2].Y, 0, 'f', 3)
                                  .arg(q[3].X, 0, 'f', 3).arg(q[3].Y, 0, 'f', 3)
                                  .toLatin1());
        }
        double ours[4];
        const WarpFilter filters[] = {WarpFilter::Nearest, WarpFilter::Linear, WarpFilter::Cubic, WarpFilter::Area};
        for (int i = 0; i < 4; ++i)
            ours[i] = db(oursWarp(shot.photo, q, kTextureWidth, kTextureHeight, filters[i]), truth);
        const double cvNearest = db(opencvWarp(shot.photo, q, kTextureWidth, kTextureHeight, cv::INTER_NEAREST), truth);
        const double cvLinear = db(opencvWarp(shot.photo, q, kTextureWidth, kTextureHeight, cv::INTER_LINEAR), truth);
        const double cvCubic = db(opencvWarp(shot.photo, q, kTextureWidth, kTextureHeight, cv::INTER_CUBIC), truth);

        const int qw = kTextureWidth / kQuarter, qh = kTextureHeight / kQuarter;
        const double qArea = db(oursWarp(shot.photo, q, qw, qh, WarpFilter::Area), quarterTruth);
        const double qLinear = db(oursWarp(shot.photo, q, qw, qh, WarpFilter::Linear), quarterTruth);
        cv::Mat big = matOf(opencvWarp(shot.photo, q, kTextureWidth, kTextureHeight, cv::INTER_LINEAR)).clone();
        cv::Mat small;
        cv::resize(big, small, cv::Size(qw, qh), 0, 0, cv::INTER_AREA);
        const double super = db(imageOf(small), quarterTruth);
        const double qCvCubic = db(opencvWarp(shot.photo, q, qw, qh, cv::INTER_CUBIC), quarterTruth);

        const double cubicMargin = ours[2] - (cvCubic - 0.3), areaMargin = ours[3] - (cvCubic - 0.3);
        const double quarterMargin = qArea - (super - 0.5);
        failures += (cubicMargin < 0) + (areaMargin < 0) + (quarterMargin < 0);
        std::printf("%-26s | %7.2f %6.2f %5.2f %5.2f      | %5.2f %5.2f %5.2f       | %+5.2f %+5.2f %s              | %5.2f %5.2f | %5.2f %5.2f  %+5.2f %s\n",
                    pose.name, ours[0], ours[1], ours[2], ours[3], cvNearest, cvLinear, cvCubic, cubicMargin,
                    areaMargin, cubicMargin >= 0 && areaMargin >= 0 ? "ok" : "MISS", qArea, qLinear, super,
                    qCvCubic, quarterMargin, quarterMargin >= 0 ? "ok" : "MISS");
    }
    std::printf("(goal margins: full size, ours - (OpenCV INTER_CUBIC - 0.3 dB); quarter, area - (4x supersampled linear - 0.5 dB))\n\n");

    // Proportions, each way of knowing them, against the truth 4:3.
    std::printf("Proportions (truth %.4f): relative error of the ratio, and where it came from\n",
                double(kTextureWidth) / kTextureHeight);
    std::printf("%-26s | %-16s | %-16s | %-16s | %-16s\n", "", "exif (JPEG)", "--focal", "auto, no focal", "sides");
    const double trueAspect = double(kTextureWidth) / kTextureHeight;
    for (const Pose &pose : poses) {
        const QuadF q = testsupport::cornersInPhoto(kTextureWidth, kTextureHeight, pose.camera);
        const int w = pose.camera.width, h = pose.camera.height;
        QImage blank(w, h, QImage::Format_RGB32);
        blank.fill(Qt::gray);
        testsupport::ExifFocalTags tags;
        tags.focal35mm = int(std::lround(testsupport::focal35mm(pose.camera.focalPixels, w, h)));
        const QByteArray jpeg = testsupport::jpegWithExif(blank, 80, tags);
        const std::optional<CameraFocal> exif =
            exifFocal({reinterpret_cast<const std::uint8_t *>(jpeg.constData()), std::size_t(jpeg.size())}, w, h,
                      kUprightOrientation);
        PerspectiveOptions focalGiven;
        focalGiven.focalMm = testsupport::focal35mm(pose.camera.focalPixels, w, h);
        const PerspectivePlan fromExif = planPerspective(q, w, h, {}, exif);
        const PerspectivePlan fromFocal = planPerspective(q, w, h, focalGiven, std::nullopt);
        const PerspectivePlan automatic = planPerspective(q, w, h, {}, std::nullopt);
        const double sides = aspectFromSides(q);
        const auto cell = [&](const AspectEstimate &a) {
            static char text[64];
            std::snprintf(text, sizeof text, "%+6.2f%% %-7s", 100 * (a.aspect / trueAspect - 1), aspectSourceName(a.from));
            return std::string(text);
        };
        std::printf("%-26s | %-16s | %-16s | %-16s | %+6.2f%%\n", pose.name, cell(fromExif.aspect).c_str(),
                    cell(fromFocal.aspect).c_str(), cell(automatic.aspect).c_str(), 100 * (sides / trueAspect - 1));
    }
    std::printf("(goal: within 1 %% with a focal length, and from corners where both vanishing points are finite; sides otherwise)\n");
    return failures == 0 ? 0 : 1;
}
