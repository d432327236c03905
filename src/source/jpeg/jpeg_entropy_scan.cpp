#include "source/jpeg/jpeg_entropy_scan.h"

#include "core/worker_pool.h"
#include "source/jpeg/jpeg_entropy_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

using entropyscan::BitReader;
using entropyscan::walkMcu;

bool rowsValid(const JpegScanHeader &h, std::span<const int> rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] < 0 || rows[i] >= h.iMcuRows || (i > 0 && rows[i] <= rows[i - 1]))
            return false;
    return true;
}

bool predictorsInRange(const int *dc, int components)
{
    for (int c = 0; c < components; ++c)
        if (std::abs(dc[c]) > kMaxDcPredictor)
            return false;
    return true;
}

// Where a chunk's walk stands at an MCU start: the bit, from the start of
// the scan's data, and its DC sums (modulo 2^32: only their differences count).
struct Mark {
    std::uint32_t bit;
    std::array<std::uint32_t, kMaxScanComponents> dc;
};

// Marks beyond twice the frame's MCUs that the chunks may log, and how many
// a chunk takes from the shared count at a time at most.
constexpr std::size_t kMarkSlack = 4096;
constexpr std::int64_t kMarkBatch = 1024;

// The marks all the chunks of a scan log at most: twice the frame's MCUs
// and some (the true walk logs each once; a walk that guessed wrong logs
// some before it meets the true one, and each walks on past its chunk),
// never more than kMaxSpeculativeMarks. A scan that would log more gives up.
std::size_t speculativeMarks(const JpegScanHeader &h)
{
    return std::min(kMaxSpeculativeMarks, 2 * (std::size_t(std::max<std::int64_t>(h.mcus, 0)) + 1) + kMarkSlack);
}

// The bytes from the scan's start a chunk's bit can tell.
constexpr std::uint64_t kMaxSpeculativeBits = 0xFFFFFFFFull;

struct Chunk {
    std::size_t begin = 0, end = 0; // bytes
    std::vector<Mark> log;          // the MCU starts passed within the chunk
    std::vector<Mark> overflow;     // and past its end, looking for the next chunk's walk
    std::vector<std::size_t> guesses; // indices (in log then overflow) where a fresh guess starts
    std::optional<BitReader> reader;
    std::array<std::uint32_t, kMaxScanComponents> dc{};
    int fresh = 0; // guesses made
    int firstBits = 0; // bits of its first byte already read (the first chunk of a scan going on)
    std::array<std::uint32_t, kMaxScanComponents> firstDc{}; // its predictors there
    std::int64_t allowance = 0; // marks taken from the shared count, not yet logged
    bool alive = true;
    bool passed = false; // its walk went past the next chunk's log without meeting it
    std::optional<std::size_t> syncMine, syncNext; // where it agrees with the next chunk's log

    std::size_t marks() const { return log.size() + overflow.size(); }
    const Mark &at(std::size_t i) const { return i < log.size() ? log[i] : overflow[i - log.size()]; }
};

struct Speculation {
    const JpegScanHeader &h;
    std::span<const std::uint8_t> data;
    std::uint64_t base; // the scan's first bit
    std::atomic<std::int64_t> &marksLeft; // the marks all chunks may still log
    std::int64_t batch;                   // taken from it at a time

    // Room for one more mark in `c`'s log or overflow; false when all the
    // chunks have logged what the scan allows.
    bool takeMark(Chunk &c) const
    {
        if (c.allowance == 0) {
            const std::int64_t before = marksLeft.fetch_sub(batch, std::memory_order_relaxed);
            if (before <= 0)
                return false;
            c.allowance = std::min(before, batch);
        }
        --c.allowance;
        return true;
    }

    void start(Chunk &c, std::size_t from) const
    {
        if (from > h.scanStart && from < data.size() && data[from - 1] == 0xFF && data[from] == 0)
            ++from; // not a stuffed zero
        c.reader.emplace(data, from);
        c.dc = {};
    }

    // A fresh guess after the walk from `failed` went wrong; false when
    // there is no more to guess in [.., limit).
    bool guessAgain(Chunk &c, std::uint64_t failed, std::size_t limit) const
    {
        const std::size_t next = std::size_t(failed / 8) + 1;
        if (++c.fresh > kMaxSpeculativeRestarts || next >= limit)
            return false;
        c.guesses.push_back(c.marks());
        start(c, next);
        return true;
    }

    // Walks the chunk from its start, logging each MCU start, to the first
    // past its end.
    void walkChunk(Chunk &c) const
    {
        start(c, c.begin);
        c.reader->skip(c.firstBits);
        c.dc = c.firstDc;
        // The walk goes on copies, whose state can stay in registers (the
        // chunk's own may be reached through the log's pushes).
        BitReader r = *c.reader;
        std::array<std::uint32_t, kMaxScanComponents> dc = c.dc;
        const std::uint64_t endBit = std::uint64_t(c.end) * 8;
        for (;;) {
            const std::uint64_t position = r.position();
            if (position >= endBit)
                break;
            if (!takeMark(c)) {
                c.alive = false;
                break;
            }
            c.log.push_back({std::uint32_t(position - base), dc});
            if (!walkMcu(r, h, dc.data())) {
                if (!guessAgain(c, position, c.end)) {
                    c.alive = false;
                    break;
                }
                r = *c.reader;
                dc = c.dc;
            }
        }
        *c.reader = r;
        c.dc = dc;
    }

    // Walks on past the chunk's end until it stands where `next` logged an
    // MCU start.
    void meet(Chunk &c, const Chunk &next) const
    {
        if (!c.alive)
            return;
        const std::vector<Mark> &theirs = next.log;
        std::size_t j = 0;
        // Going on past an earlier chunk's log: the walk stands at its last mark.
        bool logged = c.passed;
        c.passed = false;
        BitReader r = *c.reader; // copies, as in walkChunk
        std::array<std::uint32_t, kMaxScanComponents> dc = c.dc;
        for (;;) {
            const std::uint64_t position = r.position();
            if (!logged) {
                if (!takeMark(c))
                    break;
                c.overflow.push_back({std::uint32_t(position - base), dc});
            }
            logged = false;
            const std::uint32_t bit = c.overflow.back().bit;
            while (j < theirs.size() && theirs[j].bit < bit)
                ++j;
            if (j == theirs.size()) {
                c.passed = true;
                break;
            }
            if (theirs[j].bit == bit) {
                c.syncMine = c.marks() - 1;
                c.syncNext = j;
                break;
            }
            if (!walkMcu(r, h, dc.data())) {
                if (!guessAgain(c, position, next.end))
                    return; // the walk is given up: nothing more is read of it
                r = *c.reader;
                dc = c.dc;
            }
        }
        *c.reader = r;
        c.dc = dc;
    }
};

} // namespace

std::optional<JpegEntropyScan> scanEntropy(const JpegScanHeader &h, std::span<const std::uint8_t> data,
                                           std::span<const int> rows, JpegScanReach reach)
{
    if (h.scanStart > data.size() || h.blocksInMcu < 1 || !rowsValid(h, rows))
        return std::nullopt;
    BitReader r(data, h.scanStart);
    std::array<int, kMaxScanComponents> dc{};
    JpegEntropyScan out;
    out.points.reserve(rows.size());
    std::size_t next = 0;
    int restarts = 0;
    for (std::int64_t m = 0; m < h.mcus; ++m) {
        if (h.restartInterval && m > 0 && m % h.restartInterval == 0) {
            if (!r.restart(restarts++ & 7))
                return std::nullopt;
            dc = {};
        }
        if (next < rows.size() && std::int64_t(rows[next]) * h.mcusPerIMcuRow == m) {
            out.points.push_back({rows[next++], r.position(), dc});
            if (reach == JpegScanReach::LastRow && next == rows.size()) {
                out.endBit = r.position();
                return out;
            }
        }
        if (!walkMcu(r, h, dc.data()) || !predictorsInRange(dc.data(), h.components))
            return std::nullopt;
    }
    out.endBit = r.position();
    return out;
}

namespace {

// Where the true walk stands at the start of an MCU.
struct WalkState {
    std::uint64_t bit = 0; // in the file
    std::int64_t mcu = 0;
    std::array<int, kMaxScanComponents> dc{};
};

// What a scan in chunks found: the points, all of them when `scan` is set;
// else those it found, and the last state of the true walk it was sure of.
struct Speculated {
    std::optional<JpegEntropyScan> scan;
    std::vector<JpegEntropyPoint> points;
    std::optional<WalkState> reached;
};

// scanEntropySpeculative from `start` (at or after the scan's first bit) on.
Speculated speculate(const JpegScanHeader &h, std::span<const std::uint8_t> data, std::span<const int> rows,
                     WorkerPool &pool, int chunks, std::size_t minChunkBytes, JpegSpeculationWork *work,
                     JpegScanReach reach, const WalkState &start)
{
    Speculated result;
    const std::size_t first = std::size_t(start.bit / 8);
    if (h.restartInterval || h.scanStart > data.size() || first < h.scanStart || first >= data.size()
        || h.blocksInMcu < 1 || !rowsValid(h, rows) || h.mcus > std::int64_t(kMaxSpeculativeMarks / 2)
        || (data.size() - h.scanStart + 1) * 8 > kMaxSpeculativeBits)
        return result;
    const std::size_t bytes = data.size() - first;
    const std::size_t each = std::max(std::max<std::size_t>(minChunkBytes, 1), bytes / std::size_t(std::max(chunks, 1)) + 1);
    const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(std::max(chunks, 1)),
                                                                            (bytes + each - 1) / each));
    std::atomic<std::int64_t> marksLeft{std::int64_t(speculativeMarks(h))};
    const std::int64_t batch =
        std::clamp<std::int64_t>(marksLeft.load() / std::int64_t(4 * count), 1, kMarkBatch);
    const Speculation s{h, data, std::uint64_t(h.scanStart) * 8, marksLeft, batch};
    std::vector<Chunk> parts(count);
    parts[0].firstBits = int(start.bit % 8);
    for (int k = 0; k < kMaxScanComponents; ++k)
        parts[0].firstDc[std::size_t(k)] = std::uint32_t(start.dc[std::size_t(k)]);
    for (std::size_t t = 0; t < count; ++t) {
        parts[t].begin = first + t * each;
        parts[t].end = t + 1 < count ? first + (t + 1) * each : data.size();
        // What the chunk's MCUs may be, but never more than its bits give
        // (a block takes two bits at least).
        const std::size_t fit = (parts[t].end - parts[t].begin) * 4 / std::size_t(h.blocksInMcu) + 2;
        parts[t].log.reserve(std::min(std::size_t(h.mcus) / count + 1, fit));
    }
    pool.parallelFor(count, [&](std::size_t t) { s.walkChunk(parts[t]); }, int(count));
    if (count > 1)
        pool.parallelFor(count - 1, [&](std::size_t t) { s.meet(parts[t], parts[t + 1]); }, int(count - 1));
    JpegSpeculationWork ignored;
    JpegSpeculationWork &how = work ? *work : ignored;
    how = {int(count), 0, 0};
    for (std::size_t t = 0; t + 1 < count; ++t)
        if (parts[t].syncMine) {
            ++how.met;
            how.longestSync = std::max<std::uint64_t>(how.longestSync, s.base + parts[t + 1].log[*parts[t].syncNext].bit
                                                                           - std::uint64_t(parts[t + 1].begin) * 8);
        }

    // The true walk: chunk 0's log to where it meets chunk 1's, then chunk
    // 1's from there, and so on, each chunk's MCU count and sums shifted by
    // what the one before had there.
    JpegEntropyScan out;
    out.points.reserve(rows.size());
    // Not all the way: the points found and the last state sure of.
    const auto partly = [&]() -> Speculated & {
        result.points = std::move(out.points);
        return result;
    };
    std::size_t next = 0;
    std::int64_t mcuBase = start.mcu;
    std::size_t from = 0;
    std::array<std::uint32_t, kMaxScanComponents> shift{};
    for (std::size_t t = 0; t < count;) {
        Chunk &c = parts[t];
        // A walk that passed the next chunk's without meeting it walks on,
        // here, to meet the one after.
        std::size_t following = t + 1;
        while (!c.syncMine && c.passed && following + 1 < count)
            s.meet(c, parts[++following]);
        const std::size_t stop = c.syncMine ? *c.syncMine : c.marks();
        // A fresh guess on the true walk means it ran into a bad code.
        const auto guess = std::upper_bound(c.guesses.begin(), c.guesses.end(), from);
        const std::size_t brokenAt = guess == c.guesses.end() ? c.marks() + 1 : *guess;
        std::array<int, kMaxScanComponents> dc{};
        for (std::size_t i = from; i <= stop && i < c.marks(); ++i) {
            if (i >= brokenAt)
                return partly();
            const Mark &here = c.at(i);
            for (int k = 0; k < kMaxScanComponents; ++k)
                dc[std::size_t(k)] = int(std::int32_t(here.dc[std::size_t(k)] + shift[std::size_t(k)]));
            if (!predictorsInRange(dc.data(), h.components))
                return partly();
            const std::int64_t m = mcuBase + std::int64_t(i - from);
            result.reached = WalkState{s.base + here.bit, m, dc};
            if (m == h.mcus) {
                out.endBit = s.base + here.bit;
                result.scan = std::move(out);
                return result;
            }
            if (next < rows.size() && std::int64_t(rows[next]) * h.mcusPerIMcuRow == m) {
                out.points.push_back({rows[next++], s.base + here.bit, dc});
                if (reach == JpegScanReach::LastRow && next == rows.size()) {
                    out.endBit = s.base + here.bit;
                    result.scan = std::move(out);
                    return result;
                }
            }
        }
        if (!c.syncMine)
            return partly();
        const Mark &theirs = parts[following].log[*c.syncNext];
        for (int k = 0; k < kMaxScanComponents; ++k)
            shift[std::size_t(k)] = std::uint32_t(dc[std::size_t(k)]) - theirs.dc[std::size_t(k)];
        mcuBase += std::int64_t(stop - from);
        from = *c.syncNext;
        t = following;
    }
    return partly();
}

} // namespace

std::optional<JpegEntropyScan> scanEntropySpeculative(const JpegScanHeader &h, std::span<const std::uint8_t> data,
                                                      std::span<const int> rows, WorkerPool &pool, int chunks,
                                                      std::size_t minChunkBytes, JpegSpeculationWork *work,
                                                      JpegScanReach reach)
{
    return speculate(h, data, rows, pool, chunks, minChunkBytes, work, reach,
                     WalkState{std::uint64_t(h.scanStart) * 8, 0, {}})
        .scan;
}

bool scansInChunks(const JpegScanHeader &h)
{
    return h.restartInterval == 0 && h.mcus >= kMinSpeculativeMcus && h.mcus <= std::int64_t(kMaxSpeculativeMarks / 2);
}

std::uint64_t speculativeScanBytes(const JpegScanHeader &h, int chunks)
{
    if (!scansInChunks(h) || chunks < 2)
        return 0;
    // The logs reserve the frame's MCUs and one for each chunk, and grow to
    // twice what they hold at most.
    const std::uint64_t count = std::uint64_t(std::max(chunks, 1));
    const std::uint64_t reserved = std::uint64_t(std::max<std::int64_t>(h.mcus, 0)) + count;
    return (reserved + 2 * std::uint64_t(speculativeMarks(h))) * sizeof(Mark);
}

std::optional<JpegEntropyScan> scanForPoints(const JpegScanHeader &h, std::span<const std::uint8_t> data,
                                             std::span<const int> rows, WorkerPool &pool)
{
    if (rows.empty() || h.scanStart > data.size() || h.iMcuRows < 1)
        return std::nullopt;
    if (!scansInChunks(h) || pool.threadCount() < 2)
        return scanEntropy(h, data, rows, JpegScanReach::LastRow);
    JpegEntropyScan found;
    WalkState at{std::uint64_t(h.scanStart) * 8, 0, {}};
    for (int look = 1;; ++look) {
        // The data down to the last row at the rate of the data walked so
        // far (at first, of the whole scan), and some more; all of it at
        // the last look.
        const double walked = double(at.bit / 8 - h.scanStart);
        const double perMcu = at.mcu > 0 ? walked / double(at.mcu) : double(data.size() - h.scanStart) / double(h.mcus);
        const double toGo = double(std::int64_t(rows.back()) * h.mcusPerIMcuRow - at.mcu) * perMcu;
        const double guess = double(at.bit / 8) + toGo * kPointScanMargin + double(kPointScanSlackBytes);
        const std::size_t end =
            look == kPointScanLooks || guess >= double(data.size()) ? data.size() : std::size_t(guess);
        Speculated part = speculate(h, data.first(end), rows, pool, pool.threadCount(), kMinSpeculativeChunkBytes,
                                    nullptr, JpegScanReach::LastRow, at);
        std::vector<JpegEntropyPoint> &points = part.scan ? part.scan->points : part.points;
        found.points.insert(found.points.end(), points.begin(), points.end());
        rows = rows.subspan(points.size());
        if (part.scan) {
            found.endBit = part.scan->endBit;
            return found;
        }
        // Data that is not as expected before the end of what was looked
        // at fails the same way on the next look; so does the end itself.
        if (end == data.size() || !part.reached || part.reached->mcu <= at.mcu || rows.empty())
            return std::nullopt;
        at = *part.reached;
    }
}
