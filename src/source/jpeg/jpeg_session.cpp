#include "source/jpeg/jpeg_session.h"

#include "core/bitmap.h"
#include "source/file_bytes.h"
#include "source/jpeg/jpeg_options.h"
#include "source/jpeg/jpeg_work.h"
#include "source/pixel_conversion.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <jerror.h>

namespace jpegdecode {

namespace {

// Every scan of a progressive file is a pass over all its coefficients, and
// a file may repeat scans without end; real files have about ten.
constexpr int kMaxJpegScans = 1000;

// What libjpeg may allocate for its own buffers: the coefficients that a
// progressive file keeps (2 bytes each) for four components at the pixel limit.
constexpr long kMaxJpegDecoderMemory = 8 * long(kMaxBitmapPixels);
constexpr long kBytesPerMiB = 1 << 20;

// Scanlines handed to libjpeg per call when it writes straight into the image.
constexpr int kRowsPerRead = 16;

// libjpeg-turbo writes 0xFF into the alpha byte, which makes these opaque
// Format_RGB32 pixels in memory order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32ColorSpace = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kRgb32ColorSpace = JCS_EXT_ARGB;
#endif

// Leaves the library by longjmp back to the setjmp of the running phase;
// no C++ frame with a destructor lies in between.
[[noreturn]] void stopDecoding(ErrorManager &errors, Stop why)
{
    errors.stop = why;
    std::longjmp(errors.jump, 1);
}

void onErrorExit(j_common_ptr cinfo)
{
    auto &errors = *reinterpret_cast<ErrorManager *>(cinfo->err);
    errors.messageCode = cinfo->err->msg_code;
    stopDecoding(errors, Stop::LibraryError);
}

// Warnings (data cut short, corrupt entropy data) are not shown: the
// decoder's filling of what is missing stands.
void onOutputMessage(j_common_ptr) {}

// The blocks one scan decodes: those of each of its components.
std::int64_t blocksOfScan(const jpeg_decompress_struct &c)
{
    std::int64_t blocks = 0;
    for (int i = 0; i < c.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (const jpeg_component_info *component = c.cur_comp_info[i])
            blocks += std::int64_t(component->width_in_blocks) * component->height_in_blocks;
    return blocks;
}

// Called before each row of blocks is read: a scan just begun (its header
// read, none of its data) is charged here, before it is decoded.
void onProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    const auto &c = *reinterpret_cast<j_decompress_ptr>(cinfo);
    auto &progress = *reinterpret_cast<Progress *>(cinfo->progress);
    if (c.input_scan_number == progress.chargedScan)
        return;
    progress.chargedScan = c.input_scan_number;
    if (c.input_scan_number > kMaxJpegScans)
        stopDecoding(*progress.errors, Stop::ScanLimit);
    progress.scanBlocks += blocksOfScan(c);
    if (progress.scanBlocks > kMaxJpegScanBlocks)
        stopDecoding(*progress.errors, Stop::WorkLimit);
}

// The bytes the decoder reads at once.
constexpr std::size_t kSourceWindowBytes = 256 * 1024;

const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

boolean fillWindow(j_decompress_ptr c)
{
    auto &s = *reinterpret_cast<WindowSource *>(c->src);
    if (s.file && s.pieces[s.piece].release)
        s.file->release({s.windowStart, s.windowEnd});
    while (s.windowEnd == s.pieces[s.piece].end && s.piece + 1 < s.pieceCount) {
        ++s.piece;
        s.windowStart = s.windowEnd = s.pieces[s.piece].begin;
    }
    const WindowSource::Piece &piece = s.pieces[s.piece];
    if (s.windowEnd == piece.end) {
        bool empty = true; // as the library's memory source refuses no data
        for (int i = 0; i < s.pieceCount; ++i)
            empty = empty && s.pieces[i].begin == s.pieces[i].end;
        if (empty)
            ERREXIT(c, JERR_INPUT_EMPTY);
        WARNMS(c, JWRN_JPEG_EOF);
        s.pub.next_input_byte = kFakeEnd;
        s.pub.bytes_in_buffer = sizeof kFakeEnd;
        return TRUE;
    }
    s.windowStart = s.windowEnd;
    s.windowEnd += std::min<std::size_t>(kSourceWindowBytes, std::size_t(piece.end - s.windowStart));
    s.pub.next_input_byte = s.windowStart;
    s.pub.bytes_in_buffer = std::size_t(s.windowEnd - s.windowStart);
    return TRUE;
}

void skipWindow(j_decompress_ptr c, long count)
{
    auto &s = *reinterpret_cast<WindowSource *>(c->src);
    if (count <= 0)
        return;
    std::size_t left = std::size_t(count);
    while (left > s.pub.bytes_in_buffer) {
        left -= s.pub.bytes_in_buffer;
        fillWindow(c); // never suspends
    }
    s.pub.next_input_byte += left;
    s.pub.bytes_in_buffer -= left;
}

bool readHeader(Session &s)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.progress = &s.progress.pub;
    s.cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    s.cinfo.src = &s.source.pub;
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

inline QRgb greyPixel(JSAMPLE v)
{
    return qRgb(v, v, v);
}

void convertRow(const j_decompress_ptr c, const DecodeTarget &t, QRgb *out)
{
    const JDIMENSION width = c->output_width;
    const JSAMPLE *in = t.row;
    const bool inverted = c->saw_Adobe_marker;
    switch (t.mode) {
    case OutputMode::Grey:
        for (JDIMENSION x = 0; x < width; ++x)
            out[x] = greyPixel(in[x]);
        break;
    case OutputMode::Cmyk:
        for (JDIMENSION x = 0; x < width; ++x, in += 4)
            out[x] = cmykPixel(in[0], in[1], in[2], in[3], inverted);
        break;
    case OutputMode::Palette: {
        // Indices are below actual_number_of_colors by the quantizer's
        // making; the colour map has the output's components.
        const JSAMPARRAY map = c->colormap;
        for (JDIMENSION x = 0; x < width; ++x) {
            const int i = in[x];
            switch (c->out_color_components) {
            case 1:
                out[x] = greyPixel(map[0][i]);
                break;
            case 4:
                out[x] = cmykPixel(map[0][i], map[1][i], map[2][i], map[3][i], inverted);
                break;
            default:
                out[x] = qRgb(map[0][i], map[1][i], map[2][i]);
                break;
            }
        }
        break;
    }
    case OutputMode::Rgb32:
        break;
    }
}

J_DCT_METHOD libraryDctMethod(JpegDctMethod method)
{
    switch (method) {
    case JpegDctMethod::FastInteger:
        return JDCT_IFAST;
    case JpegDctMethod::Float:
        return JDCT_FLOAT;
    case JpegDctMethod::AccurateInteger:
        break;
    }
    return JDCT_ISLOW;
}

} // namespace

void WindowSource::reset(std::span<const std::uint8_t> data, const FileBytes *owner)
{
    const Piece whole{data.data(), data.data() + data.size(), true};
    reset(&whole, 1, owner);
}

void WindowSource::reset(const Piece *from, int count, const FileBytes *owner)
{
    pub = {};
    pub.init_source = [](j_decompress_ptr) {};
    pub.fill_input_buffer = fillWindow;
    pub.skip_input_data = skipWindow;
    pub.resync_to_restart = jpeg_resync_to_restart;
    pub.term_source = [](j_decompress_ptr) {};
    file = owner;
    pieceCount = std::clamp(count, 1, kMaxPieces);
    std::copy(from, from + std::min(count, kMaxPieces), pieces);
    piece = 0;
    windowStart = windowEnd = pieces[0].begin;
}

const std::uint8_t *WindowSource::next() const
{
    const Piece &last = pieces[pieceCount - 1];
    if (piece < pieceCount - 1)
        return last.begin;
    const std::less_equal<const JOCTET *> notAfter;
    if (!notAfter(windowStart, pub.next_input_byte) || !notAfter(pub.next_input_byte, windowEnd))
        return windowEnd; // on the fake end marker
    return pub.next_input_byte;
}

Session::Session()
{
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onErrorExit;
    errors.pub.output_message = onOutputMessage;
    progress.pub.progress_monitor = onProgress;
    progress.errors = &errors;
}

Failure Session::failure() const
{
    switch (errors.stop) {
    case Stop::ScanLimit:
        return Failure(QStringLiteral("JPEG data has more than %1 scans").arg(kMaxJpegScans));
    case Stop::WorkLimit:
        return Failure(QStringLiteral("JPEG data needs too much work to decode (%1 scans of %2 x %3 pixels)")
                           .arg(progress.stoppedScan ? progress.stoppedScan : cinfo.input_scan_number)
                           .arg(cinfo.image_width)
                           .arg(cinfo.image_height));
    case Stop::NoProgress:
        return Failure("JPEG decoder stopped before the end of the picture");
    default:
        break;
    }
    // The library's memory failures, in words: its number would name a
    // backing store, which this decoder deliberately lacks.
    switch (errors.messageCode) {
    case JERR_NO_BACKING_STORE:
        return memoryFailure();
    case JERR_OUT_OF_MEMORY:
        return Failure(QStringLiteral("Out of memory for decoding a JPEG picture of %1 x %2 pixels")
                           .arg(cinfo.image_width)
                           .arg(cinfo.image_height));
    default:
        return Failure(QStringLiteral("JPEG error #%1").arg(errors.messageCode));
    }
}

Failure Session::memoryFailure() const
{
    return Failure(QStringLiteral("JPEG data needs more memory to decode than the decoder may use (%1 MiB for %2 x %3 "
                                  "pixels)")
                       .arg(kMaxJpegDecoderMemory / kBytesPerMiB)
                       .arg(cinfo.image_width)
                       .arg(cinfo.image_height));
}

void openSession(Session &s, std::span<const std::uint8_t> data, const FileBytes *file)
{
    s.source.reset(data, file);
    openSession(s);
}

void openSession(Session &s)
{
    if (!readHeader(s))
        throw s.failure();
    s.scanFrom = s.source.next();
    checkPictureSize(s.cinfo.image_width, s.cinfo.image_height);
}

OutputMode configureOutput(jpeg_decompress_struct &c, const JpegOptions &options)
{
    OutputMode mode = OutputMode::Rgb32;
    c.out_color_space = kRgb32ColorSpace;
    if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
        // The library makes no RGB from these; converted here.
        c.out_color_space = JCS_CMYK;
        mode = OutputMode::Cmyk;
    }
    if (c.jpeg_color_space == JCS_GRAYSCALE || options.grey) {
        c.out_color_space = JCS_GRAYSCALE;
        mode = OutputMode::Grey;
    }
    if (!options.fullColour) {
        if (c.out_color_space == kRgb32ColorSpace)
            c.out_color_space = JCS_RGB; // the quantizer takes three components
        c.quantize_colors = TRUE;
        c.desired_number_of_colors = 256;
        mode = OutputMode::Palette;
    }
    c.scale_num = 1;
    c.scale_denom = unsigned(options.scale);
    c.dct_method = libraryDctMethod(options.dctMethod);
    c.do_block_smoothing = options.blockSmoothing ? TRUE : FALSE;
    c.buffered_image = FALSE;
    return mode;
}

bool calcOutputDimensions(Session &s)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_calc_output_dimensions(&s.cinfo);
    return true;
}

namespace {

bool hasMultipleScans(Session &s, bool &multiple)
{
    if (setjmp(s.errors.jump))
        return false;
    multiple = jpeg_has_multiple_scans(&s.cinfo);
    return true;
}

// The bytes of the coefficients the library keeps for the whole frame (in
// blocks of 64, whole sampling units of them); 0 for a file of one scan,
// which it decodes as it goes.
bool frameCoefficientBytes(Session &s, std::uint64_t &bytes)
{
    bytes = 0;
    bool multiple = false;
    if (!hasMultipleScans(s, multiple))
        return false;
    if (!multiple)
        return true;
    for (int i = 0; i < s.cinfo.num_components; ++i) {
        const jpeg_component_info &c = s.cinfo.comp_info[i];
        const auto roundUp = [](std::uint64_t v, std::uint64_t step) { return (v + step - 1) / step * step; };
        bytes += roundUp(c.width_in_blocks, std::uint64_t(c.h_samp_factor)) *
                 roundUp(c.height_in_blocks, std::uint64_t(c.v_samp_factor)) * sizeof(JBLOCK);
    }
    return true;
}

} // namespace

namespace {

// The scans of a JPEG file, marker by marker, as the library reads them.
class ScanWalk {
public:
    // From past the start-of-image marker; nothing without one.
    ScanWalk(std::span<const std::uint8_t> data, const FileBytes *file) : data_(data), file_(file)
    {
        pos_ = data.size() >= 2 && data[0] == 0xFF && data[1] == kSoi ? 2 : data.size();
    }
    ~ScanWalk()
    {
        if (file_)
            file_->release(data_.first(pos_));
    }
    ScanWalk(const ScanWalk &) = delete;
    ScanWalk &operator=(const ScanWalk &) = delete;

    // The next scan's header (after its length), or none: at the end of the
    // data or of the picture, or at a marker the library would refuse.
    std::optional<std::span<const std::uint8_t>> nextScan()
    {
        while (const std::optional<std::uint8_t> code = nextMarker()) {
            // Up to the first scan the library has read the markers already.
            if (*code == JPEG_EOI || *code == kSoi || (inScans_ && !known(*code)))
                return std::nullopt;
            if (standalone(*code))
                continue;
            if (data_.size() - pos_ < 2)
                return std::nullopt;
            const std::size_t length = std::size_t(data_[pos_]) << 8 | data_[pos_ + 1];
            if (length < 2 || length > data_.size() - pos_)
                return std::nullopt;
            const auto segment = data_.subspan(pos_ + 2, length - 2);
            pos_ += length;
            if (*code == kSos) {
                inScans_ = true;
                skipEntropyData();
                return segment;
            }
        }
        return std::nullopt;
    }

private:
    static constexpr std::uint8_t kSoi = 0xD8;
    static constexpr std::uint8_t kSos = 0xDA;
    static constexpr std::uint8_t kRst0 = 0xD0, kRst7 = 0xD7;
    static constexpr std::uint8_t kTem = 0x01;
    static constexpr std::size_t kReleaseStep = 256 * 1024;

    static bool standalone(std::uint8_t code) { return code == kTem || (code >= kRst0 && code <= kRst7); }
    // What may follow the first scan: tables, restart intervals, the line
    // count, application data and comments; the library refuses the rest
    // (a second frame among them).
    static bool known(std::uint8_t code)
    {
        return standalone(code) || code == kSos || code == 0xC4 /* DHT */ || code == 0xCC /* DAC */ ||
               code == 0xDB /* DQT */ || code == 0xDC /* DNL */ || code == 0xDD /* DRI */ ||
               (code >= JPEG_APP0 && code <= JPEG_APP0 + 15) || code == JPEG_COM;
    }

    // Past garbage and fill bytes to the next marker's code, as the library's
    // marker reader goes.
    std::optional<std::uint8_t> nextMarker()
    {
        for (;;) {
            while (pos_ < data_.size() && data_[pos_] != 0xFF)
                ++pos_;
            while (pos_ < data_.size() && data_[pos_] == 0xFF)
                ++pos_;
            if (pos_ >= data_.size())
                return std::nullopt;
            const std::uint8_t code = data_[pos_++];
            if (code != 0)
                return code;
        }
    }

    // Entropy-coded data runs to the first marker that is no stuffed 0xFF
    // and no restart marker; pos_ is left on that marker's 0xFF.
    void skipEntropyData()
    {
        while (pos_ < data_.size()) {
            if (file_ && pos_ - released_ >= kReleaseStep) {
                file_->release(data_.subspan(released_, pos_ - released_));
                released_ = pos_;
            }
            const auto *from = data_.data() + pos_;
            const auto *ff = static_cast<const std::uint8_t *>(std::memchr(from, 0xFF, data_.size() - pos_));
            if (!ff) {
                pos_ = data_.size();
                return;
            }
            pos_ = std::size_t(ff - data_.data());
            std::size_t next = pos_;
            while (next < data_.size() && data_[next] == 0xFF)
                ++next;
            if (next >= data_.size()) {
                pos_ = data_.size();
                return;
            }
            const std::uint8_t code = data_[next];
            if (code != 0 && !(code >= kRst0 && code <= kRst7))
                return;
            pos_ = next + 1;
        }
    }

    std::span<const std::uint8_t> data_;
    const FileBytes *file_;
    std::size_t pos_ = 0;
    std::size_t released_ = 0;
    bool inScans_ = false; // past the first scan's header
};

} // namespace

void refuseScansOverLimit(Session &s, std::span<const std::uint8_t> data, const FileBytes *file)
{
    bool multiple = false;
    if (!hasMultipleScans(s, multiple))
        throw s.failure();
    if (!multiple)
        return;
    ScanWalk walk(data, file);
    Progress counted;
    int scan = 0;
    while (const auto header = walk.nextScan()) {
        // The component count, then an id and its tables for each.
        const std::size_t count = header->empty() ? 0 : (*header)[0];
        if (count < 1 || count > MAX_COMPS_IN_SCAN || header->size() != 4 + 2 * count)
            return;
        ++scan;
        if (scan > kMaxJpegScans) {
            s.progress.scanBlocks = counted.scanBlocks;
            s.progress.stoppedScan = scan;
            s.errors.stop = Stop::ScanLimit;
            throw s.failure();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const int id = (*header)[1 + 2 * i];
            const jpeg_component_info *component = nullptr;
            for (int k = 0; k < s.cinfo.num_components && !component; ++k)
                if (s.cinfo.comp_info[k].component_id == id)
                    component = &s.cinfo.comp_info[k];
            if (!component)
                return;
            counted.scanBlocks += std::int64_t(component->width_in_blocks) * component->height_in_blocks;
        }
        if (counted.scanBlocks > kMaxJpegScanBlocks) {
            s.progress.scanBlocks = counted.scanBlocks;
            s.progress.stoppedScan = scan;
            s.errors.stop = Stop::WorkLimit;
            throw s.failure();
        }
    }
}

void refuseCoefficientsOverLimit(Session &s)
{
    std::uint64_t coefficients = 0;
    if (!frameCoefficientBytes(s, coefficients))
        throw s.failure();
    if (coefficients >= std::uint64_t(kMaxJpegDecoderMemory))
        throw s.memoryFailure();
}

bool startRows(Session &s, JDIMENSION first, ColumnCrop *crop)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_start_decompress(&s.cinfo);
    if (crop)
        jpeg_crop_scanline(&s.cinfo, &crop->x, &crop->width);
    if (first > 0)
        jpeg_skip_scanlines(&s.cinfo, first);
    return true;
}

bool readRows(Session &s, const DecodeTarget &t, JDIMENSION end, std::atomic<int> *reached, const RowGaps *gaps)
{
    if (setjmp(s.errors.jump))
        return false;
    const j_decompress_ptr c = &s.cinfo;
    while (c->output_scanline < end) {
        JDIMENSION stop = end; // where this pass of reads ends: the end, or the next gap
        if (gaps) {
            const int row = int(c->output_scanline);
            const auto gap = std::find_if(gaps->begin(), gaps->end(), [&](const auto &g) { return row < g.second; });
            if (gap != gaps->end() && row >= gap->first) {
                jpeg_skip_scanlines(c, std::min<JDIMENSION>(JDIMENSION(gap->second), end) - c->output_scanline);
                if (reached)
                    reached->store(int(c->output_scanline), std::memory_order_relaxed);
                continue;
            }
            if (gap != gaps->end())
                stop = std::min(stop, JDIMENSION(gap->first));
        }
        uchar *dst = t.bits + (qsizetype(c->output_scanline) + t.rowShift) * t.stride;
        JDIMENSION read = 0;
        if (t.mode == OutputMode::Rgb32) {
            JSAMPROW rows[kRowsPerRead];
            const JDIMENSION wanted = std::min<JDIMENSION>(kRowsPerRead, stop - c->output_scanline);
            for (JDIMENSION i = 0; i < wanted; ++i)
                rows[i] = dst + qsizetype(i) * t.stride;
            read = jpeg_read_scanlines(c, rows, wanted);
        } else {
            JSAMPROW row = t.row;
            read = jpeg_read_scanlines(c, &row, 1);
            if (read == 1)
                convertRow(c, t, reinterpret_cast<QRgb *>(dst));
        }
        // The window source never suspends (it ends cut-short data with a
        // fake end marker), so no rows means the library is stuck.
        if (read == 0)
            stopDecoding(s.errors, Stop::NoProgress);
        if (reached)
            reached->store(int(c->output_scanline), std::memory_order_relaxed);
    }
    return true;
}

bool finishRows(Session &s)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

void abortRows(Session &s)
{
    jpeg_abort_decompress(&s.cinfo); // raises no error: it only frees the pass's memory
}

bool decodeRows(Session &s, const DecodeTarget &t)
{
    return startRows(s, 0) && readRows(s, t, s.cinfo.output_height, nullptr) && finishRows(s);
}

bool decodeRowRange(Session &s, const DecodeTarget &t, int first, int end, int height,
                    std::optional<ColumnCrop> crop, const RowGaps &gaps)
{
    const int shift = int(t.rowShift);
    RowGaps own; // in the decompressor's rows
    for (const auto &gap : gaps)
        if (gap.second > shift)
            own.emplace_back(gap.first - shift, gap.second - shift);
    DecodeTarget into = t;
    bool ok = startRows(s, JDIMENSION(first - shift), crop ? &*crop : nullptr);
    if (crop)
        into.bits += qsizetype(crop->x) * 4;
    ok = ok && readRows(s, into, JDIMENSION(end - shift), nullptr, &own);
    if (ok && end == height)
        ok = finishRows(s);
    else if (ok)
        abortRows(s);
    return ok;
}

} // namespace jpegdecode
