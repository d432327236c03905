/*
 * Shows a picture at 1:1, zoomed by powers of two or stretched to the view size, and converts
 * positions between widget and picture. The setters only store state, resize and ask for a
 * repaint; paintEvent then chooses the drawing path. Pixels come from shownImage, reduced zooms
 * going through a pyramid built on it. Both the fetched image and the pyramid last until the
 * picture is replaced or cleared, so code that draws on the picture calls pictureChanged to
 * refresh the pyramid and the screen.
 */
#include "marking/image_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>

ImageView::ImageView(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageView::setPicture(std::unique_ptr<Picture> picture)
{
    picture_ = std::move(picture);
    shown_ = QImage();
    shownFetched_ = false;
    pyramid_.setBase(nullptr);
    pyramidBased_ = false;
    // A null or empty picture leaves the view at its previous size.
    if (picture_ && autoSize_ && picture_->width() > 0 && picture_->height() > 0) {
        viewWidth_ = picture_->width();
        viewHeight_ = picture_->height();
        applySize();
    }
    update();
}

void ImageView::clearPicture()
{
    picture_.reset();
    shown_ = QImage();
    shownFetched_ = false;
    pyramid_.setBase(nullptr);
    pyramidBased_ = false;
    update();
}

void ImageView::setStretch(bool on)
{
    if (stretch_ != on) {
        stretch_ = on;
        update();
    }
}

void ImageView::setViewWidth(int width)
{
    viewWidth_ = width;
    applySize();
}

void ImageView::setViewHeight(int height)
{
    viewHeight_ = height;
    applySize();
}

namespace {

// x * 2^step, rounded down (floor division for a negative step).
std::int64_t scaled(std::int64_t x, int step)
{
    if (step >= 0)
        return x * (std::int64_t(1) << step);
    const std::int64_t d = std::int64_t(1) << -step;
    // Integer division truncates toward zero, so negative values are rounded away from it by hand:
    // -5 at step -2 gives -((5 + 3) / 4) = -2, where -5 / 4 would give -1.
    return x >= 0 ? x / d : -((-x + d - 1) / d);
}

// As scaled(), rounded up.
std::int64_t scaledUp(std::int64_t x, int step)
{
    // The ceiling is the negated floor of the negated value: 5 at step -2 gives 2. A step of 0 or
    // more is exact.
    return step >= 0 ? scaled(x, step) : -scaled(-x, step);
}

int clampToInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

void ImageView::applySize()
{
    // Rounded up so that a partly filled last column or row keeps its widget pixel: width 5 at
    // step -2 needs 2.
    resize(clampToInt(scaledUp(std::max(viewWidth_, 0), zoomStep_)),
           clampToInt(scaledUp(std::max(viewHeight_, 0), zoomStep_)));
}

double ImageView::zoom() const
{
    return std::ldexp(1.0, zoomStep_);
}

void ImageView::setZoomStep(int step)
{
    // Clamped before the comparison, so zooming further at a limit does nothing.
    step = std::clamp(step, kMinZoomStep, kMaxZoomStep);
    if (step == zoomStep_)
        return;
    zoomStep_ = step;
    applySize();
    update();
}

QPoint ImageView::toPicture(QPoint widgetPos) const
{
    if (zoomStep_ == 0)
        return widgetPos;
    // At step 2, widget columns 4 to 7 all give picture column 1; at step -2, widget column 3
    // gives 12, the first of the four it covers.
    return {clampToInt(scaled(widgetPos.x(), -zoomStep_)), clampToInt(scaled(widgetPos.y(), -zoomStep_))};
}

QPoint ImageView::fromPicture(QPoint picturePos) const
{
    if (zoomStep_ == 0)
        return picturePos;
    return {clampToInt(scaled(picturePos.x(), zoomStep_)), clampToInt(scaled(picturePos.y(), zoomStep_))};
}

void ImageView::pictureChanged(const QRect &pictureRect)
{
    // A pyramid not yet based needs no update, as it is based on the current pixels at the first
    // reduced paint.
    if (pyramidBased_)
        pyramid_.update(pictureRect.isNull() ? shownImage().rect() : pictureRect);
    if (pictureRect.isNull() || stretch_) {
        update();
    } else if (zoomStep_ == 0) {
        update(pictureRect);
    } else {
        const QPoint topLeft = fromPicture(pictureRect.topLeft());
        // The corner past the last pixel is mapped, then the area is widened for rounding. At step
        // -2, picture columns 5 to 9 give 1 to 2, widened to 0 to 3.
        const QPoint end = fromPicture(pictureRect.bottomRight() + QPoint(1, 1));
        update(QRect(topLeft, end).adjusted(-1, -1, 1, 1));
    }
}

const QImage &ImageView::shownImage() const
{
    // A bitmap is shown straight from its own pixels, so drawing on it never
    // makes the bitmap detach from a shared copy.
    if (picture_ && picture_->surface())
        return picture_->surface()->image();
    if (picture_ && !shownFetched_) {
        shown_ = picture_->displayImage();
        // Set even if the image came back null, so a picture without one is not asked again at
        // every paint.
        shownFetched_ = true;
    }
    return shown_;
}

void ImageView::paintEvent(QPaintEvent *event)
{
    const QImage &shown = shownImage();
    if (shown.isNull() || viewWidth_ <= 0 || viewHeight_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect exposed = event->rect() & rect();
    if (!stretch_ && zoomStep_ != 0) {
        paintZoomed(painter, exposed);
        return;
    }
    if (!stretch_) {
        const QRect part = exposed & shown.rect();
        if (!part.isEmpty())
            painter.drawImage(part.topLeft(), shown, part);
        return;
    }
    // Map the exposed part back to the picture's pixels: target column x
    // shows picture column floor(x * pictureWidth / viewWidth).
    const qint64 pw = shown.width(), ph = shown.height();
    const qint64 vw = viewWidth_, vh = viewHeight_;
    const qint64 sx0 = exposed.left() * pw / vw;
    const qint64 sy0 = exposed.top() * ph / vh;
    // The end is exclusive and one pixel generous, capped at the picture. With pw 100, vw 300 and
    // columns 30 to 59 exposed, the source runs from 10 to 21 and the target starts at 30, 33
    // wide.
    const qint64 sx1 = std::min<qint64>(pw, (qint64(exposed.right()) + 1) * pw / vw + 1);
    const qint64 sy1 = std::min<qint64>(ph, (qint64(exposed.bottom()) + 1) * ph / vh + 1);
    const QRectF source(sx0, sy0, sx1 - sx0, sy1 - sy0);
    const QRectF target(double(sx0) * vw / pw, double(sy0) * vh / ph, double(sx1 - sx0) * vw / pw,
                        double(sy1 - sy0) * vh / ph);
    // The target covers whole picture pixels, which keeps partial repaints aligned with each
    // other, so what exceeds the exposed part is cut off here.
    painter.setClipRect(exposed);
    painter.drawImage(target, shown, source);
}

void ImageView::paintZoomed(QPainter &painter, const QRect &exposed)
{
    const QImage &shown = shownImage();
    if (zoomStep_ < 0) {
        if (!pyramidBased_) {
            pyramid_.setBase(&shown);
            pyramidBased_ = true;
        }
        // One pixel of this level is one widget pixel, so the exposed rectangle serves as the
        // source rectangle unchanged.
        const QImage &reduced = pyramid_.level(-zoomStep_);
        const QRect part = exposed & reduced.rect();
        if (!part.isEmpty())
            painter.drawImage(part.topLeft(), reduced, part);
        return;
    }
    // Magnified: the picture pixels the exposed part shows, each drawn as a
    // square of 2^step pixels.
    const QPoint first = toPicture(exposed.topLeft());
    const QPoint last = toPicture(exposed.bottomRight());
    const QRect source = QRect(first, last) & shown.rect();
    if (source.isEmpty())
        return;
    // QRect corners are inclusive, hence one pixel on before mapping and one back after: at step
    // 1, source columns 3 to 4 fill widget columns 6 to 9.
    const QRect target(fromPicture(source.topLeft()), fromPicture(source.bottomRight() + QPoint(1, 1)) - QPoint(1, 1));
    painter.setClipRect(exposed);
    painter.drawImage(target, shown, source);
}
