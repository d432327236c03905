#include "extract/column_sweep.h"

#include "core/failure.h"
#include "core/float_ops.h"
#include "extract/column_sweep_avx2.h"
#include "extract/column_sweep_block.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Sums of two floats are formed here in float arithmetic: with a 53-bit
// intermediate the double sum rounded to float is always the same number, so
// this is the double-then-round addition the sweep prescribes. They cannot
// overflow either: each sum starts from a coordinate that has just been
// rounded to 32 bits (below 2^31) and adds a finite float step.

namespace sweep {

namespace {

// Shorter runs of columns that share their rows go through the blocks.
constexpr std::size_t kMinSharedRun = 16;
// Blocks advanced side by side, and the rows they advance at a time.
constexpr std::size_t kGroupColumns = 16 * kBlockColumns;
constexpr std::int64_t kBandRows = 16;
// Row copies of a texture at least this large are streamed past the caches.
// Measured with bench_threads (32 MiB of last-level cache): streamed rows
// took 0.85 - 0.96x the time of plain ones at 16 MiB, 0.77 - 0.85x at 45 MiB,
// and 0.97 - 1.19x at 4 MiB.
constexpr std::int64_t kStreamTargetBytes = std::int64_t(16) << 20;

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

// Pixels x0 .. x0 + count - 1 of a source row, black outside it. With
// `stream`, the copied pixels go to memory past the caches (non-temporal
// stores): for a texture far larger than the caches that saves reading each
// target line in before it is overwritten. The block kernel gathers and
// writes a few pixels per line, where such stores cost more than they save.
void copyRow(QRgb *out, const QRgb *line, std::int64_t x0, std::int64_t count, std::int64_t width,
             [[maybe_unused]] bool stream)
{
    const std::int64_t lo = std::clamp<std::int64_t>(-x0, 0, count);
    const std::int64_t hi = std::clamp<std::int64_t>(width - x0, lo, count);
    std::fill(out, out + lo, kBlack);
    const QRgb *in = line + (x0 + lo);
    std::int64_t j = lo;
#ifdef __SSE2__
    const __m128i opaque = _mm_set1_epi32(std::int32_t(kOpaque));
    if (stream) {
        for (; j < hi && reinterpret_cast<std::uintptr_t>(out + j) % 16 != 0; ++j)
            out[j] = in[j - lo] | kOpaque;
        for (; j + 4 <= hi; j += 4)
            _mm_stream_si128(reinterpret_cast<__m128i *>(out + j),
                             _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + (j - lo))), opaque));
    }
    for (; j + 4 <= hi; j += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + (j - lo))), opaque));
#endif
    for (; j < hi; ++j)
        out[j] = in[j - lo] | kOpaque;
    std::fill(out + hi, out + count, kBlack);
}

// Columns with fixed X and the same TopY, BottomY and RowStepY take the same
// rows: one Y recurrence serves them all. Runs it for the column `head`
// (column `first`), appending the source row of each of the first
// `writable` samples to `sourceRows`; returns the samples taken, and sets
// `stop` where the column fails or is refused.
std::int32_t sharedRows(const Setup &setup, std::int64_t first, const Column &head, std::int64_t writable,
                        std::vector<std::int32_t> &sourceRows, std::optional<SweepStop> &stop)
{
    float y = head.topY;
    for (std::int64_t r = 0;;) {
        if (!roundable(y)) {
            stop = SweepStop{first, r, QString::fromUtf8(fp::kInvalidOperation)};
            return std::int32_t(r);
        }
        if (r < writable)
            sourceRows.push_back(roundHalfEven(y));
        const float next = y + head.rowStepY;
        ++r;
        if (!nextRow(setup, first, r, y, next, head.bottomY, stop))
            return std::int32_t(r);
        y = next;
    }
}

// A run of columns with shared rows: each row of the run is one stretch of
// the texture, read from one source row.
void sweepSharedRun(const Setup &setup, std::int64_t first, const Column *cols, std::size_t n,
                    const SourcePixels &src, const TargetPixels &dst, std::int32_t *rows, RangeResult &out)
{
    std::vector<std::int32_t> xs(n);
    bool consecutive = true;
    for (std::size_t j = 0; j < n; ++j) {
        xs[j] = roundHalfEven(cols[j].topX);
        consecutive = consecutive && std::int64_t(xs[j]) == std::int64_t(xs[0]) + std::int64_t(j);
    }
    const std::int64_t visible = std::clamp<std::int64_t>(std::int64_t(dst.width) - first, 0, std::int64_t(n));
    std::vector<std::int32_t> sourceRows;
    const std::int32_t taken = sharedRows(setup, first, cols[0], visible > 0 ? dst.height : 0, sourceRows, out.stop);
    for (std::size_t r = 0; r < sourceRows.size(); ++r) {
        QRgb *row = dst.base + qsizetype(r) * dst.stride + first;
        const std::int32_t iy = sourceRows[r];
        if (std::uint32_t(iy) >= std::uint32_t(src.height)) {
            std::fill(row, row + visible, kBlack);
        } else {
            const QRgb *line = src.base + qsizetype(iy) * src.stride;
            if (consecutive) {
                copyRow(row, line, xs[0], visible, src.width, false);
            } else {
                for (std::int64_t j = 0; j < visible; ++j)
                    row[j] = std::uint32_t(xs[j]) < std::uint32_t(src.width) ? line[xs[j]] | kOpaque : kBlack;
            }
        }
    }
    std::fill(rows, rows + n, taken);
}


void initBlock(Block &b, std::int64_t first, const Column *cols, int n, const TargetPixels &dst)
{
    b.first = first;
    b.row = 0;
    b.lanes = n;
    b.stopped = false;
    for (int j = 0; j < kBlockColumns; ++j) {
        const bool used = j < n;
        b.x[j] = used ? cols[j].topX : 0.0f;
        b.y[j] = used ? cols[j].topY : 0.0f;
        b.stepX[j] = used ? cols[j].rowStepX : 0.0f;
        b.stepY[j] = used ? cols[j].rowStepY : 0.0f;
        b.bottomY[j] = used ? cols[j].bottomY : 0.0f;
        b.act[j] = used ? -1 : 0;
        b.taken[j] = 0;
        b.writable[j] = used && first + j < dst.width ? -1 : 0;
        b.stopRow[j] = 0;
        b.stopKind[j] = kNoStop;
    }
    b.live = (1u << ((n + kLanes - 1) / kLanes)) - 1;
}

// The block's rows and samples into `rows`; true when a lane stopped.
bool finishBlock(const Block &b, const Setup &setup, std::int32_t *rows, RangeResult &out)
{
    for (int j = 0; j < b.lanes; ++j) {
        const std::int64_t column = b.first + j;
        rows[j] = b.stopKind[j] == kNoStop ? b.taken[j] : b.stopRow[j];
        switch (b.stopKind[j]) {
        case kNoStop:
            continue;
        case kRounding:
            out.stop = SweepStop{column, b.stopRow[j], QString::fromUtf8(fp::kInvalidOperation)};
            return true;
        case kNoEnd:
            out.stop = SweepStop{column, b.stopRow[j], columnNoEndMessage(column)};
            return true;
        case kTooMany:
            out.stop = SweepStop{column, b.stopRow[j], tooManySamplesMessage(column, setup.columnSampleLimit)};
            return true;
        }
    }
    return false;
}

// The vector kernels form source offsets in 32 bits.
bool vectorKernelFits(const SourcePixels &src)
{
    return src.height <= 0 ||
           (src.stride <= std::numeric_limits<std::int32_t>::max() &&
            (std::int64_t(src.height) - 1) * src.stride + src.width <= std::numeric_limits<std::int32_t>::max());
}


// The floats of magnitude below 2^22: adding 1.5 * 2^23 leaves them no
// fraction bits, so that float add alone rounds them, halves to even.
constexpr float kSmallRound = 4194304.0f;  // 2^22
constexpr float kRoundShift = 12582912.0f; // 1.5 * 2^23

inline void prefetchHint([[maybe_unused]] std::uintptr_t address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(reinterpret_cast<const void *>(address));
#endif
}

inline std::int32_t roundSmall(float v)
{
    return static_cast<std::int32_t>((v + kRoundShift) - kRoundShift);
}

void markStop(Block &b, int lane, std::int64_t row, StopKind kind)
{
    b.stopped = true;
    b.stopKind[lane] = kind;
    b.stopRow[lane] = std::int32_t(row);
}

// The portable counterpart of the vector kernel's band test: no active lane
// can fail, stall or reach the sample limit within `rows` more samples, and
// every sample stays below 2^22 so that roundSmall applies. After k adds
// |v| <= |v0| + k * (|step| + 64) (half a float step there is at most 1/4),
// and v + step > v whenever step > |v| * 2^-24.
bool lanesArePlain(const float *x, const float *y, const float *stepX, const float *stepY, const std::int32_t *act,
                   std::int64_t r, std::int64_t rows, std::int64_t limit)
{
    if (r + rows >= limit)
        return false;
    const float k = float(rows);
    bool ok = true;
    for (int j = 0; j < kBlockColumns; ++j) {
        const float reachX = std::fabs(x[j]) + k * (std::fabs(stepX[j]) + 64.0f);
        const float reachY = std::fabs(y[j]) + k * (std::fabs(stepY[j]) + 64.0f);
        const bool plain = reachX < kSmallRound && reachY < kSmallRound && reachY < stepY[j] * 8388608.0f; // 2^23: a margin
        ok = ok && (plain || !act[j]);
    }
    return ok;
}

// The lanes of a block in plain C++, in loops over the whole block the
// compiler can vectorise, with the same steps as the vector kernel: from row
// `r` up to `rowEnd` (exclusive) or until the lanes have all ended; Write
// when the rows lie in the texture. Returns false once the lanes have all
// ended. Lanes that have ended are written black.
template <bool Write>
bool advanceLanes(Block &b, std::int64_t r, std::int64_t rowEnd, const Setup &setup, const SourcePixels &src,
                  const TargetPixels &dst)
{
    constexpr int n = kBlockColumns;
    alignas(32) float x[n], y[n], stepX[n], stepY[n], bottomY[n];
    alignas(32) std::int32_t act[n], taken[n];
    std::copy(b.x, b.x + n, x);
    std::copy(b.y, b.y + n, y);
    std::copy(b.stepX, b.stepX + n, stepX);
    std::copy(b.stepY, b.stepY + n, stepY);
    std::copy(b.bottomY, b.bottomY + n, bottomY);
    std::copy(b.act, b.act + n, act);
    std::copy(b.taken, b.taken + n, taken);
    const int writable = int(std::clamp<std::int64_t>(std::int64_t(dst.width) - b.first, 0, b.lanes));
    const std::int64_t limit = setup.columnSampleLimit;
    const std::uint32_t width = std::uint32_t(src.width), height = std::uint32_t(src.height);
    QRgb *column = Write ? dst.base + b.first : nullptr;
    const QRgb *const base = src.base;
    const qsizetype stride = src.stride;
    const qsizetype targetAhead = dst.stride * 4 * kPrefetchTargetRows;
    // Offsets of samples inside the source then fit in 32 bits.
    const bool offsets32 = vectorKernelFits(src);
    const std::uint32_t stride32 = std::uint32_t(stride);
    // Source offset of the lane-0 sample kPrefetchRows rows on.
    const float aheadX = kPrefetchRows * stepX[0], aheadY = kPrefetchRows * stepY[0];
    const bool prefetch = Write && src.base && std::fabs(aheadX) < 65536.0f && std::fabs(aheadY) < 65536.0f;
    const qsizetype ahead = prefetch ? qsizetype(std::lrint(aheadY)) * src.stride + qsizetype(std::lrint(aheadX)) : 0;

    bool alive = true;
    if (src.base && lanesArePlain(x, y, stepX, stepY, act, r, rowEnd - r, limit)) {
        for (; r < rowEnd; ++r) {
            if constexpr (Write) {
                alignas(32) std::int32_t ix[n], iy[n];
                for (int j = 0; j < n; ++j) { // lanes that have ended round 0
                    ix[j] = roundSmall(std::bit_cast<float>(std::bit_cast<std::int32_t>(x[j]) & act[j]));
                    iy[j] = roundSmall(std::bit_cast<float>(std::bit_cast<std::int32_t>(y[j]) & act[j]));
                }
                QRgb *out = column + r * dst.stride;
                // Hints only, one per vector's worth of lanes: the addresses
                // may lie anywhere and are never read.
                for (int j = 0; j < writable; j += kLanes) {
                    prefetchHint(reinterpret_cast<std::uintptr_t>(out + j) + std::uintptr_t(targetAhead));
                    if (prefetch)
                        prefetchHint(reinterpret_cast<std::uintptr_t>(base) +
                                     std::uintptr_t((qsizetype(iy[j]) * stride + ix[j] + ahead) * 4));
                }
                // Every lane reads: pixel 0 stands in for the samples outside the source.
                if (offsets32) {
                    alignas(32) std::uint32_t at[n], inside[n];
                    for (int j = 0; j < n; ++j) {
                        inside[j] = std::uint32_t(act[j]) & -std::uint32_t(std::uint32_t(ix[j]) < width) &
                                    -std::uint32_t(std::uint32_t(iy[j]) < height);
                        at[j] = (std::uint32_t(iy[j]) * stride32 + std::uint32_t(ix[j])) & inside[j];
                    }
                    for (int j = 0; j < writable; ++j)
                        out[j] = (base[at[j]] | kOpaque) & (inside[j] | kOpaque);
                } else {
                    for (int j = 0; j < writable; ++j) {
                        const bool inside = (act[j] != 0) & (std::uint32_t(ix[j]) < width) & (std::uint32_t(iy[j]) < height);
                        const QRgb p = base[inside ? qsizetype(iy[j]) * stride + ix[j] : 0];
                        out[j] = inside ? p | kOpaque : kBlack;
                    }
                }
            }
            // Lanes that have ended go on adding, as vector lanes do: their
            // X and Y are never used again.
            std::int32_t any = 0;
            for (int j = 0; j < n; ++j) {
                taken[j] -= act[j];
                x[j] += stepX[j];
                y[j] += stepY[j];
                act[j] &= -std::int32_t(y[j] <= bottomY[j]);
                any |= act[j];
            }
            if (!any) {
                alive = false;
                break;
            }
        }
    } else {
        for (; r < rowEnd; ++r) {
            for (int j = 0; j < n; ++j)
                if (act[j] && (!roundable(x[j]) || !roundable(y[j]))) {
                    markStop(b, j, r, kRounding);
                    act[j] = 0;
                }
            if constexpr (Write) {
                QRgb *out = column + r * dst.stride;
                for (int j = 0; j < writable; ++j)
                    out[j] = act[j] ? fetch(src, roundHalfEven(x[j]), roundHalfEven(y[j])) : kBlack;
            }
            bool any = false;
            for (int j = 0; j < n; ++j) {
                if (!act[j])
                    continue;
                ++taken[j];
                const float nextX = x[j] + stepX[j];
                const float nextY = y[j] + stepY[j];
                bool more = nextY <= bottomY[j];
                if (more && !(nextY > y[j])) {
                    markStop(b, j, r + 1, kNoEnd);
                    more = false;
                } else if (more && r + 1 == limit) {
                    markStop(b, j, r + 1, kTooMany);
                    more = false;
                }
                x[j] = nextX;
                y[j] = nextY;
                act[j] = more ? -1 : 0;
                any = any || more;
            }
            if (!any) {
                alive = false;
                break;
            }
        }
    }
    std::copy(x, x + n, b.x);
    std::copy(y, y + n, b.y);
    std::copy(act, act + n, b.act);
    std::copy(taken, taken + n, b.taken);
    return alive;
}

// Advances the whole block to row `rowEnd` (exclusive), writing the rows
// that lie in the texture.
void advanceBlockPortable(Block &b, const Setup &setup, const SourcePixels &src, const TargetPixels &dst,
                          std::int64_t rowEnd)
{
    const std::int64_t writeEnd = std::min<std::int64_t>(rowEnd, dst.height);
    std::int64_t r = b.row;
    bool alive = true;
    if (b.first < dst.width && r < writeEnd) {
        alive = advanceLanes<true>(b, r, writeEnd, setup, src, dst);
        r = writeEnd;
    }
    if (alive && r < rowEnd)
        alive = advanceLanes<false>(b, r, rowEnd, setup, src, dst);
    if (!alive)
        b.live = 0;
    b.row = rowEnd;
}

// Columns with their own rows, through a block kernel: blocks of
// kBlockColumns side by side, advanced together a band of rows at a time so
// that neighbouring blocks read and write the same pages one after another
// (one block walking all its rows alone misses the address cache on each).
void sweepBlocks(AdvanceBlock advance, const Setup &setup, std::int64_t first, const Column *cols, std::size_t n,
                 const SourcePixels &src, const TargetPixels &dst, std::int32_t *rows, RangeResult &out)
{
    const std::size_t count = (n + kBlockColumns - 1) / kBlockColumns;
    std::vector<Block> blocks(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t begin = k * kBlockColumns;
        initBlock(blocks[k], first + std::int64_t(begin), cols + begin, int(std::min<std::size_t>(kBlockColumns, n - begin)),
                  dst);
    }
    // Blocks after one with a failure need not go on: their columns are
    // painted over.
    std::size_t needed = count;
    for (std::int64_t band = kBandRows; ; band += kBandRows) {
        bool live = false;
        for (std::size_t k = 0; k < needed; ++k) {
            Block &b = blocks[k];
            if (!b.live)
                continue;
            advance(b, setup, src, dst, band);
            if (b.stopped)
                needed = std::min(needed, k + 1);
            live = live || b.live;
        }
        if (!live)
            break;
    }
    for (std::size_t k = 0; k < needed; ++k)
        if (finishBlock(blocks[k], setup, rows + k * kBlockColumns, out))
            return;
}



} // namespace

std::optional<RowCopyPlan> planRowCopy(const Setup &setup, std::int64_t first, std::span<const ColumnStart> starts,
                                       const TargetPixels &target)
{
    if (starts.size() < kMinSharedRun)
        return std::nullopt;
    Column head;
    if (rowSteps(setup, starts[0], head) || !shareable(head))
        return std::nullopt;
    RowCopyPlan plan;
    plan.first = first;
    plan.sourceX = roundHalfEven(head.topX);
    for (std::size_t j = 1; j < starts.size(); ++j) {
        Column c;
        if (rowSteps(setup, starts[j], c) || !shareable(c) || !sameRows(head, c) ||
            std::int64_t(roundHalfEven(c.topX)) != std::int64_t(plan.sourceX) + std::int64_t(j))
            return std::nullopt;
    }
    plan.columns = std::clamp<std::int64_t>(std::int64_t(target.width) - first, 0, std::int64_t(starts.size()));
    const std::int64_t writable = plan.columns > 0 ? target.height : 0;
    plan.stream = std::int64_t(target.width) * target.height * std::int64_t(sizeof(QRgb)) >= kStreamTargetBytes;
    plan.taken = sharedRows(setup, first, head, writable, plan.sourceRows, plan.stop);
    return plan;
}

void copyPlannedRows(const RowCopyPlan &plan, const SourcePixels &src, const TargetPixels &dst, std::size_t rowBegin,
                     std::size_t rowEnd)
{
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        QRgb *row = dst.base + qsizetype(r) * dst.stride + plan.first;
        const std::int32_t iy = plan.sourceRows[r];
        if (std::uint32_t(iy) >= std::uint32_t(src.height))
            std::fill(row, row + plan.columns, kBlack);
        else
            copyRow(row, src.base + qsizetype(iy) * src.stride, plan.sourceX, plan.columns, src.width, plan.stream);
    }
#ifdef __SSE2__
    if (plan.stream)
        _mm_sfence(); // the streamed stores are seen before the caller's hand-over
#endif
}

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
                         const SourcePixels &source, const TargetPixels &target, std::span<std::int32_t> rows)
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
    AdvanceBlock advance = advanceBlockPortable;
#ifdef FLATORA_SWEEP_AVX2
    if (vectorEnabled.load(std::memory_order_relaxed) && vectorKernelAvailable() && vectorKernelFits(source))
        advance = advanceBlockAvx2;
#endif

    std::size_t i = 0;
    while (i < usable && !result.stop) {
        const std::int64_t column = first + std::int64_t(i);
        if (shareable(cols[i]) && runEnd[i] - i >= kMinSharedRun) {
            sweepSharedRun(setup, column, &cols[i], runEnd[i] - i, source, target, &rows[i], result);
            i = runEnd[i];
        } else {
            std::size_t j = i + 1;
            while (j < usable && j - i < kGroupColumns && !(shareable(cols[j]) && runEnd[j] - j >= kMinSharedRun))
                ++j;
            sweepBlocks(advance, setup, column, &cols[i], j - i, source, target, &rows[i], result);
            i = j;
        }
    }
    if (!result.stop && stepStop) {
        result.stop = stepStop;
        rows[usable] = 0;
    }
    return result;
}

} // namespace sweep
