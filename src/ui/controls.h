#pragma once

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

// The plain controls of the windows with their fixed settings: flat speed
// buttons, outline frames, the bevel and labels.

// Flat, raised only while the mouse is over it, never takes the focus; the
// click fires on release over the button it was pressed on.
class SpeedButton : public QToolButton {
public:
    SpeedButton(const QString &name, QWidget *parent, QRect geometry, const QString &caption = {});
};

// A one-pixel outline in the drawing ink (black on a light palette) with a
// clear inside, beneath the controls it encloses.
class ShapeFrame : public QWidget {
public:
    ShapeFrame(const QString &name, QWidget *parent, QRect geometry);

protected:
    void paintEvent(QPaintEvent *) override;
};

// Draws only a raised line along its left edge.
class LeftBevel : public QWidget {
public:
    LeftBevel(const QString &name, QWidget *parent, QRect geometry);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A label that can be clicked (the zoom figure).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString &name, QWidget *parent, QRect geometry, const QString &caption);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

QLabel *makeLabel(const QString &name, QWidget *parent, QRect geometry, const QString &caption);

// A label sized to its text keeps its place and box: where the substitute
// face sets the caption wider, the face is condensed (down to
// kLabelStretchMin per cent) until the caption fits, so that it never reaches
// into its neighbour. The face's height and style stay.
inline constexpr int kLabelStretchMin = 75;
void fitLabelToText(QLabel *label);
