#pragma once

// Window-system input for the capture tests: events injected into a QWindow
// travel the platform path (QWindowSystemInterface), so the application-wide
// hook sees them as it sees real ones. The QWidget overloads of QTest would
// bypass it.

#include <QPoint>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace inputscript {

// A press and its release at `pos` after a move there, all delivered in one
// pass of the event loop, as a touchpad tap comes. QTest treats (0, 0) as
// "the window's centre", so the tests never use it.
inline void tap(QWindow *window, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseMove(window, pos);
    QTest::mousePress(window, button, {}, pos);
    QTest::mouseRelease(window, button, {}, pos);
}

// Mouse events with explicit timestamps, for double clicks spread over
// several passes; keeps QTest's own clock ahead of them.
inline void rawMouse(QWindow *window, QPoint pos, QEvent::Type type, Qt::MouseButtons buttons,
                     Qt::MouseButton button, int timestamp)
{
    qt_handleMouseEvent(window, pos, window->mapToGlobal(QPointF(pos)), buttons, button, type, {}, timestamp);
    QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, timestamp + 2 * QTest::mouseDoubleClickInterval);
}

// Runs one step per timer tick, so that each step lands in a pass of its own
// of whatever loop is running (a click wait, a modal box, exec()). When the
// steps are used up while the code under test still waits, it reports a
// failure and keeps calling `unblock` so that the test ends instead of hanging.
class Script {
public:
    using Step = std::function<void()>;

    Script(std::vector<Step> steps, Step unblock, int intervalMs = 10)
        : steps_(std::move(steps)), unblock_(std::move(unblock))
    {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    ~Script() { timer_.stop(); }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    void stop() { timer_.stop(); }
    int stepsRun() const { return next_; }
    bool allRun() const { return next_ == int(steps_.size()); }
    bool unblocked() const { return unblockCalls_ > 0; }

private:
    static constexpr int kIdleTicksBeforeUnblocking = 150;

    void tick()
    {
        if (next_ < int(steps_.size())) {
            steps_[next_++]();
            return;
        }
        if (++idleTicks_ < kIdleTicksBeforeUnblocking || !unblock_)
            return;
        if (unblockCalls_++ == 0)
            ADD_FAILURE() << "still waiting after the last of " << steps_.size() << " steps";
        unblock_();
    }

    std::vector<Step> steps_;
    Step unblock_;
    QTimer timer_;
    int next_ = 0;
    int idleTicks_ = 0;
    int unblockCalls_ = 0;
};

// An unblocking step: a press and its release on alternate calls, so that it
// ends a wait even one that would lose a press released in the same pass.
inline Script::Step pressThenRelease(QWindow *window, QPoint pos)
{
    auto down = std::make_shared<bool>(false);
    return [window, pos, down] {
        if (*down) {
            QTest::mouseRelease(window, Qt::LeftButton, {}, pos);
        } else {
            QTest::mouseMove(window, pos);
            QTest::mousePress(window, Qt::LeftButton, {}, pos);
        }
        *down = !*down;
    };
}

// The thumb of a scroll bar, in the bar's own coordinates.
inline QRect scrollThumb(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

} // namespace inputscript
