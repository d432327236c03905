#pragma once

#include <QImage>
#include <QRect>

#include <vector>

// Halved copies of a picture for showing it reduced: level k is the picture
// at 1 / 2^k, each pixel the mean of the 2 x 2 pixels of the level above (of
// the pixels there are, at an odd right or bottom edge). Levels are made when
// first asked for and then kept; a change of part of the picture is carried
// down through the levels made so far, never by rescaling the whole picture.
// 32-bit pictures (RGB32, premultiplied ARGB) are halved as they are, any
// other format is converted to premultiplied ARGB first.
class PicturePyramid {
public:
    void setBase(const QImage *base); // nullptr: no picture; drops every level
    // The picture at 1 / 2^level (level >= 1); a null image without a picture.
    const QImage &level(int level);
    // The picture changed inside `baseRect`.
    void update(const QRect &baseRect);
    // Bytes the levels made so far hold.
    qsizetype bytes() const;

private:
    const QImage &levelAbove(int level) const;

    const QImage *base_ = nullptr;
    QImage converted_; // the base in a 32-bit format, when it was not one
    std::vector<QImage> levels_; // levels_[k - 1] is level k
};

// Writes into `target` (the half-size copy of `source`) the pixels of
// `targetRect`, each the mean of its 2 x 2 block of `source`.
void halveInto(const QImage &source, QImage &target, const QRect &targetRect);
