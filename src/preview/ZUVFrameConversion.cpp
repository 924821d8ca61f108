/*
 * Converts 32-bit pictures to packed 4:2:2, planar 4:2:0, reversed byte order and RGB, row by row.
 * The YCbCr converters pick a Matrix of 15-bit coefficients and put single pixels, or for chroma
 * the sum of 2 or 4 pixels, through component(). With SSE2, Sse2Matrix holds the same coefficients
 * in vector order, and cbycr4() and luma4() take four pixels at a time before the scalar loops
 * finish the row. The row pointers are __restrict, so source and destination rows must not
 * overlap.
 */
#include "preview/ZUVFrameConversion.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zuv::preview {
namespace {

// Coefficients in 15-bit fixed point, each row: R, G, B, offset. Products of
// 16-bit coefficients and 16-bit sums of samples let the compiler use
// widening 16-bit multiplies.
struct Matrix {
    // The fourth entry is a plain output level (0, 16 or 128), not fixed point; component() and
    // Sse2Matrix shift it up before adding it.
    int16_t y[4], cb[4], cr[4];
};
constexpr int kFractionBits = 15;

constexpr int16_t fixed(double c) {
    return int16_t(c * (1 << kFractionBits) + (c < 0 ? -0.5 : 0.5));
}

// The Y' coefficients add up to exactly 32768, so a grey keeps its level: 16 stays 16 and 235
// stays 235. Those of each chroma row cancel to within one unit, which puts greys at 128.
constexpr Matrix kBT709StudioRGB = {
    {fixed(0.213), fixed(0.715), fixed(0.072), 0},
    {fixed(-0.117), fixed(-0.394), fixed(0.511), 128},
    {fixed(0.511), fixed(-0.464), fixed(-0.047), 128},
};
// Here the Y' coefficients add up to 28147, so black lands on 16 and white on (28147 * 255 + 16 *
// 32768 + 16384) >> 15 = 235.
constexpr Matrix kFullRangeRGB = {
    {fixed(0.257), fixed(0.504), fixed(0.098), 16},
    {fixed(-0.148), fixed(-0.291), fixed(0.439), 128},
    {fixed(0.439), fixed(-0.368), fixed(-0.071), 128},
};

// Needed because saturated colours leave the byte range: pure blue through kBT709StudioRGB has Cb
// = 0.511 * 255 + 128, about 258, which becomes 255.
inline uint8_t clampByte(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One component of r, g, b that are the sums of 2^shift pixels, rounded.
inline uint8_t component(const int16_t (&k)[4], int16_t r, int16_t g, int16_t b, int shift) {
    // The factor 2^shift in the sums is shifted out together with the fraction bits, so the mean
    // and the matrix share one rounding. The offset and the half are scaled to match. Four samples
    // add up to 1020 at most, which int16_t holds, and the products fit int32_t.
    const int total = kFractionBits + shift;
    return clampByte((int32_t(k[0]) * r + int32_t(k[1]) * g + int32_t(k[2]) * b + (int32_t(k[3]) << total) +
                      (1 << (total - 1))) >>
                     total);
}

#ifdef __SSE2__
// Four BGRA pixels at a time. pmaddwd multiplies 16-bit samples by 16-bit
// coefficients and adds neighbours: B*kb + G*kg and R*kr + A*0, whose halves
// are then added. The arithmetic is the scalar one, so both give the same bytes.
struct Sse2Matrix {
    // The coefficients lie in the byte order of BGRA, with 0 over alpha. cBias alternates Cb and
    // Cr, the order cbycr4() brings its sums into before adding it; the two must change together.
    __m128i y, cb, cr;
    __m128i yBias, cBias; // offsets and rounding, for 1 and for 2 samples
    explicit Sse2Matrix(const Matrix &m)
        : y(_mm_setr_epi16(m.y[2], m.y[1], m.y[0], 0, m.y[2], m.y[1], m.y[0], 0)),
          cb(_mm_setr_epi16(m.cb[2], m.cb[1], m.cb[0], 0, m.cb[2], m.cb[1], m.cb[0], 0)),
          cr(_mm_setr_epi16(m.cr[2], m.cr[1], m.cr[0], 0, m.cr[2], m.cr[1], m.cr[0], 0)),
          yBias(_mm_set1_epi32((int32_t(m.y[3]) << kFractionBits) + (1 << (kFractionBits - 1)))),
          cBias(_mm_setr_epi32((int32_t(m.cb[3]) << (kFractionBits + 1)) + (1 << kFractionBits),
                               (int32_t(m.cr[3]) << (kFractionBits + 1)) + (1 << kFractionBits),
                               (int32_t(m.cb[3]) << (kFractionBits + 1)) + (1 << kFractionBits),
                               (int32_t(m.cr[3]) << (kFractionBits + 1)) + (1 << kFractionBits))) {}
};

// [a0 + a1, a2 + a3, b0 + b1, b2 + b3]
inline __m128i addNeighbours(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Y' of four pixels (16-bit samples of pixels 0, 1 and 2, 3), as 32-bit values.
inline __m128i luma4(const Sse2Matrix &m, __m128i lo, __m128i hi) {
    const __m128i sums = addNeighbours(_mm_madd_epi16(lo, m.y), _mm_madd_epi16(hi, m.y));
    return _mm_srai_epi32(_mm_add_epi32(sums, m.yBias), kFractionBits);
}

// Cb Y0 Cr Y1 Cb Y2 Cr Y3 of four BGRA pixels.
inline void cbycr4(const Sse2Matrix &m, const uint8_t *in, uint8_t *out) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(pixels, zero), hi = _mm_unpackhi_epi8(pixels, zero);
    const __m128i y = luma4(m, lo, hi);
    // The sums of each pair, then Cb and Cr of both pairs: [Cb01, Cb23, Cr01, Cr23].
    const __m128i pairs = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    __m128i c = addNeighbours(_mm_madd_epi16(pairs, m.cb), _mm_madd_epi16(pairs, m.cr));
    // Puts each pair's Cb beside its Cr, so that cBias fits and the unpacks below can place a Y'
    // after each chroma value.
    c = _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0)); // Cb01, Cr01, Cb23, Cr23
    c = _mm_srai_epi32(_mm_add_epi32(c, m.cBias), kFractionBits + 1);
    // The two saturating packs do the work of clampByte(): values below 0 become 0 and those above
    // 255 become 255.
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi32(c, y), _mm_unpackhi_epi32(c, y));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(words, words));
}

// Y' of four BGRA pixels.
inline void luma4(const Sse2Matrix &m, const uint8_t *in, uint8_t *out) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = luma4(m, _mm_unpacklo_epi8(pixels, zero), _mm_unpackhi_epi8(pixels, zero));
    const __m128i words = _mm_packs_epi32(y, y);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
}
#endif

} // namespace

void convertBGRAToCbYCr422(const uint8_t *bgra, size_t bgraRowBytes, uint8_t *cbycr, size_t cbycrRowBytes,
                           int32_t width, int32_t height, YCbCrMatrix which) {
    const Matrix &m = which == YCbCrMatrix::FullRangeRGB ? kFullRangeRGB : kBT709StudioRGB;
    const int32_t pairs = width / 2;
#ifdef __SSE2__
    const Sse2Matrix sse(m);
#endif
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *__restrict in = bgra + size_t(row) * bgraRowBytes;
        uint8_t *__restrict out = cbycr + size_t(row) * cbycrRowBytes;
        int32_t i = 0;
#ifdef __SSE2__
        // With width 7 there are 3 pairs: one vector step takes pixels 0 to 3, the scalar loop
        // pixels 4 and 5, and the odd branch pixel 6. The bound keeps the 16-byte load inside the
        // row.
        for (; i + 2 <= pairs; i += 2)
            cbycr4(sse, in + 8 * i, out + 4 * i);
#endif
        for (; i < pairs; ++i) {
            const uint8_t *p = in + 8 * i;
            const int16_t b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[4], g1 = p[5], r1 = p[6];
            uint8_t *o = out + 4 * i;
            const int16_t r = int16_t(r0 + r1), g = int16_t(g0 + g1), b = int16_t(b0 + b1);
            o[0] = component(m.cb, r, g, b, 1);
            o[1] = component(m.y, r0, g0, b0, 0);
            o[2] = component(m.cr, r, g, b, 1);
            o[3] = component(m.y, r1, g1, b1, 0);
        }
        // The last pixel still fills a whole 4-byte group, its Y' stored twice, so a row takes 4 *
        // ((width + 1) / 2) bytes: 16 for width 7.
        if (width % 2) {
            const uint8_t *p = in + 8 * pairs;
            uint8_t *o = out + 4 * pairs;
            o[0] = component(m.cb, p[2], p[1], p[0], 0);
            o[1] = o[3] = component(m.y, p[2], p[1], p[0], 0);
            o[2] = component(m.cr, p[2], p[1], p[0], 0);
        }
    }
}

void convertBGRAToYCbCr420(const uint8_t *bgra, size_t bgraRowBytes, uint8_t *const planes[3],
                           const size_t planeRowBytes[3], int32_t width, int32_t height) {
    const Matrix &m = kBT709StudioRGB;
#ifdef __SSE2__
    const Sse2Matrix sse(m);
#endif
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *__restrict in = bgra + size_t(row) * bgraRowBytes;
        uint8_t *__restrict y = planes[0] + size_t(row) * planeRowBytes[0];
        int32_t x = 0;
#ifdef __SSE2__
        for (; x + 4 <= width; x += 4)
            luma4(sse, in + 4 * x, y + x);
#endif
        for (; x < width; ++x)
            y[x] = component(m.y, in[4 * x + 2], in[4 * x + 1], in[4 * x], 0);
    }
    // Halving rounds down, so with an odd width or height the last column or row gets its Y' but
    // adds nothing to the chroma planes.
    for (int32_t row = 0; row < height / 2; ++row) {
        const uint8_t *__restrict top = bgra + size_t(2 * row) * bgraRowBytes;
        const uint8_t *__restrict bottom = top + bgraRowBytes;
        uint8_t *__restrict cb = planes[1] + size_t(row) * planeRowBytes[1];
        uint8_t *__restrict cr = planes[2] + size_t(row) * planeRowBytes[2];
        for (int32_t x = 0; x < width / 2; ++x) {
            const uint8_t *t = top + 8 * x, *u = bottom + 8 * x;
            const auto b = int16_t(t[0] + t[4] + u[0] + u[4]), g = int16_t(t[1] + t[5] + u[1] + u[5]),
                       r = int16_t(t[2] + t[6] + u[2] + u[6]);
            cb[x] = component(m.cb, r, g, b, 2);
            cr[x] = component(m.cr, r, g, b, 2);
        }
    }
}

// Cannot run in place: d[4 * x] is written before s[4 * x] is read, so the first byte of each
// pixel would be lost.
void reversePixelBytes32(const uint8_t *in, size_t inRowBytes, uint8_t *out, size_t outRowBytes,
                         int32_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *__restrict s = in + size_t(row) * inRowBytes;
        uint8_t *__restrict d = out + size_t(row) * outRowBytes;
        for (int32_t x = 0; x < width; ++x) {
            d[4 * x] = s[4 * x + 3];
            d[4 * x + 1] = s[4 * x + 2];
            d[4 * x + 2] = s[4 * x + 1];
            d[4 * x + 3] = s[4 * x];
        }
    }
}

void convertBGRAToRGB(const uint8_t *bgra, size_t bgraRowBytes, uint8_t *rgb, size_t rgbRowBytes,
                      int32_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *__restrict s = bgra + size_t(row) * bgraRowBytes;
        uint8_t *__restrict d = rgb + size_t(row) * rgbRowBytes;
        for (int32_t x = 0; x < width; ++x) {
            d[3 * x] = s[4 * x + 2];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x];
        }
    }
}

} // namespace zuv::preview
