#include "marking/image_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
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

void ImageView::applySize()
{
    resize(std::max(viewWidth_, 0), std::max(viewHeight_, 0));
}

void ImageView::pictureChanged(const QRect &pictureRect)
{
    if (pictureRect.isNull() || stretch_)
        update();
    else
        update(pictureRect);
}

const QImage &ImageView::shownImage() const
{
    // A bitmap is shown straight from its own pixels, so drawing on it never
    // makes the bitmap detach from a shared copy.
    if (picture_ && picture_->surface())
        return picture_->surface()->image();
    if (picture_ && !shownFetched_) {
        shown_ = picture_->displayImage();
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
    const qint64 sx1 = std::min<qint64>(pw, (qint64(exposed.right()) + 1) * pw / vw + 1);
    const qint64 sy1 = std::min<qint64>(ph, (qint64(exposed.bottom()) + 1) * ph / vh + 1);
    const QRectF source(sx0, sy0, sx1 - sx0, sy1 - sy0);
    const QRectF target(double(sx0) * vw / pw, double(sy0) * vh / ph, double(sx1 - sx0) * vw / pw,
                        double(sy1 - sy0) * vh / ph);
    painter.setClipRect(exposed);
    painter.drawImage(target, shown, source);
}
