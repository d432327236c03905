#pragma once

#include "core/bitmap.h"
#include "core/capture_mode.h"
#include "core/tool_state.h"

#include <array>
#include <cstdint>
#include <memory>

class CornerEditor;
class ImageView;
class Picture;
class QAbstractButton;
class QScrollArea;
class QWidget;
class TrackMouse;

// The four mode buttons in their fixed order: Button1, Button6, Button7, Button8.
using ModeButtons = std::array<QAbstractButton *, 4>;

void DisableModeButtons(const ModeButtons &buttons);
void EnableModeButtons(const ModeButtons &buttons);

// What a capture works on, all of the main window.
struct CaptureControls {
    QWidget *owner = nullptr;         // owns the hint boxes
    QScrollArea *sourceBox = nullptr; // ScrollBox1: its scroll positions are added to each press
    ImageView *sourceView = nullptr;  // I1: reloaded and drawn on
    ModeButtons modeButtons{};
    QAbstractButton *doIt = nullptr; // Button2, "Do it !"
    TrackMouse *hook = nullptr;
    CornerEditor *editor = nullptr; // optional: corrects the corners after a completed capture
};

// One whole capture in `mode`, as a mode button's click handler runs it:
//  1. disable the mode buttons;
//  2. reload the source view from SourceFileName, as a bitmap picture
//     (markablePicture; a Failure leaves the view,
//     the hint flag and the corners as they were and the buttons disabled);
//  3. show the mode's hint box unless its flag is set, then set the flag;
//  4. every mode but FreeQuadMode takes the view's drawing surface;
//  5. for each press: WaitForClick, store the corner, (FreeQuadMode: take the
//     drawing surface), draw a marker at the press;
//  6. complete the corners by the mode's rule;
//  7. draw the outline; 8. enable the mode buttons; 9. enable "Do it !".
// Esc on the owner window during a wait ends the capture cleanly: Corners
// are put back as they were before it, the view is reloaded, the mode buttons
// enabled, "Do it !" left as it was. Each press is the picture pixel under
// the pointer at the view's zoom. A completed capture hands its corners and
// markers to the editor.
// Taking the drawing surface fails when the view holds no picture (a nested
// load that was cancelled or failed). A
// terminate request made during the capture takes effect once it returns.
void runCapture(CaptureMode mode, ToolState &state, const CaptureControls &controls);

// A picture the capture can draw on: a bitmap picture as it is, any other
// kind (JPEG, icon, metafile) drawn into a bitmap of its own size. A JPEG the
// decoder refuses raises its Failure here.
std::unique_ptr<Picture> markablePicture(std::unique_ptr<Picture> picture);

// The hint flag of a mode.
bool &hintShown(ToolState &state, CaptureMode mode);
