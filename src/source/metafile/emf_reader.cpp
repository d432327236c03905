// Enhanced metafiles ([MS-EMF]): an EMR_HEADER record, then records up to
// EMR_EOF.
#include "source/metafile/emf_reader.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/message_text.h"
#include "source/byte_cursor.h"
#include "source/file_bytes.h"
#include "source/metafile/metafile_emf_layouts.h"
#include "source/metafile/metafile_player.h"

#include <cmath>

namespace {

constexpr const char *kInvalid = kMetafileNotValid;
constexpr const char *kTruncated = kStreamReadError;

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t kHeaderBytes = sizeof(emf_layout::Header); // up to szlMillimeters
constexpr std::size_t kSignatureOffset = 40;

constexpr double kScreenDpi = 96.0;
constexpr double kHundredthsMmPerInch = 2540.0;

struct RectL {
    std::int64_t left, top, right, bottom;
};

RectL widened(const emf_layout::RectL &r)
{
    return {r.left, r.top, r.right, r.bottom};
}

struct EmfHeader {
    RectL bounds;   // device pixels, inclusive
    RectL frame;    // hundredths of a millimetre, inclusive
    std::uint32_t headerBytes;
    std::int32_t deviceWidth, deviceHeight; // the reference device, pixels
    std::int32_t deviceWidthMm, deviceHeightMm;
};

EmfHeader readHeader(std::span<const std::uint8_t> data)
{
    // Whatever of the header is there is checked first: a file that is no
    // metafile says so even when it is short.
    if (data.size() >= 4 && loadLe32(data.data()) != kEmrHeader)
        throw Failure(kInvalid);
    if (data.size() >= kSignatureOffset + 4 && loadLe32(data.data() + kSignatureOffset) != kEmfSignature)
        throw Failure(kInvalid);
    if (data.size() < kHeaderBytes)
        throw Failure(kTruncated);
    // Version, total size, record and handle counts are not trusted: records
    // are framed against the data and objects live in a bounded table.
    emf_layout::Header f{};
    ByteCursor(data).read(f);
    EmfHeader h;
    h.headerBytes = f.size;
    h.bounds = widened(f.bounds);
    h.frame = widened(f.frame);
    h.deviceWidth = f.device.cx;
    h.deviceHeight = f.device.cy;
    h.deviceWidthMm = f.millimeters.cx;
    h.deviceHeightMm = f.millimeters.cy;
    if (h.headerBytes < kHeaderBytes)
        throw Failure(kInvalid);
    if (h.headerBytes > data.size())
        throw Failure(kTruncated);
    return h;
}

// The reference device's pixels per millimetre; 96 dpi when the header's
// sizes cannot give it.
QSizeF devicePixelsPerMm(const EmfHeader &h)
{
    const double fallback = kScreenDpi / 25.4;
    const double x = h.deviceWidth > 0 && h.deviceWidthMm > 0 ? double(h.deviceWidth) / h.deviceWidthMm : fallback;
    const double y = h.deviceHeight > 0 && h.deviceHeightMm > 0 ? double(h.deviceHeight) / h.deviceHeightMm : fallback;
    return QSizeF(x, y);
}

int frameSide(std::int64_t hundredthsMm)
{
    return int(std::llround(double(std::abs(hundredthsMm)) * kScreenDpi / kHundredthsMmPerInch));
}

} // namespace

std::unique_ptr<Picture> readEmfPicture(const ReaderInput &input)
{
    const std::span<const std::uint8_t> data = input.bytes;
    const EmfHeader header = readHeader(data);

    MetafileScript script;
    KeptFileBytes kept = input.keep();
    script.file = std::move(kept.file);
    script.bytes = kept.bytes;
    script.firstRecord = header.headerBytes;
    script.format = MetafileFormat::Emf;
    script.devicePixelsPerMm = devicePixelsPerMm(header);

    // The frame (hundredths of a millimetre) gives the size at 96 dpi and,
    // in the reference device's pixels, the part of the drawing shown. A
    // frame without area falls back to the bounds, in pixels.
    const RectL &f = header.frame;
    int width = 0;
    int height = 0;
    if (f.right != f.left && f.bottom != f.top) {
        width = frameSide(f.right - f.left);
        height = frameSide(f.bottom - f.top);
        const QSizeF ppm = script.devicePixelsPerMm;
        const double left = f.left / 100.0 * ppm.width();
        const double top = f.top / 100.0 * ppm.height();
        const double right = f.right / 100.0 * ppm.width();
        const double bottom = f.bottom / 100.0 * ppm.height();
        script.deviceToPicture = QTransform::fromTranslate(-left, -top) *
                                 QTransform::fromScale(width / (right - left), height / (bottom - top));
    } else {
        const RectL &b = header.bounds;
        width = b.right >= b.left ? int(std::min<std::int64_t>(b.right - b.left + 1, kMaxBitmapPixels + 1)) : 0;
        height = b.bottom >= b.top ? int(std::min<std::int64_t>(b.bottom - b.top + 1, kMaxBitmapPixels + 1)) : 0;
        script.deviceToPicture = QTransform::fromTranslate(double(-b.left), double(-b.top));
    }
    checkPictureSize(std::max(width, 1), std::max(height, 1));
    return std::make_unique<MetafilePicture>(PictureKind::EnhancedMetafile, width, height, std::move(script),
                                             playMetafile);
}
