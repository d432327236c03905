#pragma once

#include "source/picture.h"
#include "source/picture_format.h"

#include <QString>

#include <cstdint>
#include <memory>

// The picture loader: chooses the kind of picture by the file name's
// extension alone (bmp, jpg, jpeg, ico, wmf, emf; with `formats` Extract
// also png, tif, tiff, webp; case-insensitive) and reads the file into a new
// picture. Raises a Failure with the user-facing message
// ("Unknown picture file extension (.%s)", "Cannot open file %s", a reader's
// own message); nothing is returned then, so the caller's picture stays.
// Pixels that a picture can convert later, a bitmap file's, are converted
// at the load unless the caller will draw only a region
// (PictureDecode::WhenDrawn).
enum class PictureDecode { AtLoad, WhenDrawn };
std::unique_ptr<Picture> loadPicture(const QString &path, PictureDecode decode = PictureDecode::AtLoad,
                                     PictureFormats formats = PictureFormats::Window);

// The extension as the loader sees it: the part of the file name (not of a
// folder name) after its last ".", as written; empty when there is none.
QString pictureExtension(const QString &path);

// Files loadPicture() has read since the program started (counted when the
// file is opened): how a job list shows that it reads a shared source once.
std::uint64_t pictureFilesLoaded();
