#include "ui/controls.h"

#include "ui/drawing_ink.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

SpeedButton::SpeedButton(const QString &name, QWidget *parent, QRect geometry, const QString &caption)
    : QToolButton(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setText(caption);
}

ShapeFrame::ShapeFrame(const QString &name, QWidget *parent, QRect geometry) : QWidget(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(drawingInk(palette()).ink, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

LeftBevel::LeftBevel(const QString &name, QWidget *parent, QRect geometry) : QWidget(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LeftBevel::paintEvent(QPaintEvent *)
{
    // Raised, as the toolkit draws a raised edge: light, then shadow.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(1, 0, 1, height() - 1);
}

ClickLabel::ClickLabel(const QString &name, QWidget *parent, QRect geometry, const QString &caption)
    : QLabel(caption, parent)
{
    setObjectName(name);
    setGeometry(geometry);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

QLabel *makeLabel(const QString &name, QWidget *parent, QRect geometry, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void fitLabelToText(QLabel *label)
{
    QFont font = label->font();
    auto fits = [&] { return QFontMetrics(font).horizontalAdvance(label->text()) <= label->width(); };
    for (int stretch = 99; !fits() && stretch >= kLabelStretchMin; --stretch)
        font.setStretch(stretch);
    label->setFont(font);
}
