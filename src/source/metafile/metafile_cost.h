#pragma once

// What the metafile device charges its playback budget for each operation,
// reckoned from the operation's geometry before it is drawn. One unit is
// about the time it takes to fill one pixel with a solid colour; the weights
// below were measured against that on Qt's raster engine.
//
// Every charge goes through one PlaybackBudget and names what it pays for
// (a Charge). Each record's entry in its kind's record table names the
// charges the record makes (metafile_record_handler.h): the table shows
// what every record type costs, and the budget checks, in builds with
// assertions, that a record charges nothing else.

#include <QPainterPath>
#include <QRectF>

#include <cstddef>
#include <cstdint>

// The work one playback may do, in units; when it is spent the rest of the
// records are skipped and what was drawn stays. About two thirds of a second
// of drawing on a desktop processor.
inline constexpr std::int64_t kMaxPlaybackWork = std::int64_t(1) << 32;

namespace metafile_cost {

// What a charge pays for.
enum Charge : std::uint32_t {
    kClipCharge = 1u << 0,   // the clip handed to the painter for a drawing
    kFillCharge = 1u << 1,   // filling an area with a brush or a colour
    kStrokeCharge = 1u << 2, // stroking a line with the pen
    kBlitCharge = 1u << 3,   // a block transfer's pixels
    kRegionCharge = 1u << 4, // a region operation
    kGlyphCharge = 1u << 5,  // glyphs of text, drawn or as outlines
    kPixelCharge = 1u << 6,  // SetPixel's one pixel
};

// What the records of each family charge, in the order they charge it.
// Figures (and the paths filled or stroked): the clip, the fill (with its
// hatches' background), the stroke (with its dashes' gaps).
inline constexpr std::uint32_t kFigureCharges = kClipCharge | kFillCharge | kStrokeCharge;
// Clipping records: the region operation.
inline constexpr std::uint32_t kClippingCharges = kRegionCharge;
// Region drawing: mapping the region, the clip, the fill.
inline constexpr std::uint32_t kRegionDrawingCharges = kRegionCharge | kClipCharge | kFillCharge;
// Block transfers: the pixels (or, without a source, the area), the clip,
// and a pattern operation's fill.
inline constexpr std::uint32_t kTransferCharges = kBlitCharge | kClipCharge | kFillCharge;
// Gradients: the clip and the fill.
inline constexpr std::uint32_t kGradientCharges = kClipCharge | kFillCharge;
// Text: the opaque rectangle and the background (fills), the clip, glyphs.
inline constexpr std::uint32_t kTextCharges = kFillCharge | kClipCharge | kGlyphCharge;
// SetPixel: the pixel and the clip.
inline constexpr std::uint32_t kPixelCharges = kPixelCharge | kClipCharge;
// Any charge: outside the records of a playback.
inline constexpr std::uint32_t kAnyCharge = ~std::uint32_t(0);

// The work one playback may still do.
class PlaybackBudget {
public:
    // Takes `work` from the budget before an operation; false (do nothing)
    // when it is not there, which ends the playback: every charge after is
    // refused too. A refused charge adds nothing (nothing was done).
    bool charge(Charge kind, std::int64_t work);

    // True once a charge was refused.
    bool exhausted() const { return exhausted_; }
    std::int64_t left() const { return left_; }
    // The work charged so far, at most kMaxPlaybackWork.
    std::int64_t spent() const { return kMaxPlaybackWork - left_; }

    // The charges the record being played may make (its table entry's).
    void expect(std::uint32_t charges) { expected_ = charges; }

private:
    std::int64_t left_ = kMaxPlaybackWork;
    bool exhausted_ = false;
    std::uint32_t expected_ = kAnyCharge;
};

// Filling a path without antialiasing walks, on each row, every edge that
// crosses it, and costs more per edge the more edges the row holds (their
// crossings are sorted): about 24 ns x sqrt(k) per edge on a row of k edges.
inline constexpr double kEdgeRowWork = 160;
// A cosmetic (one-pixel) line: per pixel of its length, and per segment.
inline constexpr std::int64_t kLinePixelWork = 64;
inline constexpr std::int64_t kSegmentWork = 64;
// Dashes split a wide line into many short outlines, each stroked alone.
inline constexpr std::int64_t kDashedStrokeFactor = 2;
// A glyph drawn as text: a fixed share, and a share per pixel of its size,
// far larger beyond the size up to which Qt keeps rendered glyphs (larger
// ones are filled as outlines at every drawing).
inline constexpr std::int64_t kGlyphWork = 16384;
inline constexpr int kMaxCachedGlyphPixels = 64;
inline constexpr std::int64_t kCachedGlyphPixelWork = 512;
inline constexpr std::int64_t kUncachedGlyphPixelWork = 6144;
// A glyph drawn as a filled outline (turned or stretched text, paths): its
// layout and outline, then half its square's pixels.
inline constexpr std::int64_t kOutlineGlyphWork = 360000;
// An antialiased fill walks every cell its edges pass through, inside the
// picture or not: per pixel of the edges' length (across plus down).
inline constexpr std::int64_t kAntialiasedEdgePixelWork = 128;
// Each rectangle a region operation reads or writes, and each rectangle of
// the clip handed to the painter for a drawing.
inline constexpr std::int64_t kRegionRectWork = 64;

// Painting a pixel costs far more than a solid fill's where the painter
// fetches a brush's pattern, mixes with what is there, or maps a bitmap's
// pixels onto it. The work of each destination pixel of such a fill or
// block transfer, measured against a solid fill by bench_metafile_paint:
// - fills with a DIB or mono pattern brush, with a hatched brush (the
//   hatches; an opaque background is one solid fill more), and under a
//   mix mode other than R2_COPYPEN;
inline constexpr std::int64_t kPatternFillPixelWork = 28;
inline constexpr std::int64_t kHatchFillPixelWork = 22;
inline constexpr std::int64_t kRasterOpFillPixelWork = 5;
// - block transfers of a bitmap: pixel for pixel (its decoding included),
//   stretched (or under a raster operation), blended (a constant alpha or a
//   source with alpha: AlphaBlend, TransparentBlt) and turned or sheared by
//   the transform, whatever else they do.
inline constexpr std::int64_t kCopyBlitPixelWork = 16;
inline constexpr std::int64_t kStretchBlitPixelWork = 32;
inline constexpr std::int64_t kBlendBlitPixelWork = 36;
inline constexpr std::int64_t kTurnedBlitPixelWork = 44;

// SetPixel's charge.
inline constexpr std::int64_t kPixelWork = 1;

// The weight of each pixel of a fill with a brush: hatched (the background
// of an opaque one is charged as a fill of its own), patterned (a brush with
// a pattern bitmap), solid; under a mix mode other than R2_COPYPEN
// (`rasterOp`) at least kRasterOpFillPixelWork.
std::int64_t brushFillPixelWork(bool hatched, bool patterned, bool rasterOp);

// The weight of each pixel of a block transfer: turned or sheared by the
// transform, blended, stretched (or under a raster operation), or copied
// pixel for pixel.
std::int64_t blitPixelWork(bool turned, bool blended, bool stretched);

// Filling `area` within `visible` (the pixels the painter can reach): the
// pixels of its bounds there, and every edge on every visible row it crosses.
std::int64_t fillWork(const QPainterPath &area, const QRectF &visible);

// The same fill or transfer where each pixel costs `pixelWork` (one of the
// weights above) in place of one.
std::int64_t fillWorkAt(const QPainterPath &area, const QRectF &visible, std::int64_t pixelWork);

// The same fill antialiased: also the whole length of its edges.
std::int64_t antialiasedFillWork(const QPainterPath &area, const QRectF &visible);

// Stroking `line` with a pen `width` pixels wide (0: cosmetic) within
// `visible`: a cosmetic pen by the pixels of its length; a wide one as the
// fill of its outline (two edges a segment, widened by the pen, and the
// joins; its pixels at most those of its visible bounds), dashed ones twice
// that.
std::int64_t strokeWork(const QPainterPath &line, double width, bool dashed, const QRectF &visible);

// One glyph `pixelSize` pixels high drawn as text, and as an outline.
std::int64_t glyphWork(int pixelSize);
std::int64_t outlineGlyphWork(int pixelSize);

// A region operation on two regions of `rectsA` and `rectsB` rectangles.
std::int64_t regionWork(std::int64_t rectsA, std::int64_t rectsB);

// Framing a region of `rects` rectangles: it is mapped, shifted four times
// and combined four times.
std::int64_t frameRegionWork(std::int64_t rects);

// `count` glyphs `pixelSize` pixels high drawn as one run of text.
std::int64_t textRunWork(std::size_t count, int pixelSize);

// What filling or stroking a figure of points costs at least, gathered from
// its points alone (picture pixels, in order) before its path is built: a
// figure far beyond what is left of the budget is refused unbuilt.
// Consecutive points of a run are edges of the figure; the edges it has
// besides (those that close its subpaths) only add to the cost. Each point
// added must be an element of the path drawn.
class FigureWorkFloor {
public:
    // `penWidth` as strokeWork takes it (0: cosmetic).
    FigureWorkFloor(const QRectF &visible, double penWidth);

    // The next point starts a subpath.
    void startRun() { open_ = false; }
    void add(QPointF p);

    // At most fillWork and strokeWork of the figure's path.
    std::int64_t fill() const;
    std::int64_t stroke(bool dashed) const;

private:
    // Below the exact sums by far more than their rounding.
    static constexpr double kRoundingMargin = 1 - 1e-9;

    void edge(QPointF a, QPointF b);
    double extent(double y0, double y1) const;
    double rowsAtLeast(double extent) const;

    double top_, bottom_, reach_, half_;
    bool wide_;
    bool open_ = false;
    QPointF last_;
    std::int64_t points_ = 0;
    double fillExtent_ = 0;   // clipped vertical extents of the edges
    double strokeExtent_ = 0; // of a wide pen's outline edges
    double linePixels_ = 0;   // a cosmetic pen's length
};

// Adds without passing kMaxPlaybackWork + 1, so that sums of large charges
// cannot overflow.
std::int64_t cappedSum(std::int64_t a, std::int64_t b);

} // namespace metafile_cost
