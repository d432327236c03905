/*
 * Lets the user correct the four corners once a capture is complete, by dragging or with the arrow
 * keys. An event filter on both the view and the scroll box turns presses, moves and keys into
 * calls of moveTo, which applies the mode's rule and swaps the inverted marks. The corners
 * themselves live in the shared ToolState; the markers, the held corner and the last corner are
 * kept here and count only after begin, while the view still holds the picture it had then.
 */
#include "marking/corner_editor.h"

#include "marking/view_marks.h"
#include "marking/image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <cstdlib>

CornerEditor::CornerEditor(ToolState &state, ImageView &view, QScrollArea &box, QObject *parent)
    : QObject(parent), state_(state), view_(view), box_(box)
{
    setObjectName(QStringLiteral("CornerEditor"));
    view_.installEventFilter(this);
    box_.installEventFilter(this);
}

void CornerEditor::begin(CaptureMode mode, const Markers &markers, int lastPlaced)
{
    active_ = true;
    picture_ = view_.picture();
    mode_ = mode;
    markers_ = markers;
    last_ = lastPlaced;
    dragging_ = -1;
}

void CornerEditor::end()
{
    active_ = false;
    dragging_ = -1;
    last_ = -1;
    picture_ = nullptr;
}

bool CornerEditor::editing() const
{
    // picture_ is only compared, never dereferenced, so setting another picture on the view ends
    // editing even without a call of end().
    return active_ && picture_ && view_.picture() == picture_;
}

void CornerEditor::drawMarks()
{
    for (const std::optional<CornerPoint> &marker : markers_)
        if (marker)
            DrawMarker(view_, marker->X, marker->Y);
    DrawOutline(view_, state_.Corners);
}

void CornerEditor::moveTo(int index, CornerPoint to)
{
    if (!editing() || index < 0 || index > 3)
        return;
    const Quad moved = moveCorner(mode_, state_.Corners, index, to);
    if (moved == state_.Corners)
        return;
    // Must run while markers_ and Corners still hold the old values, because inverting restores
    // only the pixels of the same shapes.
    drawMarks(); // drawn again, the old marks are gone
    // Compares with the old corners, so it has to come before Corners is assigned. A marker that
    // lies off its corner, as the third can in the vertical-sides mode, stays there until that
    // corner changes.
    for (int i = 0; i < 4; ++i)
        if (markers_[i] && moved[i] != state_.Corners[i])
            markers_[i] = moved[i];
    state_.Corners = moved;
    drawMarks();
    last_ = index;
}

int CornerEditor::cornerNear(QPoint viewPos) const
{
    int best = -1;
    // With the strict comparison below, a distance of 6 is taken and 7 is not. Distance is the
    // larger of the two axis offsets, so the reach is a square; on a tie the earlier candidate
    // wins.
    int bestDistance = kGrabDistance + 1;
    auto consider = [&](int index, CornerPoint p) {
        const QPoint at = view_.fromPicture(QPoint(p.X, p.Y));
        const int distance = std::max(std::abs(at.x() - viewPos.x()), std::abs(at.y() - viewPos.y()));
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    };
    for (int i = 0; i < 4; ++i) {
        consider(i, state_.Corners[i]);
        if (markers_[i])
            consider(i, *markers_[i]);
    }
    return best;
}

bool CornerEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The kind of event first: the view may be on its way out (its own part
    // destroyed) when the events of its end come.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    if (!editing())
        return false;
    if (watched == &view_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() != Qt::LeftButton)
                return false;
            dragging_ = cornerNear(press->position().toPoint());
            // A press away from the corners goes on to the view, and with dragging_ at -1 so do
            // the moves and the release after it.
            if (dragging_ < 0)
                return false;
            last_ = dragging_;
            box_.setFocus(Qt::MouseFocusReason); // for the arrow keys that may follow
            return true;
        }
        case QEvent::MouseMove: {
            if (dragging_ < 0)
                return false;
            const QPoint p = view_.toPicture(static_cast<QMouseEvent *>(event)->position().toPoint());
            moveTo(dragging_, {p.x(), p.y()});
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (dragging_ < 0)
                return false;
            dragging_ = -1;
            return true;
        default:
            return false;
        }
    }
    if (watched == &box_ && event->type() == QEvent::KeyPress && last_ >= 0) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrows on the numeric keypad carry this flag; without removing it they would be refused
        // below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
            return false;
        const int step = mods == Qt::ShiftModifier ? kNudgeStepShift : kNudgeStep;
        QPoint delta;
        switch (key->key()) {
        case Qt::Key_Left: delta = {-step, 0}; break;
        case Qt::Key_Right: delta = {step, 0}; break;
        case Qt::Key_Up: delta = {0, -step}; break;
        case Qt::Key_Down: delta = {0, step}; break;
        default: return false;
        }
        const CornerPoint c = state_.Corners[last_];
        moveTo(last_, {c.X + delta.x(), c.Y + delta.y()});
        // Consumed, so the scroll area does not scroll on the same arrow key.
        return true;
    }
    return false;
}
