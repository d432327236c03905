#include "support/imagemagick_reference.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace testsupport {

QByteArray convertWritten(const QStringList &arguments, const char *prefix, const QString &fileName, QString *path)
{
    *path = QDir(tempDir()).filePath(fileName);
    QStringList args = arguments;
    args << QString::fromLatin1(prefix) + *path;
    if (runProgram(QStringLiteral("convert"), args) != 0) {
        ADD_FAILURE() << "convert " << args.join(' ').toStdString() << " failed";
        return {};
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path->toStdString();
        return {};
    }
    return file.readAll();
}

QByteArray imageMagickPixels(const QString &path, const char *channels, int count)
{
    QByteArray pixels;
    const int code = runProgram(QStringLiteral("convert"),
                                {path, "-depth", "8", QString::fromLatin1(channels) + QStringLiteral(":-")}, &pixels);
    const qsizetype size = qsizetype(count) * qsizetype(qstrlen(channels));
    if (code != 0 || pixels.size() != size) {
        ADD_FAILURE() << "ImageMagick read " << pixels.size() << " bytes of " << path.toStdString() << ", not "
                      << size << " (exit code " << code << ")";
        return {};
    }
    return pixels;
}

void expectMatchesReference(const std::vector<QRgb> &got, int width, const QByteArray &reference, int channels,
                            QRgb backdrop, int tolerance)
{
    ASSERT_EQ(qsizetype(got.size()) * channels, reference.size());
    const int back[3] = {qRed(backdrop), qGreen(backdrop), qBlue(backdrop)};
    int wrong = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto *p = reinterpret_cast<const std::uint8_t *>(reference.constData()) + std::size_t(channels) * i;
        const int alpha = channels == 4 ? p[3] : 255;
        const int have[4] = {qRed(got[i]), qGreen(got[i]), qBlue(got[i]), qAlpha(got[i])};
        bool differs = have[3] != 255;
        for (int k = 0; k < 3; ++k) {
            const int want = (p[k] * alpha + back[k] * (255 - alpha) + 127) / 255;
            differs = differs || std::abs(want - have[k]) > tolerance;
        }
        if (differs && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % std::size_t(width) << "," << i / std::size_t(width) << ": " << std::hex
                          << got[i] << " want " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " alpha "
                          << alpha;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace testsupport
