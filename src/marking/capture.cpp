#include "marking/capture.h"

#include "core/failure.h"
#include "marking/click_wait.h"
#include "marking/corner_editor.h"
#include "marking/hint_texts.h"
#include "marking/image_view.h"
#include "marking/press_aim.h"
#include "marking/view_marks.h"
#include "shell/termination.h"
#include "shell/warning_box.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>

#include <cassert>
#include <optional>

void DisableModeButtons(const ModeButtons &buttons)
{
    for (QAbstractButton *button : buttons)
        button->setEnabled(false);
}

void EnableModeButtons(const ModeButtons &buttons)
{
    for (QAbstractButton *button : buttons)
        button->setEnabled(true);
}

bool &hintShown(ToolState &state, CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::FreeQuadMode:
        return state.FreeQuadHintShown;
    case CaptureMode::ParallelQuadMode:
        return state.ParallelQuadHintShown;
    case CaptureMode::RectMode:
        return state.RectHintShown;
    case CaptureMode::VerticalQuadMode:
        return state.VerticalQuadHintShown;
    }
    return state.FreeQuadHintShown;
}

std::unique_ptr<Picture> markablePicture(std::unique_ptr<Picture> picture)
{
    if (!picture || picture->surface())
        return picture;
    // Drawn as the load draws the source copy: the view's decoder settings,
    // the picture's size, the picture painted at (0, 0) onto white.
    applyJpegOptions(*picture);
    Bitmap bitmap;
    bitmap.setWidth(picture->width());
    bitmap.setHeight(picture->height());
    picture->drawOnto(bitmap);
    return std::make_unique<BitmapPicture>(std::move(bitmap));
}

namespace {

// The picture pixel under the pointer for a press the wait gave in view
// coordinates (MouseX, MouseY); at 1:1 the values themselves.
void pressToPicture(ToolState &state, const ImageView &view)
{
    const QPoint p = view.toPicture(QPoint(state.MouseX, state.MouseY));
    state.MouseX = p.x();
    state.MouseY = p.y();
}

} // namespace

void runCapture(CaptureMode mode, ToolState &state, const CaptureControls &c)
{
    assert(c.owner && c.sourceBox && c.sourceView && c.doIt && c.hook);
    // "Exit" or closing the main window during the capture ends the program
    // only after the capture's handler has returned.
    Termination::WaitScope capturing;

    if (c.editor)
        c.editor->end();
    DisableModeButtons(c.modeButtons);
    c.sourceView->setPicture(markablePicture(loadPicture(state.SourceFileName)));

    bool &shown = hintShown(state, mode);
    if (!shown)
        WarningBox::show(c.owner, hintText(mode));
    shown = true;

    // The inverting pen is set on the surface here, once, in every mode but
    // the free one, which sets it again before each marker: a view left
    // without a picture fails at this first touch of its surface.
    if (mode != CaptureMode::FreeQuadMode)
        drawingSurface(*c.sourceView);

    const Quad before = state.Corners;
    bool cancelled = false;
    QShortcut escape(QKeySequence(Qt::Key_Escape), c.owner);
    escape.setContext(Qt::WindowShortcut);
    QObject::connect(&escape, &QShortcut::activated, [&cancelled] { cancelled = true; });

    // The cross-hair and the loupe, for the waits only.
    std::optional<PressAim> aim(std::in_place, *c.sourceView, *c.sourceBox);
    CornerEditor::Markers markers{};
    int lastCorner = -1;
    for (int press = 0; press < pressCount(mode); ++press) {
        if (!WaitForClickUnless(state, *c.hook, *c.sourceBox, [&cancelled] { return cancelled; })) {
            aim.reset();
            state.Corners = before;
            c.sourceView->setPicture(markablePicture(loadPicture(state.SourceFileName)));
            EnableModeButtons(c.modeButtons);
            return;
        }
        pressToPicture(state, *c.sourceView);
        lastCorner = cornerForPress(mode, press);
        state.Corners[lastCorner] = {state.MouseX, state.MouseY};
        markers[lastCorner] = state.Corners[lastCorner];
        if (mode == CaptureMode::FreeQuadMode)
            drawingSurface(*c.sourceView);
        DrawMarker(*c.sourceView, state.MouseX, state.MouseY);
    }

    aim.reset();

    // In the vertical-sides mode the third marker stays at the pressed point
    // while the outline passes through (Corner 2 X, pressed Y).
    completeCorners(mode, state.Corners);
    DrawOutline(*c.sourceView, state.Corners);

    EnableModeButtons(c.modeButtons);
    c.doIt->setEnabled(true);
    if (c.editor)
        c.editor->begin(mode, markers, lastCorner);
}
