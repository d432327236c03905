#include "extract/column_sweep.h"

#include "app/core/failure.h"
#include "app/core/float_ops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FLATORA_SWEEP_AVX2 1
#endif

// Sums of two floats are formed here in float arithmetic: with a 53-bit
// intermediate the double sum rounded to float is always the same number, so
// this is the double-then-round addition the sweep prescribes. They cannot
// overflow either: each sum starts from a coordinate that has just been
// rounded to 32 bits (below 2^31) and adds a finite float step.

namespace sweep {

namespace {

constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kOpaque = 0xff000000u; // writes store the colour as a pixel write does
// The floats that round to a 32-bit integer: [-2^31, 2^31).
constexpr float kRoundLow = -2147483648.0f;
constexpr float kRoundEnd = 2147483648.0f;

// A block of columns swept row by row: 8 vectors of 8 lanes, so that each
// row of the block is 256 consecutive bytes of the texture and the lane
// state stays in the first-level cache.
constexpr int kLanes = 8;
constexpr int kBlockColumns = 64;
// Shorter runs of columns that share their rows go through the blocks.
constexpr std::size_t kMinSharedRun = 16;

std::atomic<bool> vectorEnabled{true};

inline bool roundable(float v)
{
    return v >= kRoundLow && v < kRoundEnd;
}

// Halves to even, in the default rounding mode; `v` must be roundable.
inline std::int32_t roundHalfEven(float v)
{
    return static_cast<std::int32_t>(std::nearbyint(v));
}

inline QRgb fetch(const SourcePixels &src, std::int32_t x, std::int32_t y)
{
    if (std::uint32_t(x) < std::uint32_t(src.width) && std::uint32_t(y) < std::uint32_t(src.height))
        return src.base[qsizetype(y) * src.stride + x] | kOpaque;
    return kBlack;
}

// What stays fixed within one column.
struct Column {
    float topX, topY, bottomY, rowStepX, rowStepY;
};

// RowStepX and RowStepY from the column's start values: differences and
// quotients in double, rounded once to float; a zero divisor fails as the
// trapping division does.
std::optional<QString> rowSteps(const Setup &setup, const ColumnStart &s, Column &c)
{
    try {
        const double height = double(s.bottomY) - double(s.topY);
        c.rowStepX = fp::toFloat(fp::divide(double(s.bottomX) - double(s.topX), height));
        c.rowStepY = fp::toFloat(fp::divide(height, double(setup.texHeight)));
    } catch (const Failure &f) {
        return f.message();
    }
    c.topX = s.topX;
    c.topY = s.topY;
    c.bottomY = s.bottomY;
    return std::nullopt;
}

// A column that can share its rows with its neighbours: fixed X, and an X
// that rounds.
inline bool shareable(const Column &c)
{
    return c.rowStepX == 0.0f && roundable(c.topX);
}

inline bool sameRows(const Column &a, const Column &b)
{
    return a.topY == b.topY && a.bottomY == b.bottomY && a.rowStepY == b.rowStepY;
}

// After sample `taken - 1` of a column: the row loop test and the refusals
// that keep it finite. Returns true to take another sample.
inline bool nextRow(const Setup &setup, std::int64_t column, std::int64_t taken, float y, float next,
                    float bottomY, std::optional<SweepStop> &stop)
{
    if (!(next <= bottomY))
        return false;
    if (!(next > y)) { // SampleY no longer grows: it never passes BottomY
        stop = SweepStop{column, taken, columnNoEndMessage(column)};
        return false;
    }
    if (taken == setup.columnSampleLimit) {
        stop = SweepStop{column, taken, tooManySamplesMessage(column, setup.columnSampleLimit)};
        return false;
    }
    return true;
}

// One column, sample by sample; returns the samples taken.
std::int64_t sweepColumnScalar(const Setup &setup, std::int64_t column, const Column &c, const SourcePixels &src,
                               const TargetPixels &dst, std::optional<SweepStop> &stop)
{
    const bool visible = column < dst.width;
    float x = c.topX;
    float y = c.topY;
    for (std::int64_t r = 0;;) {
        if (!roundable(x) || !roundable(y)) {
            stop = SweepStop{column, r, QString::fromUtf8(fp::kInvalidOperation)};
            return r;
        }
        if (visible && r < dst.height)
            dst.base[r * dst.stride + column] = fetch(src, roundHalfEven(x), roundHalfEven(y));
        const float next = y + c.rowStepY;
        x += c.rowStepX;
        ++r;
        if (!nextRow(setup, column, r, y, next, c.bottomY, stop))
            return r;
        y = next;
    }
}

// Pixels x0 .. x0 + count - 1 of a source row, black outside it.
void copyRow(QRgb *out, const QRgb *line, std::int64_t x0, std::int64_t count, std::int64_t width)
{
    const std::int64_t lo = std::clamp<std::int64_t>(-x0, 0, count);
    const std::int64_t hi = std::clamp<std::int64_t>(width - x0, lo, count);
    std::fill(out, out + lo, kBlack);
    const QRgb *in = line + (x0 + lo);
    for (std::int64_t j = lo; j < hi; ++j)
        out[j] = in[j - lo] | kOpaque;
    std::fill(out + hi, out + count, kBlack);
}

// Columns with fixed X and the same TopY, BottomY and RowStepY take the same
// rows: one Y recurrence serves them all and each row of the run is one
// stretch of the texture, read from one source row.
void sweepSharedRun(const Setup &setup, std::int64_t first, const Column *cols, std::size_t n,
                    const SourcePixels &src, const TargetPixels &dst, RangeResult &out)
{
    std::vector<std::int32_t> xs(n);
    bool consecutive = true;
    for (std::size_t j = 0; j < n; ++j) {
        xs[j] = roundHalfEven(cols[j].topX);
        consecutive = consecutive && std::int64_t(xs[j]) == std::int64_t(xs[0]) + std::int64_t(j);
    }
    const std::int64_t visible = std::clamp<std::int64_t>(std::int64_t(dst.width) - first, 0, std::int64_t(n));
    const float step = cols[0].rowStepY;
    const float bottomY = cols[0].bottomY;
    float y = cols[0].topY;
    for (std::int64_t r = 0;;) {
        if (!roundable(y)) {
            out.stop = SweepStop{first, r, QString::fromUtf8(fp::kInvalidOperation)};
            return;
        }
        if (visible > 0 && r < dst.height) {
            QRgb *row = dst.base + r * dst.stride + first;
            const std::int32_t iy = roundHalfEven(y);
            if (std::uint32_t(iy) >= std::uint32_t(src.height)) {
                std::fill(row, row + visible, kBlack);
            } else {
                const QRgb *line = src.base + qsizetype(iy) * src.stride;
                if (consecutive) {
                    copyRow(row, line, xs[0], visible, src.width);
                } else {
                    for (std::int64_t j = 0; j < visible; ++j)
                        row[j] = std::uint32_t(xs[j]) < std::uint32_t(src.width) ? line[xs[j]] | kOpaque : kBlack;
                }
            }
        }
        const float next = y + step;
        ++r;
        if (!nextRow(setup, first, r, y, next, bottomY, out.stop)) {
            out.lastRows = std::int32_t(r);
            return;
        }
        y = next;
    }
}

enum StopKind : std::int8_t { kNoStop, kRounding, kNoEnd, kTooMany };

// Lane state of one block, laid out for the vector kernel.
struct alignas(32) Block {
    float sx[kBlockColumns], sy[kBlockColumns], rsx[kBlockColumns], rsy[kBlockColumns], by[kBlockColumns];
    std::int32_t active[kBlockColumns]; // -1 while the lane's column takes samples
    std::int32_t rows[kBlockColumns];   // samples taken once it has ended
    std::int32_t write[kBlockColumns];  // -1 when the lane's column lies inside the texture
    std::int32_t stopRow[kBlockColumns];
    StopKind stopKind[kBlockColumns];
    int lanes = 0;
};

#ifdef FLATORA_SWEEP_AVX2

void markStops(Block &b, int offset, int bits, std::int64_t row, StopKind kind)
{
    for (int k = 0; k < kLanes; ++k)
        if (bits >> k & 1) {
            b.stopKind[offset + k] = kind;
            b.stopRow[offset + k] = std::int32_t(row);
        }
}

__attribute__((target("avx2"))) void sweepBlockAvx2(Block &b, const Setup &setup, std::int64_t first,
                                                      const SourcePixels &src, const TargetPixels &dst)
{
    const __m256 low = _mm256_set1_ps(kRoundLow);
    const __m256 end = _mm256_set1_ps(kRoundEnd);
    const __m256i srcWidth = _mm256_set1_epi32(src.width);
    const __m256i srcHeight = _mm256_set1_epi32(src.height);
    const __m256i srcStride = _mm256_set1_epi32(std::int32_t(src.stride));
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i black = _mm256_set1_epi32(std::int32_t(kBlack));
    const __m256i opaque = _mm256_set1_epi32(std::int32_t(kOpaque));
    const int *srcBase = reinterpret_cast<const int *>(src.base);
    const int vectors = (b.lanes + kLanes - 1) / kLanes;
    const int visibleLanes = int(std::clamp<std::int64_t>(std::int64_t(dst.width) - first, 0, b.lanes));
    const std::int64_t limit = setup.columnSampleLimit;

    unsigned live = (1u << vectors) - 1;
    for (std::int64_t r = 0; live != 0; ++r) {
        QRgb *row = visibleLanes > 0 && r < dst.height ? dst.base + r * dst.stride + first : nullptr;
        const __m256i taken = _mm256_set1_epi32(std::int32_t(r + 1));
        for (int v = 0; v < vectors; ++v) {
            if (!(live >> v & 1u))
                continue;
            const int o = v * kLanes;
            __m256i act = _mm256_load_si256(reinterpret_cast<const __m256i *>(b.active + o));
            const __m256 x = _mm256_load_ps(b.sx + o);
            const __m256 y = _mm256_load_ps(b.sy + o);
            const __m256 okX = _mm256_and_ps(_mm256_cmp_ps(x, low, _CMP_GE_OQ), _mm256_cmp_ps(x, end, _CMP_LT_OQ));
            const __m256 okY = _mm256_and_ps(_mm256_cmp_ps(y, low, _CMP_GE_OQ), _mm256_cmp_ps(y, end, _CMP_LT_OQ));
            const __m256i ok = _mm256_castps_si256(_mm256_and_ps(okX, okY));
            const int bad = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(ok, act)));
            if (bad) {
                markStops(b, o, bad, r, kRounding);
                act = _mm256_and_si256(act, ok);
            }
            if (row && o < visibleLanes) {
                // cvtps rounds in the default mode: to nearest, halves to even.
                const __m256i ix = _mm256_cvtps_epi32(x);
                const __m256i iy = _mm256_cvtps_epi32(y);
                const __m256i inside =
                    _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(ix, minusOne), _mm256_cmpgt_epi32(srcWidth, ix)),
                                     _mm256_and_si256(_mm256_cmpgt_epi32(iy, minusOne), _mm256_cmpgt_epi32(srcHeight, iy)));
                const __m256i store =
                    _mm256_and_si256(act, _mm256_load_si256(reinterpret_cast<const __m256i *>(b.write + o)));
                const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(iy, srcStride), ix);
                const __m256i pixels =
                    _mm256_mask_i32gather_epi32(black, srcBase, index, _mm256_and_si256(inside, store), 4);
                _mm256_maskstore_epi32(reinterpret_cast<int *>(row + o), store, _mm256_or_si256(pixels, opaque));
            }
            const __m256 nextX = _mm256_add_ps(x, _mm256_load_ps(b.rsx + o));
            const __m256 nextY = _mm256_add_ps(y, _mm256_load_ps(b.rsy + o));
            __m256i more = _mm256_and_si256(act, _mm256_castps_si256(_mm256_cmp_ps(nextY, _mm256_load_ps(b.by + o), _CMP_LE_OQ)));
            const __m256i grows = _mm256_castps_si256(_mm256_cmp_ps(nextY, y, _CMP_GT_OQ));
            const int stuck = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(grows, more)));
            if (stuck) {
                markStops(b, o, stuck, r + 1, kNoEnd);
                more = _mm256_and_si256(more, grows);
            }
            if (r + 1 == limit) {
                const int capped = _mm256_movemask_ps(_mm256_castsi256_ps(more));
                if (capped) {
                    markStops(b, o, capped, r + 1, kTooMany);
                    more = _mm256_setzero_si256();
                }
            }
            const __m256i ended = _mm256_andnot_si256(more, act);
            __m256i *rows = reinterpret_cast<__m256i *>(b.rows + o);
            _mm256_store_si256(rows, _mm256_blendv_epi8(_mm256_load_si256(rows), taken, ended));
            _mm256_store_ps(b.sx + o, nextX);
            _mm256_store_ps(b.sy + o, nextY);
            _mm256_store_si256(reinterpret_cast<__m256i *>(b.active + o), more);
            if (_mm256_testz_si256(more, more))
                live &= ~(1u << v);
        }
    }
}

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

// Up to kBlockColumns columns with their own rows, through the vector kernel.
void sweepBlock(const Setup &setup, std::int64_t first, const Column *cols, int n, const SourcePixels &src,
                const TargetPixels &dst, RangeResult &out)
{
#ifdef FLATORA_SWEEP_AVX2
    Block b;
    b.lanes = n;
    for (int j = 0; j < kBlockColumns; ++j) {
        const bool used = j < n;
        b.sx[j] = used ? cols[j].topX : 0.0f;
        b.sy[j] = used ? cols[j].topY : 0.0f;
        b.rsx[j] = used ? cols[j].rowStepX : 0.0f;
        b.rsy[j] = used ? cols[j].rowStepY : 0.0f;
        b.by[j] = used ? cols[j].bottomY : 0.0f;
        b.active[j] = used ? -1 : 0;
        b.rows[j] = 0;
        b.write[j] = used && first + j < dst.width ? -1 : 0;
        b.stopRow[j] = 0;
        b.stopKind[j] = kNoStop;
    }
    sweepBlockAvx2(b, setup, first, src, dst);
    for (int j = 0; j < n; ++j) {
        const std::int64_t column = first + j;
        switch (b.stopKind[j]) {
        case kNoStop:
            continue;
        case kRounding:
            out.stop = SweepStop{column, b.stopRow[j], QString::fromUtf8(fp::kInvalidOperation)};
            return;
        case kNoEnd:
            out.stop = SweepStop{column, b.stopRow[j], columnNoEndMessage(column)};
            return;
        case kTooMany:
            out.stop = SweepStop{column, b.stopRow[j], tooManySamplesMessage(column, setup.columnSampleLimit)};
            return;
        }
    }
    out.lastRows = b.rows[n - 1];
#else
    (void)setup, (void)first, (void)cols, (void)n, (void)src, (void)dst, (void)out;
#endif
}

// The vector kernel forms source offsets in 32 bits.
bool vectorKernelFits(const SourcePixels &src)
{
    return src.height <= 0 ||
           (src.stride <= std::numeric_limits<std::int32_t>::max() &&
            (std::int64_t(src.height) - 1) * src.stride + src.width <= std::numeric_limits<std::int32_t>::max());
}

} // namespace

bool vectorKernelAvailable()
{
#ifdef FLATORA_SWEEP_AVX2
    return cpuHasAvx2();
#else
    return false;
#endif
}

void setVectorKernelEnabled(bool enabled)
{
    vectorEnabled.store(enabled, std::memory_order_relaxed);
}

RangeResult sweepColumns(const Setup &setup, std::int64_t first, std::span<const ColumnStart> starts,
                         const SourcePixels &source, const TargetPixels &target)
{
    RangeResult result;
    std::vector<Column> cols(starts.size());
    // A column whose row steps fail ends the range: the columns before it
    // are swept, and stop earlier if one of them fails.
    std::size_t usable = starts.size();
    std::optional<SweepStop> stepStop;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (std::optional<QString> failure = rowSteps(setup, starts[i], cols[i])) {
            usable = i;
            stepStop = SweepStop{first + std::int64_t(i), 0, *failure};
            break;
        }
    }

    // runEnd[i]: one past the last column of the shared run starting at i.
    std::vector<std::size_t> runEnd(usable);
    for (std::size_t i = usable; i-- > 0;) {
        const bool joins = i + 1 < usable && shareable(cols[i]) && shareable(cols[i + 1]) && sameRows(cols[i], cols[i + 1]);
        runEnd[i] = joins ? runEnd[i + 1] : i + 1;
    }
    const bool vector = vectorEnabled.load(std::memory_order_relaxed) && vectorKernelAvailable() && vectorKernelFits(source);

    std::size_t i = 0;
    while (i < usable && !result.stop) {
        const std::int64_t column = first + std::int64_t(i);
        if (shareable(cols[i]) && runEnd[i] - i >= kMinSharedRun) {
            sweepSharedRun(setup, column, &cols[i], runEnd[i] - i, source, target, result);
            i = runEnd[i];
        } else if (vector) {
            std::size_t j = i + 1;
            while (j < usable && j - i < std::size_t(kBlockColumns) &&
                   !(shareable(cols[j]) && runEnd[j] - j >= kMinSharedRun))
                ++j;
            sweepBlock(setup, column, &cols[i], int(j - i), source, target, result);
            i = j;
        } else {
            result.lastRows = std::int32_t(sweepColumnScalar(setup, column, cols[i], source, target, result.stop));
            ++i;
        }
    }
    if (!result.stop && stepStop)
        result.stop = stepStop;
    return result;
}

} // namespace sweep
