#include "images/JpegTransform.h"

#include <cmath>
#include <cstring>

#include "lang/Throwable.h"

const uint8_t kJpegZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ---------------------------------------------------------- dequantizer

void JpegDequantizer::setTables(JpegQuantTables* tables) {
    if (!tables) throw new NullPointerException(String("Quant. tables have not been initialized"));
    m_pTables = tables;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 64; ++i)
            m_rowSteps[t][kJpegZigZag[i]] = int16_t(uint16_t(uint32_t(tables->values[t][i]) * 4));
}

namespace {

// 512 times cos(pi/16), sin(pi/16), cos(3pi/16), sin(3pi/16), cos(pi/8),
// sin(pi/8) and cos(pi/4), rounded.
constexpr int32_t kC1 = 502, kS1 = 100, kC3 = 426, kS3 = 284, kC2 = 473, kS2 = 196, kC4 = 362;

// A product with a constant, rounded to the nearest integer.
inline int32_t times(int32_t x, int32_t constant) { return (x * constant + 256) >> 9; }

// One 8-point pass over x[0], x[step], ... x[7 * step], in place: twice the
// one-dimensional inverse DCT. Each product is rounded on its own; rounding
// rather than cutting keeps the passes free of a downward drift.
inline void idctPass(int32_t* x, int step) {
    int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        // Every term but the DC one vanishes: all outputs equal b0.
        int32_t dc = times(x0, kC4);
        for (int k = 0; k < 8; ++k) x[k * step] = dc;
        return;
    }
    int32_t a4 = times(x1, kS1) - times(x7, kC1), a7 = times(x1, kC1) + times(x7, kS1);
    int32_t a5 = times(x5, kC3) - times(x3, kS3), a6 = times(x3, kC3) + times(x5, kS3);
    int32_t b0 = times(x0 + x4, kC4), b1 = times(x0 - x4, kC4);
    int32_t b2 = times(x2, kS2) - times(x6, kC2), b3 = times(x2, kC2) + times(x6, kS2);
    int32_t c0 = b0 + b3, c3 = b0 - b3, c1 = b1 + b2, c2 = b1 - b2;
    int32_t d0 = a4 + a5, d1 = a4 - a5, d2 = a7 - a6, d3 = a7 + a6;
    int32_t e1 = times(d2 + d1, kC4), e2 = times(d2 - d1, kC4);
    x[0] = c0 + d3;
    x[step] = c1 + e1;
    x[2 * step] = c2 + e2;
    x[3 * step] = c3 + d0;
    x[4 * step] = c3 - d0;
    x[5 * step] = c2 - e2;
    x[6 * step] = c1 - e1;
    x[7 * step] = c0 - d3;
}

// The pass output (16 times the sample) rounded half away from zero,
// level-shifted and clamped.
inline int32_t toSample(int32_t y) {
    int32_t v = (y >= 0 ? y + 8 : y - 8) / 16 + 128;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Dequantised in 16-bit arithmetic, as the format's 8-bit data allows.
inline int32_t dequantised(int32_t quant, int16_t coefficient) {
    return int16_t(int64_t(int16_t(uint16_t(quant))) * 4 * coefficient);
}

// True when every AC coefficient is zero, as in most blocks of smooth areas
// and of chroma: both passes then give every sample the DC term alone.
inline bool isDcOnly(const int16_t* coefficients) {
    uint16_t any = 0;
    for (int i = 1; i < 64; ++i) any |= uint16_t(coefficients[i]);
    return any == 0;
}

// What both passes make of a block with its DC term alone (see idctPass).
inline int32_t dcOnlyValue(int32_t dc) { return times(times(dc, kC4), kC4); }

#if defined(__x86_64__) && defined(__GNUC__)

// The same transform eight lanes at a time where the processor has AVX2:
// the column passes of all columns at once over the rows, the row passes
// over the transposed block. Every lane does the scalar pass's arithmetic
// (its short way for a lone DC term gives what the full pass gives), so
// the samples are the same to the bit.
#define JPEG_WIDE __attribute__((target("avx2"), always_inline)) inline

typedef int32_t Lanes __attribute__((vector_size(32)));
typedef int16_t ShortLanes __attribute__((vector_size(16)));
typedef uint8_t ByteLanes __attribute__((vector_size(8)));

JPEG_WIDE Lanes timesLanes(Lanes x, int32_t constant) { return (x * constant + 256) >> 9; }

JPEG_WIDE void idctLanes(Lanes* x) {
    Lanes a4 = timesLanes(x[1], kS1) - timesLanes(x[7], kC1), a7 = timesLanes(x[1], kC1) + timesLanes(x[7], kS1);
    Lanes a5 = timesLanes(x[5], kC3) - timesLanes(x[3], kS3), a6 = timesLanes(x[3], kC3) + timesLanes(x[5], kS3);
    Lanes b0 = timesLanes(x[0] + x[4], kC4), b1 = timesLanes(x[0] - x[4], kC4);
    Lanes b2 = timesLanes(x[2], kS2) - timesLanes(x[6], kC2), b3 = timesLanes(x[2], kC2) + timesLanes(x[6], kS2);
    Lanes c0 = b0 + b3, c3 = b0 - b3, c1 = b1 + b2, c2 = b1 - b2;
    Lanes d0 = a4 + a5, d1 = a4 - a5, d2 = a7 - a6, d3 = a7 + a6;
    Lanes e1 = timesLanes(d2 + d1, kC4), e2 = timesLanes(d2 - d1, kC4);
    x[0] = c0 + d3;
    x[1] = c1 + e1;
    x[2] = c2 + e2;
    x[3] = c3 + d0;
    x[4] = c3 - d0;
    x[5] = c2 - e2;
    x[6] = c1 - e1;
    x[7] = c0 - d3;
}

// Rows become columns: pairs of rows interleaved, then pairs of pairs, then
// the halves joined.
JPEG_WIDE void transposeLanes(Lanes* r) {
    Lanes t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4)
        for (int j = 0; j < 2; ++j) {
            u[i + j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[i + j + 2] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    const int columnOf[4] = {0, 2, 1, 3};  // u[0..3] hold columns 0, 2, 1, 3 (and 4, 6, 5, 7)
    for (int j = 0; j < 4; ++j) {
        int s = columnOf[j];
        r[j] = __builtin_shufflevector(u[s], u[s + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = __builtin_shufflevector(u[s], u[s + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// toSample on every lane.
JPEG_WIDE Lanes samplesOf(Lanes y) {
    Lanes rounded = ((y < 0 ? -y : y) + 8) >> 4;
    Lanes v = (y < 0 ? -rounded : rounded) + 128;
    v = v < 0 ? 0 : v;
    return v > 255 ? 255 : v;
}
#undef JPEG_WIDE

__attribute__((target("avx2"))) void transformLanesInto(const int16_t* coefficients, const int16_t* steps,
                                                        uint8_t* out, int stride) {
    alignas(16) int16_t rowMajor[64];
    for (int i = 0; i < 64; ++i) rowMajor[kJpegZigZag[i]] = coefficients[i];
    Lanes rows[8];
    for (int r = 0; r < 8; ++r) {
        ShortLanes c, q;
        std::memcpy(&c, rowMajor + 8 * r, sizeof c);
        std::memcpy(&q, steps + 8 * r, sizeof q);
        rows[r] = __builtin_convertvector(ShortLanes(c * q), Lanes);
    }
    idctLanes(rows);
    transposeLanes(rows);
    idctLanes(rows);
    for (Lanes& column : rows) column = samplesOf(column);
    transposeLanes(rows);
    for (int r = 0; r < 8; ++r, out += stride) {
        ByteLanes bytes = __builtin_convertvector(rows[r], ByteLanes);
        std::memcpy(out, &bytes, sizeof bytes);
    }
}

bool hasWideLanes() {
    static const bool s_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return s_avx2;
}

#else

void transformLanesInto(const int16_t*, const int16_t*, uint8_t*, int) {}
bool hasWideLanes() { return false; }

#endif

}  // namespace

void JpegDequantizer::inverseTransform(const int16_t* coefficients, int tableId, int32_t block[64]) const {
    if (tableId < 0 || tableId > 3) throw new NullPointerException(String("Invalid quant. table"));
    const int32_t* q = m_pTables->values[tableId];
    for (int k = 0; k < 64; ++k) block[k] = 0;
    for (int i = 0; i < 64; ++i) {
        if (!coefficients[i]) continue;
        block[kJpegZigZag[i]] = dequantised(q[i], coefficients[i]);
    }
    for (int c = 0; c < 8; ++c) idctPass(block + c, 8);
    for (int r = 0; r < 8; ++r) idctPass(block + 8 * r, 1);
}

void JpegDequantizer::transformBlock(const int16_t* coefficients, int16_t* samples, int tableId) const {
    int32_t block[64];
    inverseTransform(coefficients, tableId, block);
    for (int k = 0; k < 64; ++k) samples[k] = int16_t(toSample(block[k]));
}

void JpegDequantizer::transformBlockInto(const int16_t* coefficients, uint8_t* out, int stride, int tableId) const {
    if (tableId >= 0 && tableId <= 3 && isDcOnly(coefficients)) {
        uint8_t sample = uint8_t(toSample(dcOnlyValue(dequantised(m_pTables->values[tableId][0], coefficients[0]))));
        for (int r = 0; r < 8; ++r, out += stride) std::memset(out, sample, 8);
        return;
    }
    if (tableId >= 0 && tableId <= 3 && hasWideLanes()) {
        transformLanesInto(coefficients, m_rowSteps[tableId], out, stride);
        return;
    }
    int32_t block[64];
    inverseTransform(coefficients, tableId, block);
    for (int r = 0; r < 8; ++r, out += stride)
        for (int k = 0; k < 8; ++k) out[k] = uint8_t(toSample(block[8 * r + k]));
}

// ------------------------------------------------------- colour converter

JpegColorConverter::JpegColorConverter(int componentCount)
    : m_componentCount(componentCount),
      m_forward{{0.299, 0.587, 0.114}, {-0.299, -0.587, 0.886}, {0.701, -0.587, -0.114}},
      m_lower{0, 128, 128},
      m_upper{255, 255, 255},
      m_range{255, 127, 127},
      m_tablesReady(false),
      m_contribution(),
      m_fixed() {}

void JpegColorConverter::convertRGB(const uint8_t*, uint8_t*, int) {
    throw new Throwable(String("Not Implemented"));
}

namespace {

double minor2(const double m[3][3], int row, int column) {
    int r0 = row == 0 ? 1 : 0, r1 = row == 2 ? 1 : 2;
    int c0 = column == 0 ? 1 : 0, c1 = column == 2 ? 1 : 2;
    return m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
}

}  // namespace

void JpegColorConverter::buildTables() {
    double determinant = 0;
    for (int i = 0; i < 3; ++i) determinant += ((i & 1) ? -1 : 1) * m_forward[i][0] * minor2(m_forward, i, 0);
    if (determinant == 0) throw new Throwable(String("Initialization failed"));
    // inverse[i][j] = cofactor of forward[j][i] / determinant.
    double inverse[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inverse[i][j] = (((i + j) & 1) ? -1 : 1) * minor2(m_forward, j, i) / determinant;
    // Cb and Cr are B - Y and R - Y scaled by 0.564 and 0.713.
    for (int i = 0; i < 3; ++i) inverse[i][1] *= 1.773049645390071, inverse[i][2] *= 1.402524544179523;
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) {
            double n = (v - m_lower[k]) * m_range[k] / (m_upper[k] - m_lower[k]);
            for (int c = 0; c < 3; ++c) m_contribution[k][v][c] = inverse[c][k] * n;
        }
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) {
            m_fixed[c][v] = int32_t(std::lround(m_contribution[2][v][c] * 65536.0));
            m_fixed[3 + c][v] = int32_t(std::lround(m_contribution[1][v][c] * 65536.0));
        }
    m_tablesReady = true;
}

void JpegColorConverter::prepare() {
    if (m_componentCount < 3) throw new Throwable(String("Invalid number of components in color converter"));
    if (!m_tablesReady) buildTables();
}

void JpegColorConverter::convert(const uint8_t* source, uint8_t* target, int pixelCount) {
    if (!source || !target)
        throw new NullPointerException(String("The input and output buffer have not been initialized for YCbCr converter"));
    prepare();
    size_t step = size_t(m_componentCount);
    bool copyRest = step > 3 && source != target;
    for (int p = 0; p < pixelCount; ++p, source += step, target += step) {
        uint8_t rgb[3];
        convertPixel(source[0], source[1], source[2], rgb);
        target[0] = rgb[0], target[1] = rgb[1], target[2] = rgb[2];
        if (copyRest)
            for (size_t k = 3; k < step; ++k) target[k] = source[k];
    }
}
