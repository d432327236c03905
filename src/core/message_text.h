#pragma once

#include <QString>

#include <cstdint>

// Messages that several readers, writers and handlers raise or show.
inline constexpr const char *kStreamReadError = "Stream read error"; // a file ends early, or shrank since its load
inline constexpr const char *kStreamWriteError = "Stream write error"; // a write or sync of a save failed
inline constexpr const char *kOutOfMemory = "Out of memory";
inline constexpr const char *kBitmapNotValid = "Bitmap image is not valid";
inline constexpr const char *kMetafileNotValid = "Metafile is not valid";
inline constexpr const char *kNoTextureToSave = "There is no texture to save";

// "Out of memory for a bitmap of W x H pixels".
QString outOfMemoryForBitmap(std::int64_t width, std::int64_t height);

// A failure's message as the user reads it, in the error box or on the
// command line: a full stop is appended when its last character sorts
// above "." (so a message ending in ")" or "." stays as it is).
QString messageDisplayText(const QString &message);
