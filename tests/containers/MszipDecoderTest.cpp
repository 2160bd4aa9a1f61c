#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "containers/MszipDecoder.h"

namespace MszipDecoderTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;
const int kWindow = MszipDecoder::kWindowSize;

// LSB-first bit writer for hand-made blocks.
struct BitWriter {
    Bytes bytes = signature();
    uint32_t buffer = 0;
    int count = 0;
    static Bytes signature() {
        Bytes made;
        made.push_back('C');
        made.push_back('K');
        return made;
    }
    void put(uint32_t value, int bits) {
        buffer |= value << count;
        count += bits;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    // Fixed Huffman codes go most significant bit first.
    void putCode(uint32_t code, int bits) {
        for (int i = bits - 1; i >= 0; --i) put((code >> i) & 1, 1);
    }
    Bytes done() {
        if (count) bytes.push_back(static_cast<uint8_t>(buffer));
        count = 0;
        return bytes;
    }
};

void fixedLiteral(BitWriter& w, uint8_t byte) {
    if (byte < 144) w.putCode(0x30 + byte, 8); else w.putCode(0x190 + byte - 144, 9);
}

// Cabinet folder blocks as a real encoder makes them: zlib raw deflate per
// 32 KB block, each block primed with the previous one as its dictionary.
std::vector<Bytes> zlibFolder(const Bytes& plain) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < plain.size(); at += kWindow) {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (at) deflateSetDictionary(&z, plain.data() + at - kWindow, kWindow);
        size_t size = std::min<size_t>(kWindow, plain.size() - at);
        Bytes out(deflateBound(&z, size) + 2);
        out[0] = 'C', out[1] = 'K';
        z.next_in = const_cast<uint8_t*>(plain.data() + at);
        z.avail_in = size;
        z.next_out = out.data() + 2;
        z.avail_out = out.size() - 2;
        EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
        out.resize(2 + z.total_out);
        deflateEnd(&z);
        blocks.push_back(out);
    }
    return blocks;
}

Bytes repetitiveText(size_t size) {
    Bytes bytes;
    uint32_t state = 7;
    while (bytes.size() < size) {
        state = state * 69069 + 1;
        const char* words[] = {"mov eax, ", "push ebp\n", "call ", "0x", "ret\n", "Alpha", "Omega ", "\t"};
        for (const char* c = words[(state >> 20) % 8]; *c && bytes.size() < size; ++c) bytes.push_back(*c);
        if (state % 7 == 0) bytes.push_back(static_cast<uint8_t>(state >> 8));
    }
    return bytes;
}

TEST(MszipDecoderTest, DecodesAFolderThatZlibCompressedBlockByBlock) {
    Bytes plain = repetitiveText(5 * kWindow + 1234);
    std::vector<Bytes> blocks = zlibFolder(plain);
    Bytes window(kWindow, 0xCC), decoded;
    for (size_t i = 0; i < blocks.size(); ++i) {
        int taken = MszipDecoder::decompressBlock(blocks[i].data(), static_cast<int>(blocks[i].size()), window.data());
        ASSERT_GT(taken, 2) << i;
        EXPECT_LE(taken, static_cast<int>(blocks[i].size()));
        size_t size = std::min<size_t>(kWindow, plain.size() - decoded.size());
        decoded.insert(decoded.end(), window.begin(), window.begin() + size);
    }
    EXPECT_EQ(plain, decoded);
}

TEST(MszipDecoderTest, HandMadeBlocks) {
    Bytes window(kWindow, 0);
    // One final stored block of 5 bytes; the "CK" bytes are not checked.
    BitWriter stored;
    stored.bytes = {'x', 'y'};
    stored.put(1, 1), stored.put(0, 2);
    Bytes s = stored.done();
    for (int b : std::initializer_list<int>{5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'})  s.push_back(b);
    EXPECT_EQ(static_cast<int>(s.size()), MszipDecoder::decompressBlock(s.data(), static_cast<int>(s.size()), window.data()));
    EXPECT_EQ("hello", std::string(window.begin(), window.begin() + 5));

    // A literal and a copy of length 5 at distance 1 repeat the literal.
    BitWriter repeat;
    repeat.put(1, 1), repeat.put(1, 2);
    fixedLiteral(repeat, 'z');
    repeat.putCode(3, 7);  // length code 259: length 5
    repeat.putCode(0, 5);  // distance code 0: distance 1
    repeat.putCode(0, 7);  // end of block
    Bytes r = repeat.done();
    ASSERT_GT(MszipDecoder::decompressBlock(r.data(), static_cast<int>(r.size()), window.data()), 0);
    EXPECT_EQ("zzzzzz", std::string(window.begin(), window.begin() + 6));

    // A first copy at distance 10 takes the previous block's tail.
    for (int i = 0; i < 10; ++i) window[kWindow - 10 + i] = static_cast<uint8_t>('0' + i);
    BitWriter wrap;
    wrap.put(1, 1), wrap.put(1, 2);
    wrap.putCode(8, 7);   // length code 264: length 10
    wrap.putCode(6, 5);   // distance code 6: base 9, 2 extra bits
    wrap.put(1, 2);       // distance 10
    wrap.putCode(0, 7);
    Bytes w = wrap.done();
    ASSERT_GT(MszipDecoder::decompressBlock(w.data(), static_cast<int>(w.size()), window.data()), 0);
    EXPECT_EQ("0123456789", std::string(window.begin(), window.begin() + 10));
}

TEST(MszipDecoderTest, BadBlocksAnswerMinusOneAndStayInBounds) {
    Bytes window(kWindow, 0);
    Bytes good = zlibFolder(repetitiveText(20000))[0];

    BitWriter type3;
    type3.put(1, 1), type3.put(3, 2);
    BitWriter badLength;
    badLength.put(1, 1), badLength.put(0, 2);
    Bytes stored = badLength.done();
    for (int b : {5, 0, 0, 0}) stored.push_back(b);
    // A stored block longer than the window.
    BitWriter tooLong;
    tooLong.put(0, 1), tooLong.put(0, 2);
    Bytes overflow = tooLong.done();
    for (int block = 0; block < 3; ++block) {
        Bytes header = {0xFF, 0xFF, 0x00, 0x00};
        overflow.insert(overflow.end(), header.begin(), header.end());
        overflow.insert(overflow.end(), 0xFFFF, 'a');
        overflow.push_back(block == 2 ? 0x01 : 0x00);  // next block header bits
    }
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);

    struct Case { const char* name; Bytes block; };
    for (const Case& c : {Case{"type 3", type3.done()}, Case{"LEN/NLEN", stored}, Case{"past the window", overflow},
                          Case{"truncated", truncated}, Case{"only CK", Bytes{'C', 'K'}}, Case{"nothing", Bytes{}}}) {
        // A copy on the heap with nothing after it, so a read past the end is seen.
        std::vector<uint8_t> exact(c.block);
        EXPECT_EQ(-1, MszipDecoder::decompressBlock(exact.data(), static_cast<int>(exact.size()), window.data())) << c.name;
    }
}

}  // namespace

}  // namespace MszipDecoderTestLocal
