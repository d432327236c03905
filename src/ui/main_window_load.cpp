// "Load tex ...": picking the source file and loading it.
#include "ui/main_window.h"

#include "marking/image_view.h"
#include "shell/termination.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture_loader.h"
#include "ui/forms.h"
#include "ui/picker_window.h"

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
    if (s.SourceFileName.isEmpty())
        return;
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
