#include "support/picture_checks.h"

#include "core/failure.h"
#include "support/test_support.h"

#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

std::unique_ptr<Picture> readAccepted(PictureReader reader, const QByteArray &bytes)
{
    try {
        return reader(bytesOf(bytes));
    } catch (const Failure &f) {
        ADD_FAILURE() << "refused: " << f.message().toStdString();
        return nullptr;
    }
}

std::vector<QRgb> pixelList(const Bitmap &bitmap)
{
    std::vector<QRgb> out;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            out.push_back(bitmap.pixel(x, y));
    return out;
}

std::string hexList(const std::vector<QRgb> &pixels)
{
    std::string out;
    for (QRgb p : pixels)
        out += QString::number(p, 16).toStdString() + " ";
    return out;
}

void expectPixels(const std::vector<QRgb> &got, const std::vector<QRgb> &want)
{
    EXPECT_EQ(got, want) << "got " << hexList(got) << "\nwant " << hexList(want);
}

} // namespace testsupport
