#include "ui/controls.h"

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
    painter.setPen(QPen(Qt::black, 1));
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
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(1, 0, 1, height() - 1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, 0, height() - 1);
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
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed > label->width()) {
        label->resize(needed, label->height());
        label->raise(); // its text stays readable where it now reaches a neighbour
    }
}
