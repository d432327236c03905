#include "marking/view_marks.h"

#include "core/failure.h"
#include "marking/image_view.h"
#include "marking/marker_drawing.h"

Bitmap &drawingSurface(ImageView &view)
{
    // No picture at all (a load during a wait was cancelled or failed) has no
    // surface either.
    Picture *picture = view.picture();
    Bitmap *surface = picture ? picture->surface() : nullptr;
    if (!surface)
        throw Failure("Can only modify an image if it contains a bitmap");
    return *surface;
}

void DrawMarker(ImageView &view, std::int32_t x, std::int32_t y)
{
    const QRect changed = DrawMarker(drawingSurface(view), x, y);
    if (!changed.isEmpty())
        view.pictureChanged(changed);
}

void DrawOutline(ImageView &view, const Quad &corners)
{
    const QRect changed = DrawOutline(drawingSurface(view), corners);
    if (!changed.isEmpty())
        view.pictureChanged(changed);
}
