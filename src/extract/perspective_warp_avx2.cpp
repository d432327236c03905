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

// Which of four points in edge coordinates lie inside the source (NaN not).
__attribute__((target("avx2,fma"), always_inline)) inline __m256d insideOf(const Source &s, __m256d x, __m256d y)
{
    const __m256d zero = _mm256_setzero_pd();
    return _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(x, _mm256_set1_pd(s.width), _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, _mm256_set1_pd(s.height), _CMP_LT_OQ)));
}

// linearSteps() of four points, for the lanes `inside`: there the steps fit
// 32 bits (sides below 2^23 pixels); the other lanes are not used.
__attribute__((target("avx2,fma"), always_inline)) inline Positions stepsOf(__m256d x, __m256d y, __m256d inside)
{
    const __m256d scale = _mm256_set1_pd(kLinearScale), offset = _mm256_set1_pd(kEdgeToSteps);
    const __m256d keep = _mm256_and_pd(inside, _mm256_set1_pd(1.0)); // 0 outside, so that no conversion overflows
    const __m256d fx = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(x, scale), offset), keep);
    const __m256d fy = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(y, scale), offset), keep);
    const __m128i whole = _mm_set1_epi32(int(kLinearScale));
    return {_mm_sub_epi32(_mm256_cvttpd_epi32(fx), whole), _mm_sub_epi32(_mm256_cvttpd_epi32(fy), whole),
            _mm256_movemask_pd(inside)};
}

// The map of texture pixels c .. c + 3 of the row.
__attribute__((target("avx2,fma"), always_inline)) inline Positions positions(const Homography &m, double v, int c,
                                                                             const Source &s)
{
    const __m256d u = _mm256_add_pd(_mm256_set1_pd(double(c)), _mm256_set_pd(3.5, 2.5, 1.5, 0.5));
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.g), u), _mm256_set1_pd(m.h * v + 1));
    const __m256d x = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.a), u), _mm256_set1_pd(m.b * v + m.c)), w);
    const __m256d y = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.d), u), _mm256_set1_pd(m.e * v + m.f)), w);
    return stepsOf(x, y, insideOf(s, x, y));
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

// A weight in the low 16 bits of each 32-bit lane (0 .. 255) as lerpLanes()
// takes it.
__attribute__((target("avx2"), always_inline)) inline __m256i laneWeights(__m256i f)
{
    return _mm256_slli_epi32(_mm256_or_si256(f, _mm256_slli_epi32(f, 16)), 15 - kLinearFractionBits);
}

// The pixels at rowStart + x; lanes outside read pixel 0 (and are made
// black by the caller).
__attribute__((target("avx2"), always_inline)) inline __m256i gather(const int *base, __m256i rowStart, __m256i x,
                                                                    __m256i inside)
{
    return _mm256_i32gather_epi32(base, _mm256_and_si256(_mm256_add_epi32(rowStart, x), inside), 4);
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

// Where the taps of eight points lie and how they are mixed.
struct Linear8 {
    __m256i inside; // all ones in the lanes inside the source
    __m256i x0, x1; // tap columns, clamped into the source
    __m256i r0, r1; // tap rows' offsets
    __m256i wx, wy; // weights as lerpLanes() takes them
};

__attribute__((target("avx2"), always_inline)) inline Linear8 linear8(const Source &s, const Positions &lo,
                                                                     const Positions &hi)
{
    const __m256i laneBits = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    const __m256i fractionMask = _mm256_set1_epi32((1 << kLinearFractionBits) - 1);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i stride = _mm256_set1_epi32(int(s.stride));
    const int mask = lo.inside | (hi.inside << 4);
    const __m256i sx = _mm256_set_m128i(hi.x, lo.x), sy = _mm256_set_m128i(hi.y, lo.y);
    const __m256i wx = _mm256_srai_epi32(sx, kLinearFractionBits), wy = _mm256_srai_epi32(sy, kLinearFractionBits);
    const __m256i y0 = _mm256_max_epi32(wy, zero);
    const __m256i y1 = _mm256_min_epi32(_mm256_add_epi32(wy, one), _mm256_set1_epi32(s.height - 1));
    return {_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(mask), laneBits), laneBits),
            _mm256_max_epi32(wx, zero),
            _mm256_min_epi32(_mm256_add_epi32(wx, one), _mm256_set1_epi32(s.width - 1)),
            _mm256_mullo_epi32(y0, stride),
            _mm256_mullo_epi32(y1, stride),
            laneWeights(_mm256_and_si256(sx, fractionMask)),
            laneWeights(_mm256_and_si256(sy, fractionMask))};
}

// The four taps of eight points: top left and right, bottom left and right.
struct Taps {
    __m256i topLeft, topRight, bottomLeft, bottomRight;
};

__attribute__((target("avx2"), always_inline)) inline Taps gathered(const int *base, const Linear8 &l)
{
    return {gather(base, l.r0, l.x0, l.inside), gather(base, l.r0, l.x1, l.inside),
            gather(base, l.r1, l.x0, l.inside), gather(base, l.r1, l.x1, l.inside)};
}

// The pixel at `index` (0 .. 15) of the sixteen from `first`, in each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i pick16(const int *first, __m256i index, __m256i high)
{
    const __m256i low = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(first)), index);
    const __m256i upper =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + 8)), index);
    return _mm256_blendv_epi8(low, upper, high);
}

// Where the eight points' taps (all inside the source) lie on one pair of
// source rows, within sixteen pixels from the left tap of the first (the
// common case of a map near the source's own scale), they are picked out
// of four row loads, which costs less than four gathers; false where they
// do not.
__attribute__((target("avx2"), always_inline)) inline bool rowTaps(const int *base, int sourceWidth, const Linear8 &l,
                                                                   Taps &taps)
{
    const __m128i first = _mm256_castsi256_si128(l.x0);
    const __m256i left = _mm256_broadcastd_epi32(first);
    const __m256i i0 = _mm256_sub_epi32(l.x0, left), i1 = _mm256_sub_epi32(l.x1, left);
    const __m256i row0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(l.r0));
    const __m256i row1 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(l.r1));
    const __m256i off = _mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi32(15), _mm256_or_si256(i0, i1)),
                                        _mm256_or_si256(_mm256_xor_si256(l.r0, row0), _mm256_xor_si256(l.r1, row1)));
    const int x = _mm_cvtsi128_si32(first);
    if (!_mm256_testz_si256(off, off) || x + 16 > sourceWidth)
        return false;
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i high0 = _mm256_cmpgt_epi32(i0, seven), high1 = _mm256_cmpgt_epi32(i1, seven);
    const int *top = base + _mm_cvtsi128_si32(_mm256_castsi256_si128(l.r0)) + x;
    const int *bottom = base + _mm_cvtsi128_si32(_mm256_castsi256_si128(l.r1)) + x;
    taps = {pick16(top, i0, high0), pick16(top, i1, high1), pick16(bottom, i0, high0), pick16(bottom, i1, high1)};
    return true;
}

// The bilinear mix of the taps, as linearAt() gives it, in 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline Split mixed(const Taps &taps, const Linear8 &l)
{
    const Split top = lerpSplit(split(taps.topLeft), split(taps.topRight), l.wx);
    const Split bottom = lerpSplit(split(taps.bottomLeft), split(taps.bottomRight), l.wx);
    return lerpSplit(top, bottom, l.wy);
}

// The sum of the eight 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t total(__m256i v)
{
    const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i two = _mm_add_epi32(four, _mm_unpackhi_epi64(four, four));
    return std::uint32_t(_mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 1))));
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
        const Linear8 l = linear8(s, lo, hi);
        Taps taps;
        if (mask != 0xff || !rowTaps(base, s.width, l, taps))
            taps = gathered(base, l);
        const __m256i pixels = _mm256_or_si256(joined(mixed(taps, l)), black);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + c), _mm256_blendv_epi8(black, pixels, l.inside));
    }
    return c;
}

__attribute__((target("avx2,fma"))) QRgb areaMeanAvx2(const Source &s, double x0, double y0, double dxa, double dya,
                                                       double dxb, double dyb, int nu, int nv)
{
    // The nu x nv samples as one run, sample k at (a, b) = (k mod nu, k div nu),
    // eight at a time.
    const int count = nu * nv;
    const __m256d across = _mm256_set1_pd(double(nu)), perRow = _mm256_set1_pd(1.0 / nu);
    const __m256d last = _mm256_set1_pd(double(count));
    const __m256d half = _mm256_set1_pd(0.5), lanes = _mm256_set_pd(3, 2, 1, 0);
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const int *base = reinterpret_cast<const int *>(s.base);
    __m256i sumR = _mm256_setzero_si256(), sumG = sumR, sumB = sumR;
    for (int k = 0; k < count; k += 8) {
        Positions quarter[2];
        for (int h = 0; h < 2; ++h) {
            const __m256d kd = _mm256_add_pd(_mm256_set1_pd(double(k + 4 * h)), lanes);
            // (k + 1/2) / nu lies at least 1/(2 nu) from a whole number, far more
            // than the product with a rounded 1/nu can miss it by: b is exact.
            const __m256d b = _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(kd, half), perRow));
            const __m256d a = _mm256_sub_pd(kd, _mm256_mul_pd(b, across));
            const __m256d rowX = _mm256_add_pd(_mm256_set1_pd(x0), _mm256_mul_pd(_mm256_set1_pd(dxb), b));
            const __m256d rowY = _mm256_add_pd(_mm256_set1_pd(y0), _mm256_mul_pd(_mm256_set1_pd(dyb), b));
            const __m256d x = _mm256_add_pd(rowX, _mm256_mul_pd(_mm256_set1_pd(dxa), a));
            const __m256d y = _mm256_add_pd(rowY, _mm256_mul_pd(_mm256_set1_pd(dya), a));
            quarter[h] = stepsOf(x, y, _mm256_and_pd(insideOf(s, x, y), _mm256_cmp_pd(kd, last, _CMP_LT_OQ)));
        }
        if ((quarter[0].inside | quarter[1].inside) == 0)
            continue; // all black
        const Linear8 l = linear8(s, quarter[0], quarter[1]);
        const Split p = mixed(gathered(base, l), l);
        const __m256i rb = _mm256_and_si256(p.rb, l.inside), ga = _mm256_and_si256(p.ga, l.inside);
        sumB = _mm256_add_epi32(sumB, _mm256_and_si256(rb, low16));
        sumR = _mm256_add_epi32(sumR, _mm256_srli_epi32(rb, 16));
        sumG = _mm256_add_epi32(sumG, _mm256_and_si256(ga, low16));
    }
    const std::uint32_t n = std::uint32_t(count);
    return qRgb(int((total(sumR) + n / 2) / n), int((total(sumG) + n / 2) / n), int((total(sumB) + n / 2) / n)) |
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
