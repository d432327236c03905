// EMF records that carry bitmaps, gradients and regions; offsets inside a
// record count from the record's start.
#include "source/metafile/metafile_emf_blits.h"

#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_dib.h"
#include "source/metafile/metafile_emf_layouts.h"
#include "source/metafile/metafile_emf_types.h"
#include "source/metafile/metafile_gdi.h"
#include "source/metafile/metafile_record_readers.h"

#include <vector>

using namespace metafile_fields;

namespace {

constexpr std::size_t kRecordHeaderBytes = 8;

// RGNDATA: a header with the rectangle count, then the rectangles in device
// units.
std::optional<QRegion> readRegionData(std::span<const std::uint8_t> data)
{
    ByteCursor c(data);
    emf_layout::RegionDataHeader header{};
    if (!c.read(header) || header.size < sizeof header || header.size > data.size())
        return std::nullopt;
    c = ByteCursor(data.subspan(header.size));
    if (header.count > c.remaining() / sizeof(emf_layout::RectL))
        return std::nullopt;
    std::vector<QRect> rects;
    for (std::uint32_t i = 0; i < header.count && rects.size() < std::size_t(kMaxClipRects); ++i) {
        emf_layout::RectL r{};
        c.read(r);
        const std::int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
        const auto limit = std::int64_t(kMaxDeviceCoordinate);
        if (right <= left || bottom <= top || left < -limit || top < -limit || right > limit || bottom > limit)
            continue;
        rects.emplace_back(int(left), int(top), int(right - left), int(bottom - top));
    }
    return regionFromRects(rects);
}

const MetafileBrush *brush(RecordPlay &r, std::uint32_t index)
{
    const MetafileObject *o = r.device.objects().find(index);
    return o ? std::get_if<MetafileBrush>(o) : nullptr;
}

// The BLENDFUNCTION of AlphaBlend: operation, flags, constant alpha, format
// (AC_SRC_ALPHA: the source has premultiplied alpha).
void alphaBlend(RecordPlay &r, QRectF dest, QRectF source, std::uint32_t blend, std::span<const std::uint8_t> info,
                std::span<const std::uint8_t> bits)
{
    const double constantAlpha = ((blend >> 16) & 0xFF) / 255.0;
    const bool sourceAlpha = ((blend >> 24) & 0x01) != 0;
    QImage image = decodeMetafileDib(info, bits, r.device.dibPixelBudget(), sourceAlpha).image;
    if (image.isNull())
        return;
    if (sourceAlpha) {
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        // Keep every channel at most its alpha, as premultiplied data must be.
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = qAlpha(row[x]);
                row[x] = qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a), std::min(qBlue(row[x]), a), a);
            }
        }
    }
    r.device.blit(dest, image, source, gdi::kRopSrcCopy, constantAlpha);
}

// TransparentBlt: the operation field holds the colour that stays transparent.
void transparentBlt(RecordPlay &r, QRectF dest, QRectF source, std::uint32_t colour, QImage image)
{
    const QRgb key = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                row[x] = 0;
    }
    r.device.blit(dest, image, source, gdi::kRopSrcCopy);
}

} // namespace

void playEmfBitBlt(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    emf_layout::BitBlt f{};
    c.read(f);
    emf_layout::SourceExtent extent{f.cxDest, f.cyDest};
    if (r.type != emr::kBitBlt)
        c.read(extent);
    if (!c.ok())
        return;
    const QRectF dest(f.xDest, f.yDest, f.cxDest, f.cyDest);
    const QRectF source(f.xSrc, f.ySrc, extent.cxSrc, extent.cySrc);
    if (f.cbBmiSrc == 0) {
        if (r.type == emr::kBitBlt || r.type == emr::kStretchBlt)
            r.device.blit(dest, QImage(), source, ropIndex(f.rop));
        return;
    }
    if (f.usageSrc == gdi::kDibPalColors)
        return; // palette indices need the logical palette
    const auto info = byteSlice(r.bytes, f.offBmiSrc, f.cbBmiSrc);
    const auto bits = byteSlice(r.bytes, f.offBitsSrc, f.cbBitsSrc);
    if (!info || !bits)
        return;
    if (r.type == emr::kAlphaBlend) {
        alphaBlend(r, dest, source, f.rop, *info, *bits);
        return;
    }
    QImage image = decodeMetafileDib(*info, *bits, r.device.dibPixelBudget()).image;
    if (image.isNull())
        return;
    if (r.type == emr::kTransparentBlt)
        transparentBlt(r, dest, source, f.rop, std::move(image));
    else
        r.device.blit(dest, image, source, ropIndex(f.rop));
}

void playEmfDibBits(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    emf_layout::DibBits f{};
    c.read(f);
    emf_layout::StretchDibBitsTail tail{kRopSrcCopyCode, f.cxSrc, f.cySrc};
    if (r.type == emr::kStretchDiBits) {
        c.read(tail);
    } else {
        emf_layout::SetDibBitsTail scans{};
        c.read(scans);
    }
    if (!c.ok())
        return;
    const QRectF dest(f.xDest, f.yDest, tail.cxDest, tail.cyDest);
    if (f.cbBmiSrc == 0 || f.cbBitsSrc == 0) {
        r.device.blit(dest, QImage(), QRectF(), ropIndex(tail.rop));
        return;
    }
    if (f.usageSrc == gdi::kDibPalColors)
        return;
    const auto info = byteSlice(r.bytes, f.offBmiSrc, f.cbBmiSrc);
    const auto bits = byteSlice(r.bytes, f.offBitsSrc, f.cbBitsSrc);
    if (!info || !bits)
        return;
    const MetafileDib dib = decodeMetafileDib(*info, *bits, r.device.dibPixelBudget());
    if (dib.image.isNull())
        return;
    r.device.blit(dest, dib.image, dibBitsSourceRect(dib, f.xSrc, f.ySrc, f.cxSrc, f.cySrc), ropIndex(tail.rop));
}

MetafileBrush readEmfPatternBrush(RecordPlay &r)
{
    emf_layout::PatternBrush f{};
    MetafileBrush brush;
    brush.colour = Qt::black;
    if (!r.fields.read(f) || f.usage == gdi::kDibPalColors)
        return brush;
    const auto info = byteSlice(r.bytes, f.offBmi, f.cbBmi);
    const auto bits = byteSlice(r.bytes, f.offBits, f.cbBits);
    if (!info || !bits)
        return brush;
    brush.pattern = decodeMetafileDib(*info, *bits, r.device.dibPixelBudget()).image;
    if (!brush.pattern.isNull())
        brush.style = gdi::kBsDibPatternPt;
    return brush;
}

// The vertices name colours at points; the objects name vertices by index:
// two for a rectangle, three for a triangle.
void playEmfGradientFill(RecordPlay &r)
{
    // Mode 0 shades rectangles left to right, 1 top to bottom.
    constexpr std::uint32_t kRectV = 1;
    constexpr std::uint32_t kTriangle = 2;
    ByteCursor &c = r.fields;
    emf_layout::GradientFill f{};
    const std::size_t indices = c.read(f) && f.mode == kTriangle ? 3 : 2;
    if (!c.ok() || f.mode > kTriangle || f.vertices > c.remaining() / sizeof(emf_layout::TriVertex))
        return;
    struct Vertex {
        QPointF at;
        QColor colour;
    };
    std::vector<Vertex> vertices(f.vertices);
    for (Vertex &v : vertices) {
        emf_layout::TriVertex t{};
        c.read(t);
        v.at = QPointF(t.x, t.y);
        v.colour = QColor(t.red >> 8, t.green >> 8, t.blue >> 8);
    }
    if (f.objects > c.remaining() / (4 * indices))
        return;
    for (std::uint32_t i = 0; i < f.objects; ++i) {
        emf_layout::GradientTriangle corners{};
        if (indices == 3) {
            c.read(corners);
        } else {
            emf_layout::GradientRectangle box{};
            c.read(box);
            corners = {box.upperLeft, box.lowerRight, 0};
        }
        const std::uint32_t corner[3] = {corners.vertex1, corners.vertex2, corners.vertex3};
        if (corner[0] >= f.vertices || corner[1] >= f.vertices || (indices == 3 && corner[2] >= f.vertices))
            continue;
        const Vertex &a = vertices[corner[0]];
        const Vertex &b = vertices[corner[1]];
        if (f.mode == kTriangle) {
            const Vertex &d = vertices[corner[2]];
            const QColor mean((a.colour.red() + b.colour.red() + d.colour.red()) / 3,
                              (a.colour.green() + b.colour.green() + d.colour.green()) / 3,
                              (a.colour.blue() + b.colour.blue() + d.colour.blue()) / 3);
            r.device.gradientTriangle(QPolygonF({a.at, b.at, d.at}), mean);
        } else {
            r.device.gradientRect(QRectF(a.at, b.at), a.colour, b.colour, f.mode == kRectV);
        }
    }
}

namespace {

// EXTSELECTCLIPRGN: the data's size and the combination mode, then the data.
void extSelectClipRegion(RecordPlay &r)
{
    ByteCursor &c = r.fields;
    emf_layout::ExtSelectClipRgn f{};
    if (!c.read(f))
        return;
    // RGN_COPY without data goes back to no clipping.
    if (f.rgnDataSize == 0) {
        if (f.mode == gdi::kRgnCopy)
            r.device.resetClip();
        return;
    }
    const auto data = byteSlice(r.bytes, c.position() + kRecordHeaderBytes, f.rgnDataSize);
    if (!data)
        return;
    if (const auto region = readRegionData(*data))
        r.device.selectClipRegion(*region, int(f.mode));
}

} // namespace

// The bounds, the data's size, the brush (FILLRGN, FRAMERGN) and the frame's
// stroke (FRAMERGN), then the data.
void playEmfRegion(RecordPlay &r)
{
    if (r.type == emr::kExtSelectClipRgn) {
        extSelectClipRegion(r);
        return;
    }
    ByteCursor &c = r.fields;
    // The fields of FRAMERGN; the others have the first of them.
    emf_layout::FrameRgn f{};
    bool read;
    if (r.type == emr::kFrameRgn) {
        read = c.read(f);
    } else if (r.type == emr::kFillRgn) {
        emf_layout::FillRgn fill{};
        read = c.read(fill);
        f.rgnDataSize = fill.rgnDataSize;
        f.brush = fill.brush;
    } else {
        emf_layout::PaintRgn paint{};
        read = c.read(paint);
        f.rgnDataSize = paint.rgnDataSize;
    }
    if (!read)
        return;
    const std::uint32_t size = f.rgnDataSize;
    const std::uint32_t brushIndex = f.brush;
    const QSizeF stroke(f.width, f.height);
    const auto data = byteSlice(r.bytes, c.position() + kRecordHeaderBytes, size);
    if (!data)
        return;
    const auto region = readRegionData(*data);
    if (!region)
        return;
    switch (r.type) {
    case emr::kFillRgn:
        if (const MetafileBrush *b = brush(r, brushIndex))
            r.device.fillRegion(*region, *b, false);
        break;
    case emr::kFrameRgn:
        if (const MetafileBrush *b = brush(r, brushIndex))
            r.device.frameRegion(*region, *b, stroke, false);
        break;
    case emr::kPaintRgn: r.device.fillRegion(*region, r.device.state().brush, false); break;
    default: r.device.invertRegion(*region, false); break;
    }
}
