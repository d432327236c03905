#pragma once

#include "marking/picture_pyramid.h"
#include "source/picture.h"

#include <QWidget>

#include <memory>

// An image control: holds at most one picture and shows it, either at its
// natural size from the top-left corner or, with stretch on, scaled to the
// control's own width and height, each axis on its own, by repeating or
// dropping whole pixels. Only the exposed part is mapped from the picture:
// no scaled copy of the whole picture is ever built.
//
// Shown at its natural size, the view can also be zoomed by powers of two,
// from 1/16 to 8 (zoom step -4 to 3; step 0 is 1:1 and the default): the
// widget takes the zoomed size, a magnified picture repeats whole pixels of
// the exposed part, a reduced one is shown from cached halved copies
// (PicturePyramid). The zoom is kept when the picture is replaced.
class ImageView : public QWidget {
public:
    explicit ImageView(const QString &name, QWidget *parent = nullptr);

    Picture *picture() const { return picture_.get(); }
    // Replaces the picture; an auto-sized view takes its width and height
    // when both are above 0.
    void setPicture(std::unique_ptr<Picture> picture);
    void clearPicture();

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on) { autoSize_ = on; }
    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    // Width and height are set each on its own, as the handlers do; a
    // negative value gives an empty view (nothing is drawn outside it).
    void setViewWidth(int width);
    void setViewHeight(int height);
    int viewWidth() const { return viewWidth_; }
    int viewHeight() const { return viewHeight_; }

    // The picture changed in place (a drawing on its surface): repaint the
    // given picture rectangle, or all of it.
    void pictureChanged(const QRect &pictureRect = QRect());

    int zoomStep() const { return zoomStep_; }
    void setZoomStep(int step); // clamped to kMinZoomStep..kMaxZoomStep
    double zoom() const;
    // The picture pixel under a point of the widget (rounded down), and the
    // widget point of a picture pixel's top-left corner. At step 0 both are
    // the identity, whatever the values.
    QPoint toPicture(QPoint widgetPos) const;
    QPoint fromPicture(QPoint picturePos) const;
    // Bytes held by the cached reduced copies.
    qsizetype cachedBytes() const { return pyramid_.bytes(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySize();
    const QImage &shownImage() const;
    void paintZoomed(QPainter &painter, const QRect &exposed);

    std::unique_ptr<Picture> picture_;
    // Display image of a picture without a surface, fetched at the first
    // paint: a JPEG is then decoded once, by the load's own drawing.
    mutable QImage shown_;
    mutable bool shownFetched_ = false;
    bool autoSize_ = false;
    bool stretch_ = false;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int zoomStep_ = 0;
    PicturePyramid pyramid_;
    bool pyramidBased_ = false; // pyramid_ follows the shown image
};

inline constexpr int kMinZoomStep = -4; // 1/16
inline constexpr int kMaxZoomStep = 3;  // 8
