#pragma once

#include "core/capture_mode.h"
#include "core/tool_state.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <optional>

class ImageView;
class Picture;
class QScrollArea;

// Correcting a completed capture on the source view: a press within
// kGrabDistance screen pixels of a corner (or of its marker) and a drag moves
// that corner, keeping the mode's shape (moveCorner); the arrow keys move the
// last moved or placed corner by one picture pixel, ten with Shift, while the
// source box has the focus. Markers and outline are redrawn with the inverting
// pen: the old ones drawn again (which restores the pixels), then the new.
// Editing stops when a capture starts, and whenever the view's picture is no
// longer the one the capture drew on (a load, a new capture).
class CornerEditor final : public QObject {
    Q_OBJECT
public:
    CornerEditor(ToolState &state, ImageView &view, QScrollArea &box, QObject *parent);

    // The capture in `mode` completed on the view's current picture, with
    // markers where the presses were (none for the corners a rule gave).
    using Markers = std::array<std::optional<CornerPoint>, 4>;
    void begin(CaptureMode mode, const Markers &markers, int lastPlaced);
    void end();
    bool editing() const;

    // Moves corner `index` to `to` as a drag does.
    void moveTo(int index, CornerPoint to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int cornerNear(QPoint viewPos) const;
    void drawMarks();

    ToolState &state_;
    ImageView &view_;
    QScrollArea &box_;
    const Picture *picture_ = nullptr; // the picture the capture drew on
    bool active_ = false;
    CaptureMode mode_ = CaptureMode::FreeQuadMode;
    Markers markers_{};
    int last_ = -1;     // the corner the arrows move
    int dragging_ = -1; // the corner a drag moves
};

// How near (in screen pixels, at any zoom) a press must be to a corner or its
// marker to take hold of it.
inline constexpr int kGrabDistance = 6;
// Picture pixels an arrow key moves a corner; with Shift.
inline constexpr int kNudgeStep = 1;
inline constexpr int kNudgeStepShift = 10;
