#include "marking/track_mouse.h"

#include "shell/termination.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

enum class Place {
    Client,    // a windowed control's client area
    ScrollBar, // windowed, but presses on it never count
    Frame,     // a scroll box's border or corner: no client area at all
};

struct PointerTarget {
    Place place;
    QPoint position; // in the client coordinates of the windowed control
};

// Controls that count as windows of their own (top-level windows, push
// buttons, combo and edit boxes, group boxes) and so report mouse positions
// in their own client coordinates. Labels, speed buttons, images, shapes and
// bevels are not: they report in their parent's.
bool isWindowedControl(const QWidget *w)
{
    if (w->isWindow())
        return true;
    if (qobject_cast<const QAbstractButton *>(w))
        return !qobject_cast<const QToolButton *>(w); // push buttons, check boxes
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QGroupBox *>(w);
}

bool isScrollAreaViewport(const QWidget *w)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
    return area && area->viewport() == w;
}

// The windowed control under a point of a top-level window, and the point in
// its client coordinates. A scroll area's client area is its viewport; its
// border and the corner between its scroll bars are frame.
PointerTarget pointerTarget(QWindow *window, QPointF windowPos)
{
    const QPoint pos(int(std::floor(windowPos.x())), int(std::floor(windowPos.y())));
    QWidget *top = window->handle() ? QWidget::find(window->winId()) : nullptr;
    if (!top)
        return {Place::Client, pos};
    QWidget *under = top->childAt(pos);
    for (QWidget *w = under ? under : top; w; w = w->parentWidget()) {
        if (qobject_cast<QScrollBar *>(w))
            return {Place::ScrollBar, w->mapFrom(top, pos)};
        if (isWindowedControl(w) || isScrollAreaViewport(w))
            return {Place::Client, w == top ? pos : w->mapFrom(top, pos)};
        if (qobject_cast<QAbstractScrollArea *>(w))
            return {Place::Frame, pos};
    }
    return {Place::Client, pos};
}

} // namespace

TrackMouse::TrackMouse(ToolState &state, QObject *parent) : QObject(parent), state_(state)
{
    setObjectName(QStringLiteral("TrackMouse"));
    QCoreApplication::instance()->installEventFilter(this);
}

TrackMouse::~TrackMouse()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void TrackMouse::forgetPress(const QAbstractScrollArea *scrolled)
{
    pressTaken_ = false;
    waitLevel_ = Termination::handlerDepth();
    scrolled_ = scrolled;
}

bool TrackMouse::eventFilter(QObject *watched, QEvent *event)
{
    // A window-system event reaches the application's filters first for its
    // top-level QWindow, then again for the widgets it is delivered to: the
    // window's copy is the message. Events the toolkit makes up itself (layout,
    // polish, update requests, timers) are not spontaneous. A shortcut
    // override is the toolkit's own first look at a key press that follows.
    if (!watched->isWindowType() || !event->spontaneous() || event->type() == QEvent::ShortcutOverride)
        return false;
    // A modal box (an error or warning box, the save dialog) takes its events
    // in its own loop; neither its presses nor its moves are the hook's.
    if (QGuiApplication::modalWindow())
        return false;

    std::uint16_t clickFlag = 0;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        const PointerTarget target = pointerTarget(static_cast<QWindow *>(watched), move->position());
        if (target.place != Place::Frame) {
            // Client positions travel as 16-bit words: left of or above the
            // origin they wrap to 65536 minus the distance.
            moveX_ = std::uint16_t(target.position.x());
            moveY_ = std::uint16_t(target.position.y());
            state_.MouseX = moveX_;
            state_.MouseY = moveY_;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // The second press of a double click comes flagged and is followed by
        // the double-click event: together they are the double-click message.
        if (press->button() != Qt::LeftButton || press->flags().testFlag(Qt::MouseEventCreatedDoubleClick))
            break;
        if (pointerTarget(static_cast<QWindow *>(watched), press->position()).place != Place::Client)
            break;
        clickFlag = 1;
        // A handler running nested inside the waiting one (a load whose picker
        // is up) takes its presses for itself; they end no outer wait.
        if (!pressTaken_ && Termination::handlerDepth() <= waitLevel_) {
            pressTaken_ = true;
            pressX_ = moveX_;
            pressY_ = moveY_;
            pressScroll_ = scrolled_ ? QPoint(scrolled_->horizontalScrollBar()->value(),
                                              scrolled_->verticalScrollBar()->value())
                                     : QPoint();
        }
        break;
    }
    default:
        break;
    }
    state_.ClickFlag = clickFlag;
    return false;
}
