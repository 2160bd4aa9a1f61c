// The inverse DCT, the colour conversion and the block decoders on single
// blocks: values worked out by hand from the format's definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "JpegCrafted.h"
#include "images/JpegEntropy.h"
#include "images/JpegTransform.h"
#include "lang/Throwable.h"

namespace JpegTransformTestLocal {

namespace {

template <class F>
std::string thrownMessage(F f) {
    try {
        f();
    } catch (Throwable* e) {
        std::string message = e->getMessage().c_str();
        Throwable::Delete(e);
        return message;
    }
    return "";
}

// Every entry of every table gets the same value, so results do not depend on the table id or on
// the coefficient's place.
SmartObject<JpegDequantizer> dequantizerWith(int value) {
    SmartObject<JpegQuantTables> tables = makeObject<JpegQuantTables>();
    for (auto& table : tables->values)
        for (int32_t& v : table) v = value;
    return makeObject<JpegDequantizer>(tables.get());
}

TEST(JpegDequantizerTest, FlatBlocksAndClamping) {
    struct Case {
        int dc, quant, expected;
    };
    // A DC term alone gives 128 + dc * quant / 8 in each sample: 10 * 16 / 8 is 20, so 148. 200
    // gives 528 and -200 gives -272, which are clamped to 255 and 0. -3 gives 127.625 and rounds
    // up to 128, while -4 gives 127.5 and goes down to 127.
    const Case cases[] = {{10, 16, 148}, {0, 16, 128}, {200, 16, 255}, {-200, 16, 0}, {-3, 1, 128}, {-4, 1, 127}};
    for (const Case& c : cases) {
        int16_t coefficients[64] = {};
        coefficients[0] = int16_t(c.dc);
        int16_t samples[64];
        dequantizerWith(c.quant)->transformBlock(coefficients, samples, 0);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(c.expected, samples[k]) << "DC " << c.dc << " at " << k;
    }
}

// Blocks with their DC term alone take a short way into planes; it must give
// the samples of the full transform, over every DC value, the quantisers'
// range (wrapping included) and both signs.
TEST(JpegDequantizerTest, DcOnlyBlocksIntoPlanesMatchTheFullTransform) {
    for (int quant : {1, 2, 16, 99, 255, 1000, 65535}) {
        SmartObject<JpegDequantizer> dequantizer = dequantizerWith(quant);
        for (int dc = -2048; dc <= 2047; ++dc) {
            int16_t coefficients[64] = {};
            coefficients[0] = int16_t(dc);
            int16_t samples[64];
            dequantizer->transformBlock(coefficients, samples, 2);
            // The block goes to row 1, column 1 of a plane with a stride of 10, which leaves a
            // border column on both sides. The plane is filled with 0xAB first, so a stray write
            // into the border shows.
            uint8_t plane[3 * 8 * 10];
            std::memset(plane, 0xAB, sizeof plane);
            dequantizer->transformBlockInto(coefficients, plane + 10 + 1, 10, 2);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(samples[8 * y + x], plane[10 + 1 + 10 * y + x]) << "quant " << quant << " DC " << dc;
            // Nothing outside the block's 8 x 8 is written.
            for (int i = 0; i < 11; ++i) ASSERT_EQ(0xAB, plane[i]);
            for (int y = 0; y < 8; ++y) {
                ASSERT_EQ(0xAB, plane[10 * (y + 1)]) << y;
                ASSERT_EQ(0xAB, plane[10 * (y + 1) + 9]) << y;
            }
        }
    }
}

// One AC coefficient against the inverse DCT's definition.
TEST(JpegDequantizerTest, SingleCoefficientsFollowTheCosineBasis) {
    for (int zigzag : {1, 2, 5, 9, 20, 35, 63}) {
        int16_t coefficients[64] = {};
        coefficients[zigzag] = 40;
        int16_t samples[64];
        dequantizerWith(2)->transformBlock(coefficients, samples, 1);
        // Coefficients are stored in zigzag order, but the cosines need column and row: entry 2 is
        // position 8, hence u = 0 across and v = 1 down.
        int position = kJpegZigZag[zigzag], u = position % 8, v = position / 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The factor sqrt(0.5) belongs to a zero frequency, and 80 is the coefficient 40
                // times the quantiser 2. The swing is at most 0.25 * 80 = 20 around 128, so
                // clamping does not disturb the comparison.
                double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                double exact = 128 + 0.25 * cu * cv * 80 * std::cos((2 * x + 1) * u * M_PI / 16) *
                                         std::cos((2 * y + 1) * v * M_PI / 16);
                EXPECT_NEAR(exact, samples[8 * y + x], 1.0) << "entry " << zigzag << " at " << x << "," << y;
            }
    }
}

// Blocks with AC terms take the eight-lane transform into planes where the
// processor has it; it must give the scalar transform's samples, for
// coefficients over the whole 16-bit range and quantisers that wrap.
TEST(JpegDequantizerTest, BlocksWithAcTermsIntoPlanesMatchTheFullTransform) {
    // The fixed seed repeats the same blocks in each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 random(72);
    SmartObject<JpegQuantTables> tables = makeObject<JpegQuantTables>();
    for (int round = 0; round < 4000; ++round) {
        // Kinds 0 and 1 keep to quantisers 1 to 255 and coefficients -1024 to 1023. Kind 2 takes
        // quantisers up to 65535 and kind 3 any 32-bit value, both with coefficients over all 16
        // bits, so that the arithmetic can wrap.
        int kind = round % 4;
        for (auto& table : tables->values)
            for (int32_t& v : table) v = kind == 3 ? int32_t(random()) : int32_t(1 + random() % (kind == 2 ? 65535 : 255));
        SmartObject<JpegDequantizer> dequantizer = makeObject<JpegDequantizer>(tables.get());
        int16_t coefficients[64] = {};
        for (int n = 1 + int(random() % 63); n > 0; --n)
            coefficients[random() % 64] = kind >= 2 ? int16_t(random()) : int16_t(int(random() % 2048) - 1024);
        // Setting the lowest bit of one entry from 1 to 63 guarantees a nonzero AC term; otherwise
        // a block could take the short way for DC terms, which has its own test.
        coefficients[1 + random() % 63] |= 1;
        int tableId = int(random() % 4);
        int16_t samples[64];
        dequantizer->transformBlock(coefficients, samples, tableId);
        // Nine rows of 12 with the block at row 1, column 2: it covers rows 1 to 8 and columns 2
        // to 9, and the remainder is the border that the last loop checks.
        uint8_t plane[9 * 12];
        std::memset(plane, 0xAB, sizeof plane);
        dequantizer->transformBlockInto(coefficients, plane + 12 + 2, 12, tableId);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(samples[8 * y + x], plane[12 * (y + 1) + 2 + x]) << "round " << round << " at " << x << "," << y;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                if (y == 0 || x < 2 || x >= 10) { ASSERT_EQ(0xAB, plane[12 * y + x]) << "round " << round; }
    }
}

TEST(JpegDequantizerTest, TableIdsOutsideZeroToThreeAreRefused) {
    // 4 and -1 lie just outside the range on either side. The samples start at 77 and the first
    // must still hold it afterwards, so the id has to be refused before output is written.
    for (int id : {4, -1}) {
        int16_t coefficients[64] = {}, samples[64];
        for (int16_t& s : samples) s = 77;
        EXPECT_EQ("Invalid quant. table",
                  thrownMessage([&] { dequantizerWith(1)->transformBlock(coefficients, samples, id); }));
        EXPECT_EQ(77, samples[0]);
    }
    EXPECT_EQ("Quant. tables have not been initialized", thrownMessage([] { JpegDequantizer d(nullptr); }));
}

TEST(JpegColorConverterTest, ConvertsAndKeepsGreyGrey) {
    struct Case {
        uint8_t in[3], out[3];
    };
    // Cb and Cr are centred on 128. In the first case red is 0 + 1.402 * 127 = 178, and green
    // falls below 0 and is clamped. In the last, red is 128 - 1.402 * 68 = 32.7, so 33, and blue
    // is 128 + 1.772 * 72 = 255.6, held at 255. With both at 128 the grey value must come through
    // unchanged.
    const Case cases[] = {{{0, 128, 255}, {178, 0, 0}},
                          {{255, 0, 0}, {75, 255, 28}},
                          {{17, 128, 128}, {17, 17, 17}},
                          {{200, 128, 128}, {200, 200, 200}},
                          {{128, 200, 60}, {33, 152, 255}}};
    SmartObject<JpegColorConverter> converter = makeObject<JpegColorConverter>(3);
    for (const Case& c : cases) {
        uint8_t pixel[3] = {c.in[0], c.in[1], c.in[2]};
        // Source and target are the same buffer, so no sample may be overwritten while it is still
        // needed for another channel.
        converter->convert(pixel, pixel, 1);
        EXPECT_EQ(c.out[0], pixel[0]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
        EXPECT_EQ(c.out[1], pixel[1]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
        EXPECT_EQ(c.out[2], pixel[2]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
}

// Rows of pictures add the chroma offsets to Y: every Y, Cb and Cr must
// give convertPixel's pixel.
TEST(JpegColorConverterTest, ChromaOffsetsGiveThePixelsOfConvertPixel) {
    SmartObject<JpegColorConverter> converter = makeObject<JpegColorConverter>(3);
    // chromaOffset and convertPixel are called directly here, so the tables are prepared by hand;
    // convert() sees to that itself, even for zero pixels.
    converter->prepare();
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
            int32_t offsets[3];
            // An offset depends on Cb and Cr but not on Y, so one set serves all 256 values of Y.
            // It can be negative or push the sum past 255, hence the clamp after the addition.
            for (int c = 0; c < 3; ++c) offsets[c] = converter->chromaOffset(c, cb, cr);
            for (int y = 0; y < 256; ++y) {
                uint8_t rgb[3];
                converter->convertPixel(y, cb, cr, rgb);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(rgb[c], std::clamp(y + offsets[c], 0, 255)) << y << "," << cb << "," << cr << " channel " << c;
            }
        }
}

TEST(JpegColorConverterTest, FourComponentsAndRefusals) {
    SmartObject<JpegColorConverter> four = makeObject<JpegColorConverter>(4);
    uint8_t source[8] = {0, 128, 255, 9, 255, 0, 0, 10}, target[8] = {};
    four->convert(source, target, 2);
    EXPECT_EQ(9, target[3]);
    EXPECT_EQ(10, target[7]);
    four->convert(source, source, 2);
    EXPECT_EQ(9, source[3]) << "left alone in place";
    SmartObject<JpegColorConverter> fresh = makeObject<JpegColorConverter>(3);
    fresh->convert(source, target, 0);
    EXPECT_TRUE(fresh->m_tablesReady);
    EXPECT_EQ("The input and output buffer have not been initialized for YCbCr converter",
              thrownMessage([&] { fresh->convert(nullptr, target, 1); }));
    EXPECT_EQ("Invalid number of components in color converter",
              thrownMessage([&] { makeObject<JpegColorConverter>(2)->convert(source, target, 1); }));
    EXPECT_EQ("Not Implemented", thrownMessage([&] { fresh->convertRGB(source, target, 1); }));
}

// ----------------------------------------------------------- block decoders

// Tables 0 of the crafted files in slots 0 (DC) and 4 (AC), or an AC table
// of the caller's.
struct Tables {
    // DC tables take slots 0 to 3 and AC tables 4 to 7; the constructor fills the first of each
    // group.
    JpegHuffmanTable slots[8];
    Tables(const std::vector<int>& acCounts, const std::vector<int>& acSymbols) {
        // Counts are indexed by code length less one, so {0, 3} means three codes of two bits: 00,
        // 01 and 10 for the symbols 0, 1 and 2.
        uint8_t dcCounts[16] = {0, 3};
        uint8_t dcSymbols[] = {0, 1, 2};
        slots[0].load(dcCounts, dcSymbols, 3);
        uint8_t counts[16] = {};
        std::vector<uint8_t> symbols(acSymbols.begin(), acSymbols.end());
        for (size_t i = 0; i < acCounts.size(); ++i) counts[i] = uint8_t(acCounts[i]);
        slots[4].load(counts, symbols.data(), symbols.size());
    }
};

TEST(JpegHuffmanDecoderTest, StuffedBytesAndMarkers) {
    // 0xFF 0x00 is the data byte 0xFF; 0xFF 0xD9 stops the bits.
    std::string data("\xFF\x00\x81\xFF\xD9", 5);
    Tables tables({0, 3}, {0, 0xF0, 1});
    SmartObject<JpegHuffmanDecoder> d = makeObject<JpegHuffmanDecoder>();
    d->setInput(reinterpret_cast<const uint8_t*>(data.data()), data.size(), tables.slots);
    EXPECT_EQ(0xFF, d->getBits(8));
    EXPECT_EQ(0x81, d->getBits(8));
    EXPECT_EQ(0, d->getBits(16)) << "zeros at the marker";
    // FF 00 and 81 take three bytes, so position 3 is the FF of the marker, although 16 more bits
    // were asked for.
    EXPECT_EQ(3u, d->position()) << "the marker is read again later";
}

// The symbol a table's 8-bit look-ahead and then its walk over the code
// lengths give for the bits, as the decoder's tables define them.
struct LengthWalk {
    const JpegHuffmanTable& table;
    const std::vector<int>& bits;
    size_t at;
    // Past the end the bits are 0, like those the decoder gives at a marker.
    int bit() { return at < bits.size() ? bits[at++] : 0; }
    // -1 where the bits are no code.
    int next() {
        int look = 0;
        for (int i = 0; i < 8; ++i) look = look * 2 + (at + i < bits.size() ? bits[at + i] : 0);
        if (int length = table.lookLength[look]) {
            at += size_t(length);
            return table.lookSymbol[look];
        }
        // No code of up to eight bits fits, so all eight belong to a longer code, and the loop
        // adds one bit per length.
        at += 8;
        int32_t code = look;
        for (int length = 9; length <= 16; ++length) {
            code = code * 2 + bit();
            // A negative maxCode marks a length without codes, and a code above maxCode needs more
            // bits. The arrays are indexed by length less one.
            if (table.maxCode[length - 1] < 0 || code > table.maxCode[length - 1]) continue;
            int32_t index = code - table.minCode[length - 1];
            const std::vector<int32_t>& list = table.symbolsByLength[length - 1];
            // A table with gaps or too many codes can lead to an index that has no symbol, which
            // counts as no code.
            if (index < 0 || size_t(index) >= list.size()) return -1;
            return list[size_t(index)];
        }
        return -1;
    }
};

// The decoder reads symbols through a ten-bit look-ahead: for tables of
// every shape (complete, with gaps, with more codes than their lengths
// hold) it must read what the walk reads, and fail where the walk fails.
TEST(JpegHuffmanDecoderTest, WideLookAheadReadsWhatTheLengthWalkReads) {
    std::mt19937 random(141);
    for (int round = 0; round < 400; ++round) {
        uint8_t counts[16] = {};
        std::vector<uint8_t> symbols;
        int longest = 4 + int(random() % 13);
        for (int i = 0; i < longest && symbols.size() < 256; ++i) {
            // Every third round allows up to 8 codes a length, the others up to 3. One bit holds
            // just two codes, so some tables claim more codes than fit.
            counts[i] = uint8_t(random() % (round % 3 == 0 ? 9 : 4));
            for (int n = 0; n < counts[i]; ++n) symbols.push_back(uint8_t(random()));
        }
        Tables tables({}, {});
        tables.slots[0].load(counts, symbols.data(), symbols.size());
        std::string data;
        std::vector<int> bits;
        for (int i = 0; i < 512; ++i) {
            uint8_t b = uint8_t(random() % 255);  // no 0xFF: no stuffing, no marker
            data += char(b);
            for (int k = 7; k >= 0; --k) bits.push_back((b >> k) & 1);
        }
        data += "\xFF\xD9";
        SmartObject<JpegHuffmanDecoder> d = makeObject<JpegHuffmanDecoder>();
        d->setInput(reinterpret_cast<const uint8_t*>(data.data()), data.size(), tables.slots);
        LengthWalk walk{tables.slots[0], bits, 0};
        // A code has at most 16 bits, so stopping 64 bits before the end keeps both readers away
        // from the marker.
        while (walk.at + 64 < bits.size()) {
            int expected = walk.next();
            std::string message = thrownMessage([&] { ASSERT_EQ(expected, d->decodeSymbol(tables.slots[0])) << round; });
            if (expected < 0) {
                EXPECT_EQ("Image data corrupt(0002).", message) << round;
                // After a failed code the two readers need not stand at the same bit, so the round
                // ends here.
                break;
            }
            ASSERT_EQ("", message) << round;
        }
    }
}

TEST(JpegHuffmanDecoderTest, EndOfBandRunSkipsBlocks) {
    // AC table: 0 -> EOB run r = 3; then 3 extra bits 101 (5).
    Tables tables({1}, {0x30});
    JpegBitWriter w;
    w.put(0, 1);
    w.put(5, 3);
    std::string data = w.finish() + "\xFF\xD9";
    SmartObject<JpegAcFirstDecoder> d = makeObject<JpegAcFirstDecoder>(1, 63, 0);
    d->setInput(reinterpret_cast<const uint8_t*>(data.data()), data.size(), tables.slots);
    int16_t block[64] = {};
    d->decodeBlock(block, 0, 0, 0);
    EXPECT_EQ(12, d->m_eobRun) << "8 + 5 blocks, less this one";
    // This block takes no symbol from the data: it is skipped by counting the run down.
    d->decodeBlock(block, 0, 0, 0);
    EXPECT_EQ(11, d->m_eobRun);
}

TEST(JpegHuffmanDecoderTest, RefinementRefusesWideNewCoefficientsAndUndoesThem) {
    // AC table: 0 -> run 0 size 1, 10 -> run 0 size 2.
    Tables tables({1, 1}, {0x01, 0x02});
    JpegBitWriter w;
    w.put(0, 1);  // new coefficient at k = 1 ...
    w.put(1, 1);  // ... of +1
    w.put(0b10, 2);  // size 2: refused
    std::string data = w.finish() + "\xFF\xD9";
    // The band is 1 to 63; the last two arguments, 0 and 1, are the new and the old bit position,
    // one step apart as a refinement requires.
    SmartObject<JpegAcRefineDecoder> d = makeObject<JpegAcRefineDecoder>(1, 63, 0, 1);
    d->setInput(reinterpret_cast<const uint8_t*>(data.data()), data.size(), tables.slots);
    int16_t block[64] = {};
    EXPECT_EQ("Size of AC new coef for later stages of succesive approx. should always be 1",
              thrownMessage([&] { d->decodeBlock(block, 0, 0, 0); }));
    EXPECT_EQ(0, block[1]) << "the new coefficient is taken back";
}

TEST(JpegHuffmanDecoderTest, DcDifferencesAccumulatePerComponent) {
    Tables tables({1}, {0x00});
    JpegBitWriter w;
    // Both components get the same three blocks. In category 1 the extra bit 1 means +1 and 0
    // means -1, and the AC code 0 ends the block.
    for (int component = 0; component < 2; ++component) {
        w.put(kDc1, 2), w.put(1, 1), w.put(0, 1);  // +1, EOB
        w.put(kDc0, 2), w.put(0, 1);              // +0, EOB
        w.put(kDc1, 2), w.put(0, 1), w.put(0, 1);  // -1, EOB
    }
    std::string data = w.finish() + "\xFF\xD9";
    SmartObject<JpegHuffmanDecoder> d = makeObject<JpegHuffmanDecoder>();
    d->setInput(reinterpret_cast<const uint8_t*>(data.data()), data.size(), tables.slots);
    // The block is left unset, so decodeBlock must store the DC value itself rather than add to
    // what is there. The differences +1, 0 and -1 sum to 1, 1 and 0.
    int16_t block[64];
    const int expected[] = {1, 1, 0};
    for (int ci = 0; ci < 2; ++ci)
        for (int i = 0; i < 3; ++i) {
            d->decodeBlock(block, ci, 0, 0);
            EXPECT_EQ(expected[i], block[0]) << "component " << ci << " block " << i;
        }
}

}  // namespace

}  // namespace JpegTransformTestLocal
