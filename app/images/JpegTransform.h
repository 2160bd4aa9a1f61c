// The back end of the JPEG picture decoder. JpegDequantizer turns one block
// of 64 quantised DCT coefficients (zig-zag order, DC first) into 64
// samples of 0..255 in row-major order: dequantisation, de-zig-zag, a
// two-pass fixed-point inverse DCT with 9-bit constants, level shift and
// clamping. JpegColorConverter turns Y, Cb, Cr bytes into red, green, blue
// through contribution tables built once from the inverse of the forward
// colour matrix.
#pragma once

#include <cstdint>

#include "core/Object.h"

// Quantisation values of tables 0-3, each in the zig-zag order of the file.
class JpegQuantTables : public ObjectRefCount {
public:
    JpegQuantTables() : values() {}
    int32_t values[4][64];
};

// Row-major position of zig-zag entry i of a block.
extern const uint8_t kJpegZigZag[64];

class JpegDequantizer : public ObjectRefCount {
public:
    explicit JpegDequantizer(JpegQuantTables* tables) { setTables(tables); }

    // Throws NullPointerException for null tables.
    void setTables(JpegQuantTables* tables);
    // Coefficients in zig-zag order to row-major samples; throws
    // NullPointerException for a table id outside 0..3 before writing.
    void transformBlock(const int16_t* coefficients, int16_t* samples, int tableId) const;
    // The same, writing bytes into rows of a plane `stride` bytes apart.
    void transformBlockInto(const int16_t* coefficients, uint8_t* out, int stride, int tableId) const;

    SmartObject<JpegQuantTables> m_pTables;

private:
    void inverseTransform(const int16_t* coefficients, int tableId, int32_t block[64]) const;

    // Four times each table's values as the 16-bit quantisers they are
    // taken for, in row-major order: the eight-lane transform's steps.
    int16_t m_rowSteps[4][64];
};

class JpegColorConverter : public ObjectRefCount {
public:
    explicit JpegColorConverter(int componentCount);

    // Not offered: throws Throwable "Not Implemented".
    virtual void convertRGB(const uint8_t* source, uint8_t* target, int pixelCount);
    // pixelCount pixels of componentCount bytes; source may be target.
    // Rounds to the nearest value, so that grey (Cb = Cr = 128) stays grey.
    virtual void convert(const uint8_t* source, uint8_t* target, int pixelCount);
    // One pixel: the red, green, blue of Y, Cb, Cr.
    void convertPixel(int y, int cb, int cr, uint8_t* rgb) const {
        rgb[0] = clampSample(y, m_fixed[0][cr] + m_fixed[3][cb]);
        rgb[1] = clampSample(y, m_fixed[1][cr] + m_fixed[4][cb]);
        rgb[2] = clampSample(y, m_fixed[2][cr] + m_fixed[5][cb]);
    }
    // What Cb and Cr add to Y in channel c (0 red, 1 green, 2 blue):
    // convertPixel's channel c is this plus Y, clamped to 0..255.
    int32_t chromaOffset(int c, int cb, int cr) const { return (m_fixed[c][cr] + m_fixed[3 + c][cb] + 32768) >> 16; }
    // Builds the tables if not built yet; throws for a singular matrix.
    void prepare();

    int32_t m_componentCount;
    double m_forward[3][3];
    double m_lower[3], m_upper[3], m_range[3];
    bool m_tablesReady;
    // [Y, Cb, Cr][value][R, G, B]
    double m_contribution[3][256][3];

private:
    static uint8_t clampSample(int y, int32_t fixedSum) {
        int32_t v = (y << 16) + fixedSum + 32768;
        if (v < 0) return 0;
        v >>= 16;
        return v > 255 ? 255 : uint8_t(v);
    }
    void buildTables();

    // The chrominance contributions in 16.16 fixed point: [0..2] red,
    // green, blue of Cr; [3..5] of Cb.
    int32_t m_fixed[6][256];
};
