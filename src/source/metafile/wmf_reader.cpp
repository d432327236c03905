// Windows metafiles ([MS-WMF]): an optional placeable header, the 18-byte
// META_HEADER, then records up to META_EOF.
#include "source/metafile/wmf_reader.h"

#include "core/bitmap.h"
#include "core/failure.h"
#include "core/message_text.h"
#include "source/byte_cursor.h"
#include "source/file_bytes.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_player.h"
#include "source/metafile/metafile_wmf_layouts.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr const char *kInvalid = kMetafileNotValid;
constexpr const char *kTruncated = kStreamReadError;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderBytes = 22;
constexpr std::size_t kMetaHeaderBytes = 18;
constexpr std::uint16_t kMetaHeaderWords = 9;
constexpr std::size_t kRecordHeaderBytes = 6; // size in words (32 bits), function (16 bits)

constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;

constexpr double kScreenDpi = 96.0;

// [MS-WMF] 2.3.2.3 META_PLACEABLE
struct PlaceableFields {
    std::uint8_t key[4]; // as bytes, so that the struct has no padding
    std::uint16_t handle;
    std::int16_t left, top, right, bottom;
    std::uint16_t unitsPerInch;
    std::uint8_t reserved[4];
    std::uint16_t checksum;
};
static_assert(sizeof(PlaceableFields) == kPlaceableHeaderBytes);

struct PlaceableHeader {
    int left, top, right, bottom;
    int unitsPerInch;
};

PlaceableHeader readPlaceableHeader(std::span<const std::uint8_t> data)
{
    if (data.size() < kPlaceableHeaderBytes)
        throw Failure(kTruncated);
    PlaceableFields f{};
    ByteCursor(data).read(f);
    PlaceableHeader h{f.left, f.top, f.right, f.bottom, f.unitsPerInch};
    // The checksum is not checked: writers get it wrong often enough.
    if (h.unitsPerInch == 0)
        throw Failure(kInvalid);
    return h;
}

// Whatever of the header is there is checked first: a file that is no
// metafile says so even when it is short.
void checkMetaHeader(std::span<const std::uint8_t> data)
{
    ByteCursor c(data);
    const std::uint16_t type = c.u16(); // 1 memory, 2 disk
    if (c.ok() && type != 1 && type != 2)
        throw Failure(kInvalid);
    const std::uint16_t headerWords = c.u16();
    if (c.ok() && headerWords != kMetaHeaderWords)
        throw Failure(kInvalid);
    const std::uint16_t version = c.u16();
    if (c.ok() && version != 0x0100 && version != 0x0300)
        throw Failure(kInvalid);
    // The file size, object count and largest record that follow are not
    // trusted: records are framed against the data itself.
    if (data.size() < kMetaHeaderBytes)
        throw Failure(kTruncated);
}

int scaledSide(int units, int unitsPerInch)
{
    return int(std::lround(std::abs(double(units)) * kScreenDpi / unitsPerInch));
}

// A file without a placeable header has no size of its own. The window its
// records set up (the origin last set before the first window extent, and
// that extent) is taken in 96-dpi pixels; nothing when no record sets one.
std::optional<QRectF> recordedWindow(const MetafileScript &script)
{
    QPointF origin;
    MetafileRecords records = script.records();
    while (const auto record = records.next()) {
        if (record->type != kMetaSetWindowOrg && record->type != kMetaSetWindowExt)
            continue;
        wmf_layout::PointYX p{};
        if (!ByteCursor(record->bytes.subspan(kRecordHeaderBytes)).read(p))
            continue;
        const double x = p.x, y = p.y;
        if (record->type == kMetaSetWindowOrg)
            origin = QPointF(x, y);
        else if (x != 0 && y != 0)
            return QRectF(origin, QSizeF(x, y));
    }
    return std::nullopt;
}

MetafileMapping windowToPicture(QRectF window, int width, int height)
{
    MetafileMapping mapping;
    mapping.mode = gdi::kMmAnisotropic;
    mapping.windowOrg = window.topLeft();
    mapping.windowExt = window.size();
    mapping.viewportExt = QSizeF(std::max(width, 1), std::max(height, 1));
    return mapping;
}

} // namespace

std::unique_ptr<Picture> readWmfPicture(const ReaderInput &input)
{
    const std::span<const std::uint8_t> data = input.bytes;
    const bool placeable = data.size() >= 4 && loadLe32(data.data()) == kPlaceableKey;
    std::optional<PlaceableHeader> header;
    if (placeable)
        header = readPlaceableHeader(data);
    const std::size_t metaStart = placeable ? kPlaceableHeaderBytes : 0;
    checkMetaHeader(data.subspan(metaStart));

    MetafileScript script;
    KeptFileBytes kept = input.keep();
    script.file = std::move(kept.file);
    script.bytes = kept.bytes;
    script.firstRecord = metaStart + kMetaHeaderBytes;
    script.format = MetafileFormat::Wmf;
    script.devicePixelsPerMm = QSizeF(kScreenDpi / 25.4, kScreenDpi / 25.4);

    int width = 0;
    int height = 0;
    if (header) {
        // The bounding box in its own units per inch gives the size at 96 dpi
        // and is the window the picture shows.
        width = scaledSide(header->right - header->left, header->unitsPerInch);
        height = scaledSide(header->bottom - header->top, header->unitsPerInch);
        const QRectF box(QPointF(header->left, header->top), QPointF(header->right, header->bottom));
        if (box.width() != 0 && box.height() != 0)
            script.initialMapping = windowToPicture(box, width, height);
    } else if (const auto window = recordedWindow(script)) {
        width = int(std::abs(window->width()));
        height = int(std::abs(window->height()));
        script.initialMapping = windowToPicture(*window, width, height);
    } else {
        // No size anywhere: the bounds of what the records draw in pixels.
        const QRectF drawn = metafileDrawnBounds(script, playMetafile);
        if (!drawn.isEmpty()) {
            const double x0 = std::floor(drawn.left());
            const double y0 = std::floor(drawn.top());
            width = int(std::ceil(drawn.right()) - x0);
            height = int(std::ceil(drawn.bottom()) - y0);
            script.deviceToPicture = QTransform::fromTranslate(-x0, -y0);
        }
    }
    checkPictureSize(std::max(width, 1), std::max(height, 1));
    return std::make_unique<MetafilePicture>(PictureKind::Metafile, width, height, std::move(script), playMetafile);
}
