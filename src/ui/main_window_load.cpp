// "Load tex ...": picking the source file and loading it.
#include "ui/main_window.h"

#include "marking/image_view.h"
#include "shell/termination.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"
#include "ui/forms.h"
#include "ui/picker_window.h"

#include <QFileInfo>
#include <QToolButton>

void TForm1::Button4Click(QObject *)
{
    ToolState &s = state();
    I1->clearPicture(); // the view keeps its size
    s.PickerDone = false;
    hide();
    unit_.Form3->show();
    Termination::waitUntil([&s] { return s.PickerDone; });
    show();
    raise();
    activateWindow();
    loadChosenSource();
}

void TForm1::openSourceFile(const QString &path)
{
    // As a pick in the picker and "Open": the full path chosen, then the load.
    state().SourceFileName = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    I1->clearPicture();
    loadChosenSource();
}

void TForm1::loadChosenSource()
{
    ToolState &s = state();
    if (s.SourceFileName.isEmpty())
        return;
    I1->setZoomStep(0); // every load shows its picture at 1:1 first
    I1->setPicture(loadPicture(s.SourceFileName));
    SetJPEGOptions(this);
    Picture *picture = I1->picture();
    s.SourceCopy.setWidth(picture->width());
    s.SourceCopy.setHeight(picture->height());
    picture->drawOnto(s.SourceCopy); // a JPEG is decoded here
    I2->clearPicture();
    for (QToolButton *b : {Button1, Button6, Button7, Button8})
        b->setEnabled(true);
}

void TForm1::SetJPEGOptions(QObject *)
{
    if (Picture *picture = I1->picture())
        applyJpegOptions(*picture);
}
