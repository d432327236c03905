#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

// A small magnifier beside the pointer: kLoupeSpan x kLoupeSpan picture
// pixels around one, each drawn kLoupeScale times its size, the middle one
// (the pixel a press would take) outlined. A frameless window that takes
// neither presses nor the focus, kept off the pointer's own spot.
class Loupe final : public QWidget {
public:
    Loupe();

    // Shows the pixels of `picture` around `pixel`, placed by `pointer`
    // (global coordinates).
    void showAt(const QImage &picture, QPoint pixel, QPoint pointer);
    QPoint pixel() const { return pixel_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage patch_; // the picture's pixels shown
    QPoint pixel_;
};

inline constexpr int kLoupeSpan = 15;  // picture pixels across
inline constexpr int kLoupeScale = 8;  // screen pixels per picture pixel
inline constexpr int kLoupeOffset = 24; // from the pointer to the loupe's nearest corner
