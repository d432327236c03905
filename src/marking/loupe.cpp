#include "marking/loupe.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

Loupe::Loupe()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Loupe"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kLoupeSpan * kLoupeScale + 2, kLoupeSpan * kLoupeScale + 2);
}

void Loupe::showAt(const QImage &picture, QPoint pixel, QPoint pointer)
{
    // Only the pixels shown are copied: holding the picture itself would make
    // the next drawing on it copy the whole picture.
    pixel_ = pixel;
    patch_ = picture.copy(pixel.x() - kLoupeSpan / 2, pixel.y() - kLoupeSpan / 2, kLoupeSpan, kLoupeSpan);
    // Below right of the pointer, or on the other side where the screen ends.
    QPoint at = pointer + QPoint(kLoupeOffset, kLoupeOffset);
    if (const QScreen *screen = QGuiApplication::screenAt(pointer)) {
        const QRect room = screen->availableGeometry();
        if (at.x() + width() > room.right())
            at.setX(pointer.x() - kLoupeOffset - width());
        if (at.y() + height() > room.bottom())
            at.setY(pointer.y() - kLoupeOffset - height());
    }
    if (pos() != at)
        move(at);
    if (!isVisible())
        show();
    update();
}

void Loupe::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QRect inside(1, 1, kLoupeSpan * kLoupeScale, kLoupeSpan * kLoupeScale);
    // Outside the picture the copy is black.
    if (!patch_.isNull())
        painter.drawImage(inside, patch_);
    // The pixel a press takes, in black and white so it shows on any colour,
    // and the cross-hair through it.
    const QRect middle(inside.topLeft() + QPoint(kLoupeSpan / 2, kLoupeSpan / 2) * kLoupeScale,
                       QSize(kLoupeScale, kLoupeScale));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(inside.left(), middle.center().y(), middle.left() - 2, middle.center().y());
    painter.drawLine(middle.right() + 2, middle.center().y(), inside.right(), middle.center().y());
    painter.drawLine(middle.center().x(), inside.top(), middle.center().x(), middle.top() - 2);
    painter.drawLine(middle.center().x(), middle.bottom() + 2, middle.center().x(), inside.bottom());
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(middle.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(middle.adjusted(-2, -2, 1, 1));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
