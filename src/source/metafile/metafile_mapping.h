#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <cstdint>

// The coordinate spaces of a GDI device context: the world transform maps
// logical to page coordinates, the mapping mode with its window and viewport
// maps page to device coordinates (device = (page - windowOrg) * viewportExt /
// windowExt + viewportOrg). Requests GDI would refuse (a zero extent, a
// singular or non-finite transform) leave the mapping as it was.
struct MetafileMapping {
    int mode = 1; // gdi::kMmText
    QPointF windowOrg{0, 0};
    QPointF viewportOrg{0, 0};
    QSizeF windowExt{1, 1};
    QSizeF viewportExt{1, 1};
    QTransform world;
};

// `pixelsPerMm` is the device's resolution, which fixes the extents of the
// metric modes (MM_LOMETRIC ... MM_TWIPS).
void setMapMode(MetafileMapping &mapping, int mode, QSizeF pixelsPerMm);
void setWindowExt(MetafileMapping &mapping, double width, double height, QSizeF pixelsPerMm);
void setViewportExt(MetafileMapping &mapping, double width, double height, QSizeF pixelsPerMm);
void scaleWindowExt(MetafileMapping &mapping, double xNum, double xDenom, double yNum, double yDenom,
                    QSizeF pixelsPerMm);
void scaleViewportExt(MetafileMapping &mapping, double xNum, double xDenom, double yNum, double yDenom,
                      QSizeF pixelsPerMm);

// EMF world transforms. `mode` is one of gdi::kMwt*.
void setWorldTransform(MetafileMapping &mapping, const QTransform &transform);
void modifyWorldTransform(MetafileMapping &mapping, const QTransform &transform, std::uint32_t mode);

// Page to device.
QTransform pageTransform(const MetafileMapping &mapping);

// True when all nine elements are finite.
bool isFiniteTransform(const QTransform &transform);
