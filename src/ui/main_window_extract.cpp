// "Do it !": the extraction of the marked quadrilateral.
#include "ui/main_window.h"

#include "extract/exif_focal.h"
#include "extract/extract_texture.h"
#include "marking/image_view.h"
#include "source/jpeg/jpeg_picture.h"
#include "source/picture.h"
#include "ui/forms.h"

#include <QToolButton>

void TForm1::Button2Click(QObject *)
{
    ToolState &s = state();
    Button5->setEnabled(false);
    const Quad corners = s.Corners;
    I2->clearPicture();
    ExtractOptions options;
    if (mapping_ == TextureMapping::Perspective) {
        // Proportions from the focal length the loaded file's EXIF data
        // give, the corners or the sides; the area filter; the default size.
        options.mapping = TextureMapping::Perspective;
        if (const Picture *loaded = I1->picture())
            options.cameraFocal =
                exifFocal(loaded->fileData(), s.SourceCopy.width(), s.SourceCopy.height(), shownOrientation(*loaded));
    }
    // The source copy is a bitmap picture: the extraction samples its pixels as they are.
    const ResampleCounts counts = extractTexture(BitmapPicture(s.SourceCopy), corners, options, s.ResultBitmap);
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
