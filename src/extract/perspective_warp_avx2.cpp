#include "extract/perspective_warp_avx2.h"

#include <atomic>

namespace warp {
namespace {
std::atomic<bool> vectorKernelsEnabled{true};
} // namespace

void setWarpVectorKernelsEnabled(bool enabled)
{
    vectorKernelsEnabled.store(enabled, std::memory_order_relaxed);
}
} // namespace warp

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace warp {

bool linearRowAvx2Available()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has && vectorKernelsEnabled.load(std::memory_order_relaxed);
}

namespace {

struct Positions {
    __m128i x, y; // 1/256 steps of pixel-centre coordinates
    int inside;   // a bit a lane
};

// The map of texture pixels c .. c + 3 of the row.
__attribute__((target("avx2,fma"), always_inline)) inline Positions positions(const Homography &m, double v, int c,
                                                                             const Source &s)
{
    const __m256d u = _mm256_add_pd(_mm256_set1_pd(double(c)), _mm256_set_pd(3.5, 2.5, 1.5, 0.5));
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.g), u), _mm256_set1_pd(m.h * v + 1));
    const __m256d x = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.a), u), _mm256_set1_pd(m.b * v + m.c)), w);
    const __m256d y = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.d), u), _mm256_set1_pd(m.e * v + m.f)), w);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d inside =
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(x, _mm256_set1_pd(s.width), _CMP_LT_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, _mm256_set1_pd(s.height), _CMP_LT_OQ)));
    // linearSteps() in four lanes; inside the source the steps fit 32 bits
    // (sides below 2^23 pixels), outside they are not used.
    const __m256d scale = _mm256_set1_pd(kLinearScale), offset = _mm256_set1_pd(kEdgeToSteps);
    const __m256d keep = _mm256_and_pd(inside, _mm256_set1_pd(1.0)); // 0 outside, so that no conversion overflows
    const __m256d fx = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(x, scale), offset), keep);
    const __m256d fy = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(y, scale), offset), keep);
    const __m128i whole = _mm_set1_epi32(int(kLinearScale));
    return {_mm_sub_epi32(_mm256_cvttpd_epi32(fx), whole), _mm_sub_epi32(_mm256_cvttpd_epi32(fy), whole),
            _mm256_movemask_pd(inside)};
}

// Eight pixels as 16-bit lanes: the blue and red in `rb`, the green and
// alpha in `ga`.
struct Split {
    __m256i rb, ga;
};

__attribute__((target("avx2"), always_inline)) inline Split split(__m256i p)
{
    return {_mm256_and_si256(p, _mm256_set1_epi32(0x00ff00ff)), _mm256_srli_epi16(p, 8)};
}

__attribute__((target("avx2"), always_inline)) inline __m256i joined(Split p)
{
    return _mm256_or_si256(p.rb, _mm256_slli_epi16(p.ga, 8));
}

// lerpPacked() on each 16-bit lane: p + ((q - p) f + 128) >> 8, which is
// (p (256 - f) + q f + 128) >> 8 exactly; the rounded high half of
// (q - p) * (f << 7) is that shift, f < 256 keeping f << 7 in range.
// `weight` holds f << 7 in every 16-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i lerpLanes(__m256i p, __m256i q, __m256i weight)
{
    return _mm256_add_epi16(p, _mm256_mulhrs_epi16(_mm256_sub_epi16(q, p), weight));
}

__attribute__((target("avx2"), always_inline)) inline Split lerpSplit(Split p, Split q, __m256i weight)
{
    return {lerpLanes(p.rb, q.rb, weight), lerpLanes(p.ga, q.ga, weight)};
}

// lerpPacked() on eight pixels; `weight` as lerpLanes() takes it.
__attribute__((target("avx2"), always_inline)) inline __m256i lerp8(__m256i p, __m256i q, __m256i weight)
{
    return joined(lerpSplit(split(p), split(q), weight));
}

// A weight in the low 16 bits of each 32-bit lane (0 .. 255) as lerpLanes()
// takes it.
__attribute__((target("avx2"), always_inline)) inline __m256i laneWeights(__m256i f)
{
    return _mm256_slli_epi32(_mm256_or_si256(f, _mm256_slli_epi32(f, 16)), 15 - kLinearFractionBits);
}

__attribute__((target("avx2"), always_inline)) inline __m128i laneWeights(__m128i f)
{
    return _mm_slli_epi32(_mm_or_si128(f, _mm_slli_epi32(f, 16)), 15 - kLinearFractionBits);
}

// The pixels at rowStart + x; lanes outside read pixel 0 (and are made
// black by the caller).
__attribute__((target("avx2"), always_inline)) inline __m256i gather(const int *base, __m256i rowStart, __m256i x,
                                                                    __m256i inside)
{
    return _mm256_i32gather_epi32(base, _mm256_and_si256(_mm256_add_epi32(rowStart, x), inside), 4);
}

__attribute__((target("avx2"), always_inline)) inline __m128i gather4(const int *base, __m128i rowStart, __m128i x,
                                                                     __m128i inside)
{
    return _mm_i32gather_epi32(base, _mm_and_si128(_mm_add_epi32(rowStart, x), inside), 4);
}

// How far ahead of the pixels being mixed the kernel asks for the source
// lines they will need: the map walks across source rows, so the lines of
// each row it meets are fresh ones no hardware prefetcher foresees, and
// without asking early every one of them stalls the gathers.
constexpr int kPrefetchAhead = 64; // texture pixels

// Asks for the cache lines holding the taps around source point (x, y),
// clamped into the source, for both rows of taps.
__attribute__((target("avx2,fma"), always_inline)) inline void prefetchTaps(const Source &s, double x, double y)
{
    if (!(x >= 0 && x < s.width && y >= 0 && y < s.height))
        return; // black there, NaN too
    const int px = int(x - 0.5), py = int(y - 0.5); // -0.5 .. 0 truncates to 0
    const QRgb *top = s.base + qsizetype(py) * s.stride + px;
    _mm_prefetch(reinterpret_cast<const char *>(top), _MM_HINT_T0);
    if (py + 1 < s.height)
        _mm_prefetch(reinterpret_cast<const char *>(top + s.stride), _MM_HINT_T0);
}

// The four taps of eight pixels: top left and right, bottom left and right.
struct Taps {
    __m256i topLeft, topRight, bottomLeft, bottomRight;
};

// The pixel at `index` (0 .. 15) of the sixteen from `first`, in each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i pick16(const int *first, __m256i index, __m256i high)
{
    const __m256i low = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(first)), index);
    const __m256i upper =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + 8)), index);
    return _mm256_blendv_epi8(low, upper, high);
}

// Where the eight pixels' taps lie on one pair of source rows, within
// sixteen pixels from the left tap of the first (the common case of a map
// near the source's own scale), they are picked out of four row loads,
// which costs less than four gathers; false where they do not.
__attribute__((target("avx2"), always_inline)) inline bool rowTaps(const int *base, int sourceWidth, __m256i x0,
                                                                   __m256i x1, __m256i r0, __m256i r1, Taps &taps)
{
    const __m128i first = _mm256_castsi256_si128(x0);
    const __m256i left = _mm256_broadcastd_epi32(first);
    const __m256i i0 = _mm256_sub_epi32(x0, left), i1 = _mm256_sub_epi32(x1, left);
    const __m256i row0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(r0));
    const __m256i row1 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(r1));
    const __m256i off = _mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi32(15), _mm256_or_si256(i0, i1)),
                                        _mm256_or_si256(_mm256_xor_si256(r0, row0), _mm256_xor_si256(r1, row1)));
    const int x = _mm_cvtsi128_si32(first);
    if (!_mm256_testz_si256(off, off) || x + 16 > sourceWidth)
        return false;
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i high0 = _mm256_cmpgt_epi32(i0, seven), high1 = _mm256_cmpgt_epi32(i1, seven);
    const int *top = base + _mm_cvtsi128_si32(_mm256_castsi256_si128(r0)) + x;
    const int *bottom = base + _mm_cvtsi128_si32(_mm256_castsi256_si128(r1)) + x;
    taps = {pick16(top, i0, high0), pick16(top, i1, high1), pick16(bottom, i0, high0), pick16(bottom, i1, high1)};
    return true;
}

} // namespace

__attribute__((target("avx2,fma"))) int warpLinearRowAvx2(const Source &source, const Homography &map, QRgb *out,
                                                           int width, int row)
{
    // Copies: the stores to `out` could alias the originals, which would
    // make the compiler load them again on every step.
    const Source s = source;
    const Homography m = map;
    const double v = row + 0.5;
    const __m256i laneBits = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    const __m256i fractionMask = _mm256_set1_epi32((1 << kLinearFractionBits) - 1);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i lastX = _mm256_set1_epi32(s.width - 1), lastY = _mm256_set1_epi32(s.height - 1);
    const __m256i stride = _mm256_set1_epi32(int(s.stride));
    const __m256i black = _mm256_set1_epi32(int(kBlack));
    const int *base = reinterpret_cast<const int *>(s.base);
    int c = 0;
    const double aheadX = m.b * v + m.c, aheadY = m.e * v + m.f, aheadW = m.h * v + 1;
    for (; c + 8 <= width; c += 8) {
        const double u = c + kPrefetchAhead + 4.5, w = 1 / (m.g * u + aheadW); // no need to be exact here
        prefetchTaps(s, (m.a * u + aheadX) * w, (m.d * u + aheadY) * w);
        const Positions lo = positions(m, v, c, s), hi = positions(m, v, c + 4, s);
        const int mask = lo.inside | (hi.inside << 4);
        if (mask == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + c), black);
            continue;
        }
        const __m256i inside = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(mask), laneBits), laneBits);
        const __m256i sx = _mm256_set_m128i(hi.x, lo.x), sy = _mm256_set_m128i(hi.y, lo.y);
        const __m256i wx = _mm256_srai_epi32(sx, kLinearFractionBits), wy = _mm256_srai_epi32(sy, kLinearFractionBits);
        const __m256i fx = _mm256_and_si256(sx, fractionMask), fy = _mm256_and_si256(sy, fractionMask);
        const __m256i x0 = _mm256_max_epi32(wx, zero), x1 = _mm256_min_epi32(_mm256_add_epi32(wx, one), lastX);
        const __m256i y0 = _mm256_max_epi32(wy, zero), y1 = _mm256_min_epi32(_mm256_add_epi32(wy, one), lastY);
        const __m256i r0 = _mm256_mullo_epi32(y0, stride), r1 = _mm256_mullo_epi32(y1, stride);
        const __m256i wxw = laneWeights(fx), wyw = laneWeights(fy);
        Taps taps;
        if (mask != 0xff || !rowTaps(base, s.width, x0, x1, r0, r1, taps))
            taps = {gather(base, r0, x0, inside), gather(base, r0, x1, inside), gather(base, r1, x0, inside),
                    gather(base, r1, x1, inside)};
        const Split top = lerpSplit(split(taps.topLeft), split(taps.topRight), wxw);
        const Split bottom = lerpSplit(split(taps.bottomLeft), split(taps.bottomRight), wxw);
        const __m256i mixed = _mm256_or_si256(joined(lerpSplit(top, bottom, wyw)), black);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + c), _mm256_blendv_epi8(black, mixed, inside));
    }
    return c;
}

__attribute__((target("avx2,fma"))) QRgb areaMeanAvx2(const Source &s, double x0, double y0, double dxa, double dya,
                                                       double dxb, double dyb, int nu, int nv)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d right = _mm256_set1_pd(s.width), bottom = _mm256_set1_pd(s.height);
    const __m256d scale = _mm256_set1_pd(kLinearScale), offset = _mm256_set1_pd(kEdgeToSteps);
    const __m256d stepX = _mm256_set1_pd(dxa), stepY = _mm256_set1_pd(dya);
    const __m128i whole = _mm_set1_epi32(int(kLinearScale));
    const __m128i fractionMask = _mm_set1_epi32((1 << kLinearFractionBits) - 1);
    const __m128i lastX = _mm_set1_epi32(s.width - 1), lastY = _mm_set1_epi32(s.height - 1);
    const __m128i stride = _mm_set1_epi32(int(s.stride)), one = _mm_set1_epi32(1), izero = _mm_setzero_si128();
    const __m128i byte = _mm_set1_epi32(0xff);
    const int *base = reinterpret_cast<const int *>(s.base);
    __m128i sumR = izero, sumG = izero, sumB = izero;
    for (int b = 0; b < nv; ++b) {
        const __m256d rowX = _mm256_set1_pd(x0 + dxb * b), rowY = _mm256_set1_pd(y0 + dyb * b);
        for (int a = 0; a < nu; a += 4) {
            const __m256d k = _mm256_add_pd(_mm256_set1_pd(double(a)), _mm256_set_pd(3, 2, 1, 0));
            const __m256d x = _mm256_add_pd(rowX, _mm256_mul_pd(stepX, k));
            const __m256d y = _mm256_add_pd(rowY, _mm256_mul_pd(stepY, k));
            __m256d inside = _mm256_and_pd(
                _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(x, right, _CMP_LT_OQ)),
                _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, bottom, _CMP_LT_OQ)));
            inside = _mm256_and_pd(inside, _mm256_cmp_pd(k, _mm256_set1_pd(double(nu)), _CMP_LT_OQ));
            const int mask = _mm256_movemask_pd(inside);
            if (mask == 0)
                continue;
            const __m256d keep = _mm256_and_pd(inside, _mm256_set1_pd(1.0));
            const __m128i sx = _mm_sub_epi32(
                _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(x, scale), offset), keep)), whole);
            const __m128i sy = _mm_sub_epi32(
                _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(y, scale), offset), keep)), whole);
            const __m128i in = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(mask), _mm_set_epi32(8, 4, 2, 1)),
                                               _mm_set_epi32(8, 4, 2, 1));
            const __m128i wx = _mm_srai_epi32(sx, kLinearFractionBits), wy = _mm_srai_epi32(sy, kLinearFractionBits);
            const __m128i fx = _mm_and_si128(sx, fractionMask), fy = _mm_and_si128(sy, fractionMask);
            const __m128i xa = _mm_max_epi32(wx, izero), xb = _mm_min_epi32(_mm_add_epi32(wx, one), lastX);
            const __m128i r0 = _mm_mullo_epi32(_mm_max_epi32(wy, izero), stride);
            const __m128i r1 = _mm_mullo_epi32(_mm_min_epi32(_mm_add_epi32(wy, one), lastY), stride);
            // Two pixels' lerps a 256-bit vector: (top left, top right) and (bottom left, bottom right).
            const __m256i left = _mm256_set_m128i(gather4(base, r1, xa, in), gather4(base, r0, xa, in));
            const __m256i rightPixels = _mm256_set_m128i(gather4(base, r1, xb, in), gather4(base, r0, xb, in));
            const __m128i wxw = laneWeights(fx);
            const __m256i rows = lerp8(left, rightPixels, _mm256_set_m128i(wxw, wxw));
            const __m128i wyw = laneWeights(fy);
            const __m256i mixed = lerp8(_mm256_castsi128_si256(_mm256_castsi256_si128(rows)),
                                        _mm256_castsi128_si256(_mm256_extracti128_si256(rows, 1)),
                                        _mm256_castsi128_si256(wyw));
            const __m128i p = _mm_and_si128(_mm256_castsi256_si128(mixed), in);
            sumB = _mm_add_epi32(sumB, _mm_and_si128(p, byte));
            sumG = _mm_add_epi32(sumG, _mm_and_si128(_mm_srli_epi32(p, 8), byte));
            sumR = _mm_add_epi32(sumR, _mm_and_si128(_mm_srli_epi32(p, 16), byte));
        }
    }
    alignas(16) std::uint32_t r[4], g[4], bl[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(r), sumR);
    _mm_store_si128(reinterpret_cast<__m128i *>(g), sumG);
    _mm_store_si128(reinterpret_cast<__m128i *>(bl), sumB);
    const auto total = [](const std::uint32_t *v) { return v[0] + v[1] + v[2] + v[3]; };
    const std::uint32_t n = std::uint32_t(nu * nv);
    return qRgb(int((total(r) + n / 2) / n), int((total(g) + n / 2) / n), int((total(bl) + n / 2) / n)) |
           kBlack;
}

} // namespace warp

#else

namespace warp {
bool linearRowAvx2Available() { return false; }
int warpLinearRowAvx2(const Source &, const Homography &, QRgb *, int, int) { return 0; }
QRgb areaMeanAvx2(const Source &, double, double, double, double, double, double, int, int) { return kBlack; }
} // namespace warp

#endif
