// Zooming the source view: Ctrl + wheel over it, Ctrl + "+" / "-" and
// Ctrl + 0, from 1/16 to 8 about the pointer (or the view's middle when the
// pointer is elsewhere).
#include "ui/main_window.h"

#include "marking/image_view.h"

#include <QCursor>
#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include <cmath>

namespace {

// Ctrl + wheel over the source box's client area zooms instead of scrolling.
class WheelZoom final : public QObject {
public:
    WheelZoom(TForm1 &window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        const int delta = wheel->angleDelta().y();
        if (delta != 0)
            window_.zoomSource(window_.I1->zoomStep() + (delta > 0 ? 1 : -1), wheel->position().toPoint());
        return true;
    }

private:
    TForm1 &window_;
};

} // namespace

void TForm1::createSourceZoom()
{
    ScrollBox1->viewport()->installEventFilter(new WheelZoom(*this));
    const auto atPointer = [this] {
        const QPoint p = ScrollBox1->viewport()->mapFromGlobal(QCursor::pos());
        return ScrollBox1->viewport()->rect().contains(p) ? p : ScrollBox1->viewport()->rect().center();
    };
    const auto key = [this](const QKeySequence &sequence, auto action) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [=, this] { zoomSource(I1->zoomStep() + 1, atPointer()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [=, this] { zoomSource(I1->zoomStep() + 1, atPointer()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [=, this] { zoomSource(I1->zoomStep() - 1, atPointer()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [=, this] { zoomSource(0, atPointer()); });
}

void TForm1::zoomSource(int step, QPoint anchor)
{
    const int from = I1->zoomStep();
    I1->setZoomStep(step);
    const int to = I1->zoomStep();
    if (to == from)
        return;
    // The picture point under the anchor stays under it.
    QScrollBar *h = ScrollBox1->horizontalScrollBar();
    QScrollBar *v = ScrollBox1->verticalScrollBar();
    const double factor = std::ldexp(1.0, to - from);
    const QPoint origin = I1->pos(); // the view's top-left in the box's client area, before the zoom's layout
    const double x = (anchor.x() - origin.x()) * factor, y = (anchor.y() - origin.y()) * factor;
    h->setValue(int(std::lround(x - anchor.x())));
    v->setValue(int(std::lround(y - anchor.y())));
}
