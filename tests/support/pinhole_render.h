#pragma once

// Photographs of a known flat texture through a pinhole camera, for
// measuring a perspective extraction against the truth.

#include "extract/quad_shape.h"

#include <QByteArray>
#include <QImage>

namespace testsupport {

// A texture with detail at every scale: rows of bricks in varied colours,
// mortar lines one pixel wide, and lines of small and large text.
QImage brickAndTextTexture(int width, int height);

// The camera looks at the texture's plane. The texture lies centred at the
// origin of that plane, one texture pixel a unit; the camera turns by yaw
// (about the plane's vertical axis), then pitch (about the horizontal one)
// and roll (about its own axis), standing `distance` units from the
// texture's centre along its axis, then shifted by (shiftX, shiftY) in its
// own frame. Square pixels, principal point at the photo's centre.
struct PinholeCamera {
    int width = 0;
    int height = 0;
    double focalPixels = 0;
    double yawDegrees = 0;
    double pitchDegrees = 0;
    double rollDegrees = 0;
    double distance = 0;
    double shiftX = 0;
    double shiftY = 0;
};

struct PinholePhoto {
    QImage photo;  // Format_RGB32
    QuadF corners; // the texture's corners in the photo, edge coordinates
};

// Where the corners of a width x height texture lie in the photo, in edge
// coordinates.
QuadF cornersInPhoto(int textureWidth, int textureHeight, const PinholeCamera &camera);

// Renders the photo as a sensor with box pixels would see the texture, its
// pixels printed as squares: the mean of `supersample` x `supersample`
// samples a photo pixel; grey where the plane is not the texture.
PinholePhoto photographTexture(const QImage &texture, const PinholeCamera &camera, int supersample);

// The mean of each `factor` x `factor` block (sizes divisible by it).
QImage boxDownscale(const QImage &image, int factor);

// PSNR in dB over the red, green and blue of two pictures of one size,
// leaving out a border of `border` pixels on every side.
double psnr(const QImage &a, const QImage &b, int border);

// The 35 mm equivalent of a focal length of `focalPixels` on a width x height
// picture, by the diagonal.
double focal35mm(double focalPixels, int width, int height);

// What a JPEG's EXIF data may say about its focal length.
struct ExifFocalTags {
    int focal35mm = 0;               // FocalLengthIn35mmFormat; 0: not written
    double focalMm = 0;              // FocalLength; 0: not written
    double planeResolution = 0;      // FocalPlaneXResolution; 0: not written
    int planeUnit = 0;               // FocalPlaneResolutionUnit; 0: not written
    int pixelXDimension = 0;         // PixelXDimension; 0: not written
    int orientation = 0;             // Orientation (IFD 0); 0: not written
};

// The photo as a baseline JPEG with an EXIF segment (made with libexif)
// right after its start marker.
QByteArray jpegWithExif(const QImage &photo, int quality, const ExifFocalTags &tags);

} // namespace testsupport
