#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>

// The PNG file `png` with only the chunks that make its pixels: IHDR, PLTE,
// tRNS, IDAT and IEND, each copied whole, CRC included. Nothing when the
// chunks do not lie inside the data one after another, IHDR first and IEND
// last (bytes after IEND are ignored).
//
// The decoder allocates a chunk's declared length before reading it, and
// inflates compressed text and colour profiles to whatever size they claim;
// neither can happen to what this leaves.
std::optional<QByteArray> essentialPngChunks(std::span<const std::uint8_t> png);
