#include "extract/column_sweep_avx2.h"

#ifdef FLATORA_SWEEP_AVX2

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sweep {

namespace {

void markStops(Block &b, int offset, int bits, std::int64_t row, StopKind kind)
{
    b.stopped = true;
    for (int k = 0; k < kLanes; ++k)
        if (bits >> k & 1) {
            b.stopKind[offset + k] = kind;
            b.stopRow[offset + k] = std::int32_t(row);
        }
}

// Writes row r of a vector's pixels, `column` pointing at the vector's first
// pixel in row 0: the source pixels of the lanes in `gather`, black in the
// others. Lanes that have ended are written too, below their last sample:
// the caller paints those pixels afterwards. With `prefetch`, asks for the
// source line of lane 0 `ahead` pixels on.
__attribute__((target("avx2"), always_inline)) inline void writeRow(QRgb *column, std::int64_t r, qsizetype stride, __m256i writable,
                                                                     bool wholeVector, const int *srcBase,
                                                                     __m256i srcStride, __m256i ix, __m256i iy,
                                                                     __m256i gather, bool prefetch, qsizetype ahead)
{
    const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(iy, srcStride), ix);
    const __m256i pixels = _mm256_or_si256(
        _mm256_mask_i32gather_epi32(_mm256_set1_epi32(std::int32_t(kBlack)), srcBase, index, gather, 4),
        _mm256_set1_epi32(std::int32_t(kOpaque)));
    QRgb *out = column + r * stride;
    // The target line some rows on: its read for the write is then under way.
    _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<std::uintptr_t>(out) +
                                                std::uintptr_t(stride * 4 * kPrefetchTargetRows)),
                 _MM_HINT_T0);
    if (wholeVector)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), pixels);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int *>(out), writable, pixels);
    if (prefetch) { // a hint only: the address may lie anywhere and is never read
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(srcBase);
        _mm_prefetch(reinterpret_cast<const char *>(base + std::uintptr_t((_mm256_cvtsi256_si32(index) + ahead) * 4)),
                     _MM_HINT_T0);
    }
}

// True when no active lane of the vector can fail, stall or reach the sample
// limit within `rows` more samples, so that the row loop may skip those
// tests. After k adds |v| <= |v0| + k * (|step| + 64) while |v| < 2^30 (half
// a float step there is at most 32), and v + step > v whenever
// step > |v| * 2^-24, the largest half float step at |v|.
__attribute__((target("avx2"))) bool bandIsPlain(__m256 x, __m256 y, __m256 stepX, __m256 stepY, __m256i act,
                                                   std::int64_t r, std::int64_t rows, std::int64_t limit)
{
    if (r + rows >= limit)
        return false;
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 k = _mm256_set1_ps(float(rows));
    const __m256 slack = _mm256_set1_ps(64.0f);
    const __m256 reachX = _mm256_add_ps(_mm256_and_ps(x, magnitude),
                                        _mm256_mul_ps(k, _mm256_add_ps(_mm256_and_ps(stepX, magnitude), slack)));
    const __m256 reachY = _mm256_add_ps(_mm256_and_ps(y, magnitude),
                                        _mm256_mul_ps(k, _mm256_add_ps(_mm256_and_ps(stepY, magnitude), slack)));
    const __m256 range = _mm256_set1_ps(1073741824.0f); // 2^30
    const __m256 ok = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(reachX, range, _CMP_LT_OQ), _mm256_cmp_ps(reachY, range, _CMP_LT_OQ)),
        _mm256_cmp_ps(reachY, _mm256_mul_ps(stepY, _mm256_set1_ps(8388608.0f)), _CMP_LT_OQ)); // 2^23: a margin
    return _mm256_testz_si256(_mm256_andnot_si256(_mm256_castps_si256(ok), act), act);
}

// One vector of a block from row `r` up to `rowEnd` (exclusive), or until its
// lanes have all ended; Write when the rows lie in the texture and the lanes'
// columns at least partly too. Returns false once the lanes have all ended.
template <bool Write>
__attribute__((target("avx2"))) bool advanceVector(Block &b, int o, std::int64_t r, std::int64_t rowEnd,
                                                     const Setup &setup, const SourcePixels &src,
                                                     const TargetPixels &dst, bool wholeVector)
{
    const __m256i intMin = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m256i srcWidth = _mm256_set1_epi32(src.width);
    const __m256i srcHeight = _mm256_set1_epi32(src.height);
    const __m256i lastX = _mm256_set1_epi32(src.width - 1);
    const __m256i lastY = _mm256_set1_epi32(src.height - 1);
    const __m256i srcStride = _mm256_set1_epi32(std::int32_t(src.stride));
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const int *srcBase = reinterpret_cast<const int *>(src.base);
    const std::int64_t limit = setup.columnSampleLimit;

    __m256 x = _mm256_load_ps(b.x + o);
    __m256 y = _mm256_load_ps(b.y + o);
    const __m256 stepX = _mm256_load_ps(b.stepX + o);
    const __m256 stepY = _mm256_load_ps(b.stepY + o);
    const __m256 bottomY = _mm256_load_ps(b.bottomY + o);
    __m256i act = _mm256_load_si256(reinterpret_cast<const __m256i *>(b.act + o));
    __m256i taken = _mm256_load_si256(reinterpret_cast<const __m256i *>(b.taken + o));
    const __m256i writable = _mm256_load_si256(reinterpret_cast<const __m256i *>(b.writable + o));

    // Source offset of the lane-0 sample kPrefetchRows rows on.
    const float aheadX = kPrefetchRows * b.stepX[o], aheadY = kPrefetchRows * b.stepY[o];
    const bool prefetch = Write && src.base && std::fabs(aheadX) < 65536.0f && std::fabs(aheadY) < 65536.0f;
    const qsizetype ahead = prefetch ? qsizetype(std::lrint(aheadY)) * src.stride + qsizetype(std::lrint(aheadX)) : 0;
    QRgb *column = Write ? dst.base + b.first + o : nullptr;

    bool alive = true;
    if (src.base && bandIsPlain(x, y, stepX, stepY, act, r, rowEnd - r, limit)) {
        for (; r < rowEnd; ++r) {
            // cvtps rounds in the default mode: to nearest, halves to even.
            const __m256i ix = _mm256_cvtps_epi32(x);
            const __m256i iy = _mm256_cvtps_epi32(y);
            if constexpr (Write) {
                const __m256i inside = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(ix, lastX), ix),
                                                        _mm256_cmpeq_epi32(_mm256_min_epu32(iy, lastY), iy));
                writeRow(column, r, dst.stride, writable, wholeVector, srcBase, srcStride, ix, iy,
                         _mm256_and_si256(inside, act), prefetch, ahead);
            }
            taken = _mm256_sub_epi32(taken, act);
            x = _mm256_add_ps(x, stepX);
            y = _mm256_add_ps(y, stepY);
            act = _mm256_and_si256(act, _mm256_castps_si256(_mm256_cmp_ps(y, bottomY, _CMP_LE_OQ)));
            if (_mm256_testz_si256(act, act)) {
                alive = false;
                break;
            }
        }
    } else {
        for (; r < rowEnd; ++r) {
            // cvtps gives INT_MIN for what is beyond 32 bits (and for -2^31 itself).
            const __m256i ix = _mm256_cvtps_epi32(x);
            const __m256i iy = _mm256_cvtps_epi32(y);
            if (!_mm256_testz_si256(_mm256_or_si256(_mm256_cmpeq_epi32(ix, intMin), _mm256_cmpeq_epi32(iy, intMin)), act)) {
                const __m256 low = _mm256_set1_ps(kRoundLow), end = _mm256_set1_ps(kRoundEnd);
                const __m256 okX = _mm256_and_ps(_mm256_cmp_ps(x, low, _CMP_GE_OQ), _mm256_cmp_ps(x, end, _CMP_LT_OQ));
                const __m256 okY = _mm256_and_ps(_mm256_cmp_ps(y, low, _CMP_GE_OQ), _mm256_cmp_ps(y, end, _CMP_LT_OQ));
                const __m256i ok = _mm256_castps_si256(_mm256_and_ps(okX, okY));
                const int bad = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(ok, act)));
                if (bad) {
                    markStops(b, o, bad, r, kRounding);
                    act = _mm256_and_si256(act, ok);
                }
            }
            if constexpr (Write) {
                const __m256i inside = _mm256_and_si256(
                    _mm256_and_si256(_mm256_cmpgt_epi32(ix, minusOne), _mm256_cmpgt_epi32(srcWidth, ix)),
                    _mm256_and_si256(_mm256_cmpgt_epi32(iy, minusOne), _mm256_cmpgt_epi32(srcHeight, iy)));
                writeRow(column, r, dst.stride, writable, wholeVector, srcBase, srcStride, ix, iy,
                         _mm256_and_si256(inside, act), prefetch, ahead);
            }
            taken = _mm256_sub_epi32(taken, act);
            const __m256 nextX = _mm256_add_ps(x, stepX);
            const __m256 nextY = _mm256_add_ps(y, stepY);
            __m256i more = _mm256_and_si256(act, _mm256_castps_si256(_mm256_cmp_ps(nextY, bottomY, _CMP_LE_OQ)));
            const __m256i grows = _mm256_castps_si256(_mm256_cmp_ps(nextY, y, _CMP_GT_OQ));
            const __m256i stuck = _mm256_andnot_si256(grows, more);
            if (!_mm256_testz_si256(stuck, stuck)) {
                markStops(b, o, _mm256_movemask_ps(_mm256_castsi256_ps(stuck)), r + 1, kNoEnd);
                more = _mm256_and_si256(more, grows);
            }
            if (r + 1 == limit && !_mm256_testz_si256(more, more)) {
                markStops(b, o, _mm256_movemask_ps(_mm256_castsi256_ps(more)), r + 1, kTooMany);
                more = _mm256_setzero_si256();
            }
            x = nextX;
            y = nextY;
            act = more;
            if (_mm256_testz_si256(act, act)) {
                alive = false;
                break;
            }
        }
    }
    _mm256_store_ps(b.x + o, x);
    _mm256_store_ps(b.y + o, y);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b.act + o), act);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b.taken + o), taken);
    return alive;
}

} // namespace

// Takes the block's samples up to row `rowEnd` (exclusive) or until all its
// lanes have ended, one vector at a time.
__attribute__((target("avx2"))) void advanceBlockAvx2(Block &b, const Setup &setup, const SourcePixels &src,
                                                        const TargetPixels &dst, std::int64_t rowEnd)
{
    const int vectors = (b.lanes + kLanes - 1) / kLanes;
    const int visibleLanes = int(std::clamp<std::int64_t>(std::int64_t(dst.width) - b.first, 0, b.lanes));
    const std::int64_t writeEnd = std::min<std::int64_t>(rowEnd, dst.height);
    for (int v = 0; v < vectors; ++v) {
        if (!(b.live >> v & 1u))
            continue;
        const int o = v * kLanes;
        std::int64_t r = b.row;
        bool alive = true;
        if (o < visibleLanes && r < writeEnd) {
            alive = advanceVector<true>(b, o, r, writeEnd, setup, src, dst, o + kLanes <= visibleLanes);
            r = writeEnd;
        }
        if (alive && r < rowEnd)
            alive = advanceVector<false>(b, o, r, rowEnd, setup, src, dst, false);
        if (!alive)
            b.live &= ~(1u << v);
    }
    b.row = rowEnd;
}

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace sweep

#endif // FLATORA_SWEEP_AVX2
