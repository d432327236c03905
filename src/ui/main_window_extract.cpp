// "Do it !": the extraction of the marked quadrilateral.
#include "ui/main_window.h"

#include "extract/extract_texture.h"
#include "marking/image_view.h"
#include "source/picture.h"
#include "ui/forms.h"

#include <QToolButton>

void TForm1::Button2Click(QObject *)
{
    ToolState &s = state();
    Button5->setEnabled(false);
    const Quad corners = s.Corners;
    I2->clearPicture();
    // The source copy is a bitmap picture: the extraction samples its pixels as they are.
    const ResampleCounts counts = extractTexture(BitmapPicture(s.SourceCopy), corners, {}, s.ResultBitmap);
    s.ResultColumns = counts.columns;
    // The last column's samples minus 2: the zoom shows one row less than the texture.
    s.ResultRows = counts.rows - 2;
    // The texture's natural size, whatever the zoom slider shows.
    I2->setViewWidth(s.ResultBitmap.width());
    I2->setViewHeight(s.ResultBitmap.height());
    // An independent copy: QImage copies on the next write to either side.
    I2->setPicture(std::make_unique<BitmapPicture>(s.ResultBitmap));
    Button5->setEnabled(true);
}
