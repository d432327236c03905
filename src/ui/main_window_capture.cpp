// The four corner-capture modes; the capture itself lives in marking/.
#include "ui/main_window.h"

#include "marking/capture.h"
#include "marking/corner_editor.h"
#include "marking/image_view.h"
#include "marking/track_mouse.h"

#include <QScrollArea>
#include <QToolButton>

namespace {

CaptureControls captureControls(TForm1 &form)
{
    return {&form,
            form.ScrollBox1,
            form.I1,
            {form.Button1, form.Button6, form.Button7, form.Button8},
            form.Button2,
            form.findChild<TrackMouse *>(QString(), Qt::FindDirectChildrenOnly),
            form.findChild<CornerEditor *>(QString(), Qt::FindDirectChildrenOnly)};
}

} // namespace

void TForm1::installTrackMouse()
{
    new TrackMouse(state(), this); // owned by the window, live as long as it
    new CornerEditor(state(), *I1, *ScrollBox1, this);
}

void TForm1::Button1Click(QObject *)
{
    runCapture(CaptureMode::FreeQuadMode, state(), captureControls(*this));
}

void TForm1::Button6Click(QObject *)
{
    runCapture(CaptureMode::ParallelQuadMode, state(), captureControls(*this));
}

void TForm1::Button7Click(QObject *)
{
    runCapture(CaptureMode::RectMode, state(), captureControls(*this));
}

void TForm1::Button8Click(QObject *)
{
    runCapture(CaptureMode::VerticalQuadMode, state(), captureControls(*this));
}
