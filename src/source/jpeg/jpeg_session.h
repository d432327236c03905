#pragma once

// One libjpeg decompressor over a picture file's bytes, and the phases of a
// decode: plain functions that run the library's calls under setjmp and say
// whether they got through. They hold nothing with a destructor, since a
// library error leaves them by longjmp; Session::failure() then tells why.

#include "core/failure.h"

#include <QImage>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class FileBytes;
struct JpegOptions;

namespace jpegdecode {

enum class Stop { None, LibraryError, ScanLimit, WorkLimit, NoProgress };

struct ErrorManager {
    jpeg_error_mgr pub; // first: libjpeg sees only this part
    std::jmp_buf jump;
    Stop stop;
    int messageCode;
};

struct Progress {
    jpeg_progress_mgr pub; // first, as above
    ErrorManager *errors;
    int chargedScan = 0;         // the last scan whose blocks were counted
    std::int64_t scanBlocks = 0; // blocks of all scans begun so far
    int stoppedScan = 0;         // the scan a count of the markers stopped at
};

// libjpeg's source manager over the file's bytes, a window at a time. A
// window it has passed is let go (FileBytes::release), so a mapped file
// never sits in memory whole beside the picture decoded from it. Data cut
// short ends with a fake end marker and a warning, as the library's memory
// source does.
//
// The bytes may also be served as a few pieces one after another: stretches
// of the file and bytes made for them (a frame height in place of the
// file's, restart markers), which is how a band of a file with restart
// markers gets the headers and then its own stretch of the entropy-coded
// data (jpeg_restart_plan.h).
struct WindowSource {
    jpeg_source_mgr pub; // first: libjpeg sees only this part
    struct Piece {
        const std::uint8_t *begin = nullptr, *end = nullptr;
        bool release = false; // let go of the windows passed
    };
    static constexpr int kMaxPieces = 5;
    const FileBytes *file;
    Piece pieces[kMaxPieces];
    int pieceCount, piece;
    const std::uint8_t *windowStart, *windowEnd;
    std::uint8_t own[2]; // bytes a piece may point at

    void reset(std::span<const std::uint8_t> data, const FileBytes *owner);
    // Serves `count` (at most kMaxPieces) pieces in turn.
    void reset(const Piece *from, int count, const FileBytes *owner);
    // The next byte of the last piece the library has not consumed: its
    // start before the library reaches it, its end once past it.
    const std::uint8_t *next() const;
};

struct Session {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    Progress progress{};
    WindowSource source{};
    // Where the entropy-coded data starts in the bytes served: the next byte
    // once the header is read.
    const std::uint8_t *scanFrom = nullptr;

    Session();
    ~Session() { jpeg_destroy_decompress(&cinfo); } // safe on a struct never created
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Failure failure() const;
    // The failure of a decode that needs more memory than the library may use.
    Failure memoryFailure() const;
    // Bytes of the entropy-coded data consumed so far.
    std::int64_t scanBytesRead() const { return scanFrom ? source.next() - scanFrom : 0; }
};

enum class OutputMode { Rgb32, Grey, Cmyk, Palette };

// Where readRows puts the pixels: straight into the image, or through one
// row of the library's output that is then converted.
struct DecodeTarget {
    uchar *bits;
    qsizetype stride;
    OutputMode mode;
    JSAMPLE *row;
    qsizetype rowShift = 0; // the decoder's row r goes into row r + rowShift
};

// Reads the header of `data` (which lies in `file`, when given); a refused
// header or a frame over the pixel limit is a Failure.
void openSession(Session &s, std::span<const std::uint8_t> data, const FileBytes *file);
// The same over the pieces of a source already reset.
void openSession(Session &s);

// Sets the library's output settings for `options` and says how its output
// becomes RGB32 pixels.
OutputMode configureOutput(jpeg_decompress_struct &c, const JpegOptions &options);

bool calcOutputDimensions(Session &s);

// Counts, from the markers of `data`, the scans the library would begin and
// each scan's blocks, as the progress monitor charges them, and stops the
// decode (a Failure, the blocks counted as the monitor counts them) at the
// scan where the monitor would: before the library has allocated the
// frame's coefficients and run the first scans over them. Leaves anything
// the library refuses on its own (a marker it does not take, a scan naming
// no component of the frame) to it. Does nothing for a file of one scan.
// After the header; `data` lies in `file` when given.
void refuseScansOverLimit(Session &s, std::span<const std::uint8_t> data, const FileBytes *file);

// Refuses, with memoryFailure(), a file of several scans whose coefficients
// (kept for the whole frame until its last scan) fill the library's memory
// limit on their own: the library, having always allocated something
// besides, refuses them too, but only after it has made its row buffers for
// the output width. Valid after the header.
void refuseCoefficientsOverLimit(Session &s);

// Columns of the output to decode (jpeg_crop_scanline): the library widens
// them to whole iMCU columns and writes back what it decodes.
struct ColumnCrop {
    JDIMENSION x = 0;
    JDIMENSION width = 0;
};

// Starts the output pass, narrows it to `crop` when given, and, for rows
// below the top, passes over the rows above `first` with the entropy decoder
// alone.
bool startRows(Session &s, JDIMENSION first, ColumnCrop *crop = nullptr);

// Rows a decode passes over with the entropy decoder alone: ascending,
// disjoint [first, end) stretches.
using RowGaps = std::vector<std::pair<int, int>>;

// Decodes the rows up to `end`, telling `reached` (when given) how far it
// got; the rows of `gaps` are skipped, not written.
bool readRows(Session &s, const DecodeTarget &t, JDIMENSION end, std::atomic<int> *reached,
              const RowGaps *gaps = nullptr);

bool finishRows(Session &s);

// Ends the decode where it stands, reading nothing more of the file.
void abortRows(Session &s);

// All three, for the whole picture.
bool decodeRows(Session &s, const DecodeTarget &t);

// All three for the picture's rows [first, end), which the decompressor of
// `s` gives `t.rowShift` rows higher (its row r is the picture's row
// r + rowShift): only the columns of `crop` when given (`t` moved to where
// the library widens them to), the rows of `gaps` (the picture's) passed
// over. Down to the picture's last row `height` the rest of the file is
// read as a whole decode reads it; else the decode ends after `end`.
bool decodeRowRange(Session &s, const DecodeTarget &t, int first, int end, int height,
                    std::optional<ColumnCrop> crop = std::nullopt, const RowGaps &gaps = {});

} // namespace jpegdecode
