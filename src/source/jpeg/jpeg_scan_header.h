#pragma once

// What the entropy-coded data of a baseline JPEG file needs from its
// headers, read from the bytes: the frame's size and sampling, the Huffman
// tables as lookup tables, the restart interval, and the order of the
// blocks in an MCU. Read by hand (the library keeps its derived tables to
// itself) for the scanner of jpeg_entropy_scan.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Components of a frame, and blocks of an MCU, at most (baseline limits).
inline constexpr int kMaxScanComponents = 4;
inline constexpr int kMaxBlocksPerMcu = 10;

// A Huffman table: the codes of up to kFastBits bits looked up at once, the
// longer ones found by their lengths (the canonical order of the format).
struct HuffmanLookup {
    static constexpr int kFastBits = 11;
    std::array<std::uint16_t, 1 << kFastBits> fast{}; // (length << 8) | symbol; 0 for a longer code
    std::array<std::int32_t, 18> maxCode{};            // the last code of each length, -1 for none
    std::array<std::int32_t, 18> valueOffset{};        // a code's symbol index less the code
    std::array<std::uint8_t, 256> values{};
    std::array<std::uint8_t, 17> counts{}; // codes of each length
    bool defined = false;
};

// The code of `symbol` in `t` (its bits in the low `length` bits); false
// when the table has none.
bool codeOf(const HuffmanLookup &t, std::uint8_t symbol, std::uint32_t &code, int &length);

struct JpegScanComponent {
    int h = 1, v = 1;    // sampling factors
    int dc = 0, ac = 0;  // table numbers
    int widthInBlocks = 0, heightInBlocks = 0;
};

struct JpegScanHeader {
    int width = 0, height = 0;
    int components = 0; // in the frame, all in its one scan
    std::array<JpegScanComponent, kMaxScanComponents> component{};
    int maxH = 1, maxV = 1;
    std::array<HuffmanLookup, 4> dc{}, ac{};
    int restartInterval = 0;   // MCUs; 0 for none
    std::size_t heightAt = 0;  // the frame height's two bytes
    std::size_t scanStart = 0; // the first byte of the entropy-coded data
    int blocksInMcu = 0;
    std::array<std::uint8_t, kMaxBlocksPerMcu> blockComponent{}; // each block's component, in order
    std::int64_t mcusPerIMcuRow = 0;
    std::int64_t mcus = 0; // of the whole scan
    int iMcuRows = 0;
};

// The headers of `data` up to its first scan, walking the markers from the
// start of image as the library's marker reader does. None unless it is a
// baseline or extended sequential Huffman frame of 8-bit samples whose
// first scan holds every component (one scan, interleaved unless grey),
// with every table it names defined and valid, and 1 to 4 components.
std::optional<JpegScanHeader> readScanHeader(std::span<const std::uint8_t> data);
