#include "marking/marker_drawing.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Inverting keeps the pixel's fixed opaque alpha.
constexpr QRgb kInvertMask = 0x00ffffffu;

// Lines are clipped in double precision to the bitmap grown by this margin
// before QPainter sees them: its rasteriser misbehaves on coordinates far
// outside the device, and the margin keeps the cut ends (caps included) off
// the bitmap.
constexpr double kOutlineClipMargin = 4.0;

// Inverts the pixels of columns left..right-1 and rows top..bottom-1.
// 64-bit bounds: x - 2 and x + 2 may leave the 32-bit range.
QRect invertBlock(Bitmap &surface, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, surface.width());
    bottom = std::min<std::int64_t>(bottom, surface.height());
    if (left >= right || top >= bottom)
        return {};
    for (std::int64_t y = top; y < bottom; ++y) {
        QRgb *row = surface.scanLine(int(y));
        for (std::int64_t x = left; x < right; ++x)
            row[x] ^= kInvertMask;
    }
    return QRect(QPoint(int(left), int(top)), QPoint(int(right - 1), int(bottom - 1)));
}

// Liang-Barsky: shortens a-b to its part inside `box`; false when none is.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &box)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

} // namespace

QRect DrawMarker(Bitmap &surface, std::int32_t x, std::int32_t y)
{
    QRect changed;
    for (std::int64_t j = 0; j <= 2; ++j)
        changed |= invertBlock(surface, std::int64_t(x) - j, std::int64_t(y) - j, std::int64_t(x) + j,
                               std::int64_t(y) + j);
    return changed;
}

QRect DrawOutline(Bitmap &surface, const Quad &corners)
{
    if (surface.isEmpty())
        return {};
    const QRectF box = QRectF(0, 0, surface.width(), surface.height())
                           .adjusted(-kOutlineClipMargin, -kOutlineClipMargin, kOutlineClipMargin, kOutlineClipMargin);
    const QRect bounds(0, 0, surface.width(), surface.height());

    QPainter painter(&surface.image());
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Inverts whatever the pen colour; each drawLine() is one drawing step
    // that covers each of its pixels once.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::white, kOutlinePenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);

    QRect changed;
    for (int i = 0; i < 4; ++i) {
        const CornerPoint &from = corners[i];
        const CornerPoint &to = corners[(i + 1) % 4];
        if (from == to)
            continue; // a line of no length covers no pixel
        QPointF a(from.X, from.Y);
        QPointF b(to.X, to.Y);
        if (!clipSegment(a, b, box))
            continue;
        painter.drawLine(QLineF(a, b));
        const double reach = kOutlinePenWidth + 1.0;
        const QRectF covered = QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach);
        changed |= covered.toAlignedRect() & bounds;
    }
    return changed;
}
