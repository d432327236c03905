#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

namespace testsupport {

// `rgb` as a JPEG file of four components stored as `stored` (JCS_CMYK or
// JCS_YCCK), made by libjpeg; with `adobeMarker` in Adobe's inverted form.
QByteArray compressCmyk(const QImage &rgb, J_COLOR_SPACE stored, bool adobeMarker);

} // namespace testsupport
