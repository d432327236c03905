#pragma once

#include "core/tool_state.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>

class QAbstractScrollArea;

// The application-wide message hook. Installed on the application object, it
// sees every window-system input event of every window of the application
// before it is dispatched, in the main loop as in every wait, and notes in
// the tool state:
//   MouseX, MouseY  the position of the last mouse move, as unsigned 16-bit
//                   values in the client coordinates of the windowed control
//                   under the pointer;
//   ClickFlag       1 when the event just taken was a left-button press that
//                   counts, 0 after any other.
// It never filters: every event goes on to its normal dispatch. While a modal
// box or dialog is up it notes nothing: such a box runs its own event loop,
// and what happens in it is none of the hook's business.
class TrackMouse final : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application object; removed when destroyed.
    TrackMouse(ToolState &state, QObject *parent);
    ~TrackMouse() override;

    // The press that ends a click wait: the first left press taken since
    // forgetPress() while no handler runs nested inside the caller's (a press
    // in the picker of a nested load, or in any window while a nested handler
    // runs, belongs to that handler); the client position of the last mouse
    // move before it (as reported, without any scroll offsets); and the
    // scroll positions of `scrolled` at that press (0, 0 without one).
    void forgetPress(const QAbstractScrollArea *scrolled = nullptr);
    bool pressTaken() const { return pressTaken_; }
    std::uint16_t pressX() const { return pressX_; }
    std::uint16_t pressY() const { return pressY_; }
    QPoint pressScroll() const { return pressScroll_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToolState &state_;
    std::uint16_t moveX_ = 0;
    std::uint16_t moveY_ = 0;
    bool pressTaken_ = false;
    int waitLevel_ = 0; // handlers running when forgetPress() was called
    QPointer<const QAbstractScrollArea> scrolled_;
    std::uint16_t pressX_ = 0;
    std::uint16_t pressY_ = 0;
    QPoint pressScroll_;
};
