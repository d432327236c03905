#pragma once

#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_points.h"

#include <cstdint>
#include <span>

// The strings of text records, split into characters with their advances.
// `advances` holds one logical advance per input byte (ANSI) or code unit
// (UTF-16), or is empty when the record carries none; the advances of the
// bytes or code units of one character are summed.

// 8-bit text in the code page of the font's character set (Windows code
// pages through iconv; Windows-1252 when the set is unknown or the
// conversion is unavailable).
MetafileTextRun decodeAnsiText(std::span<const std::uint8_t> bytes, std::uint8_t charSet,
                               const RecordIntegers &advances);

// UTF-16LE text; unpaired surrogates become U+FFFD.
MetafileTextRun decodeUtf16Text(std::span<const std::uint8_t> bytes, const RecordIntegers &advances);
