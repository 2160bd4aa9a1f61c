/*
 * Checks EncoderOutput and DecoderInput against zlib itself, in the zlib form and as raw deflate
 * data. Repeatable text goes through one side and comes back through the other: what the encoder
 * writes into a Sink is unpacked by zlibInflate, and what zlibDeflate packs is served by
 * streamOver and drained by readToEnd. The tests that use raw mode call startRaw before the first
 * write, read or skip. Other tests pin down stream ends, cut or damaged input, bad arguments,
 * skipping and reset.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Throws.h"
#include "containers/Compression.h"
#include "io/MemoryFile.h"

namespace CompressionTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;

// Text that compresses well but not trivially.
Bytes sampleText(size_t size) {
    Bytes bytes;
    // The fixed seed gives the same bytes on each run, and a shorter sample is a prefix of a
    // longer one.
    uint32_t state = 12345;
    while (bytes.size() < size) {
        // Unsigned arithmetic wraps modulo 2^32. The first step gives 3554416254; shifted right by
        // 16 that is 54236, and modulo 10 it picks word 6, "; ".
        state = state * 1103515245 + 12345;
        const char* words[] = {"class ", "public ", "int ", "return ", "x", "y", "; ", "\r\n", "{", "}"};
        // The size test inside the loop cuts the last word short, so the result has exactly the
        // requested length.
        for (const char* c = words[(state >> 16) % 10]; *c && bytes.size() < size; ++c) bytes.push_back(*c);
    }
    return bytes;
}

// zlib itself, as the peer of our streams.
Bytes zlibDeflate(const Bytes& plain, bool raw) {
    z_stream z{};
    // Negative window bits make zlib leave out its header and checksum, which is what raw means
    // throughout these tests.
    deflateInit2(&z, 6, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case for a single call, so one deflate with Z_FINISH can reach
    // the end of the stream.
    Bytes out(deflateBound(&z, plain.size()) + 16);
    z.next_in = const_cast<uint8_t*>(plain.data());
    z.avail_in = plain.size();
    z.next_out = out.data();
    z.avail_out = out.size();
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Unpacks one stream and stops at its end, even when more bytes follow; used then tells where that
// end was. The output buffer holds 4 MiB, so a larger text would fail the Z_STREAM_END check.
Bytes zlibInflate(const Bytes& packed, bool raw, size_t* used = nullptr) {
    z_stream z{};
    inflateInit2(&z, raw ? -15 : 15);
    Bytes out(1 << 22);
    z.next_in = const_cast<uint8_t*>(packed.data());
    z.avail_in = packed.size();
    z.next_out = out.data();
    z.avail_out = out.size();
    int result = inflate(&z, Z_FINISH);
    EXPECT_EQ(Z_STREAM_END, result);
    out.resize(z.total_out);
    if (used) *used = z.total_in;
    inflateEnd(&z);
    return out;
}

// A byte-array stream holding the bytes, read from the start.
InputStreamPtr streamOver(const Bytes& bytes) {
    OutputStreamPtr out = newByteArrayStream();
    if (!bytes.empty()) out->write(bytes.data(), 0, static_cast<int>(bytes.size()));
    return InputStreamPtr(out.get());
}

// Collects an encoder's output. bytes() copies what has arrived so far, so a test can compare the
// state before and after a further call.
struct Sink {
    OutputStreamPtr stream = newByteArrayStream();
    Bytes bytes() {
        SmartInterface<IByteArray, &IID_IByteArray> array(stream.get());
        return Bytes(array->getData(), array->getData() + array->getLength());
    }
};

// Appends just the n bytes each read delivered. Zero or a negative count ends the loop, while an
// exception from the decoder passes through to the test.
Bytes readToEnd(DecoderInput* decoder, int piece) {
    Bytes out;
    std::vector<uint8_t> buffer(piece);
    for (int n; (n = decoder->read(buffer.data(), 0, piece)) > 0;) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
}

TEST(CompressionTest, EncodedStreamsAreWhatZlibReads) {
    Bytes plain = sampleText(100000);
    for (bool raw : {false, true}) {
        Sink sink;
        {
            SmartObject<EncoderOutput> encoder = makeObject<EncoderOutput>(sink.stream.get(), 8);
            if (raw) encoder->startRaw();
            // Pieces of 777 bytes make the encoder carry state across calls: 100000 bytes take 128
            // full writes and a last one of 544.
            for (size_t at = 0; at < plain.size(); at += 777)
                encoder->write(plain.data(), static_cast<int>(at), static_cast<int>(std::min<size_t>(777, plain.size() - at)));
            encoder->finish();
            EXPECT_EQ(static_cast<int32_t>(sink.bytes().size()), encoder->getCompressedSize());
        }
        Bytes packed = sink.bytes();
        size_t used = 0;
        EXPECT_EQ(plain, zlibInflate(packed, raw, &used)) << raw;
        // Raw output is the deflate data alone: nothing follows it.
        EXPECT_EQ(packed.size(), used);
        // The low four bits, 8, name deflate; the high four, 7, stand for a window of 2^(7+8) =
        // 32768 bytes.
        if (!raw) { EXPECT_EQ(0x78, packed[0]); }
    }
}

TEST(CompressionTest, FinishingTwiceMakesTwoStreamsAndAnIdleEncoderWritesNothing) {
    Sink idle;
    makeObject<EncoderOutput>(idle.stream.get(), 6);
    EXPECT_TRUE(idle.bytes().empty());

    Sink sink;
    SmartObject<EncoderOutput> encoder = makeObject<EncoderOutput>(sink.stream.get(), 6);
    Bytes first = sampleText(5000), second = sampleText(300);
    encoder->write(first.data(), 0, static_cast<int>(first.size()));
    encoder->finish();
    size_t firstSize = sink.bytes().size();
    encoder->write(second.data(), 0, static_cast<int>(second.size()));
    encoder->finish();
    encoder->finish();  // clean: nothing more
    Bytes all = sink.bytes();
    // The size covers the latest stream alone, not the sum of both.
    EXPECT_EQ(static_cast<int32_t>(all.size() - firstSize), encoder->getCompressedSize());
    size_t used = 0;
    EXPECT_EQ(first, zlibInflate(all, false, &used));
    // The first stream has to end exactly where the second begins, or the slice unpacked next
    // would start at the wrong byte.
    EXPECT_EQ(firstSize, used);
    EXPECT_EQ(second, zlibInflate(Bytes(all.begin() + firstSize, all.end()), false));

    // An empty write still makes a valid, empty stream (an empty member).
    Sink empty;
    SmartObject<EncoderOutput> emptyEncoder = makeObject<EncoderOutput>(empty.stream.get(), 6);
    emptyEncoder->startRaw();
    emptyEncoder->write(first.data(), 0, 0);
    emptyEncoder->finish();
    // Ten bits, filled from the low end: 1 for the last block, 01 for fixed codes, then seven
    // zeros for end of block. That gives 0x03 and 0x00.
    EXPECT_EQ((Bytes{0x03, 0x00}), empty.bytes());
}

TEST(CompressionTest, DecoderReadsZlibOutputInAnyPieceSize) {
    Bytes plain = sampleText(70000);
    for (bool raw : {false, true})
        for (int piece : {1, 100, 1024, 4096, 100000}) {
            SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(streamOver(zlibDeflate(plain, raw)).get());
            if (raw) decoder->startRaw();
            EXPECT_EQ(plain, readToEnd(decoder, piece)) << raw << " " << piece;
            EXPECT_EQ(-1, decoder->read());
            EXPECT_EQ(-1, decoder->read());
            // available() still answers 1 after the end, so callers must detect the end by the -1
            // from read.
            EXPECT_EQ(1, decoder->available());
        }
}

TEST(CompressionTest, LegacyTrailerAndTrailingBytesAfterRawDataAreIgnored) {
    Bytes plain = sampleText(3000);
    Bytes packed = zlibDeflate(plain, true);
    // Raw data carries no length or checksum, so the decoder must stop at the final deflate block
    // and leave these eight bytes out of the result.
    for (uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4}) packed.push_back(b);
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(streamOver(packed).get());
    decoder->startRaw();
    EXPECT_EQ(plain, readToEnd(decoder, 512));
}

TEST(CompressionTest, TruncatedDataDeliversWhatItHasThenThrows) {
    Bytes plain = sampleText(50000);
    Bytes packed = zlibDeflate(plain, true);
    packed.resize(packed.size() / 2);
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(streamOver(packed).get());
    decoder->startRaw();
    Bytes got;
    std::vector<uint8_t> buffer(plain.size());
    // The buffer could take the whole text, but the call returns the shorter count instead of
    // throwing; the error waits for the next read.
    int n = decoder->read(buffer.data(), 0, static_cast<int>(buffer.size()));
    ASSERT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(plain.size()));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, plain.begin()));
    EXPECT_TRUE(throwsA<IOException>([&] { decoder->read(buffer.data(), 0, 10); }));
    // The failure persists: a second call throws again and does not report a normal end.
    EXPECT_TRUE(throwsA<IOException>([&] { decoder->read(); }));
}

TEST(CompressionTest, DamagedDataAndBadCallsThrow) {
    Bytes packed = zlibDeflate(sampleText(1000), false);
    // Offsets 5 and 6 lie behind the two-byte zlib header, so the damage hits the compressed data.
    packed[5] ^= 0xFF;
    packed[6] ^= 0xFF;
    SmartObject<DecoderInput> damaged = makeObject<DecoderInput>(streamOver(packed).get());
    EXPECT_TRUE(throwsA<IOException>([&] { readToEnd(damaged, 4096); }));

    EXPECT_TRUE(throwsA<NullPointerException>([] { DecoderInput decoder(nullptr); }));
    EXPECT_TRUE(throwsA<NullPointerException>([] { EncoderOutput encoder(nullptr, 6); }));
    Sink sink;
    // Level 42 is outside zlib's range of -1 to 9 and is refused by the constructor, before any
    // write.
    EXPECT_TRUE(throwsA<IOException>([&] { EncoderOutput encoder(sink.stream.get(), 42); }));
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(streamOver(zlibDeflate(sampleText(10), false)).get());
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { decoder->read(nullptr, 0, 1); }));
}

TEST(CompressionTest, SkipAnswersWhatWasSkippedAndReadAllCollectsEverything) {
    Bytes plain = sampleText(5000);
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(streamOver(zlibDeflate(plain, false)).get());
    EXPECT_EQ(0, decoder->skip(0));
    EXPECT_EQ(3000, decoder->skip(3000));
    EXPECT_EQ(plain[3000], decoder->read());
    // 3000 skipped and one read leave 1999 of 5000, so skip reports the real count rather than the
    // 10000 asked for.
    EXPECT_EQ(1999, decoder->skip(10000));
    EXPECT_EQ(-1, decoder->read());

    Bytes big = sampleText(300000);
    SmartObject<DecoderInput> whole = makeObject<DecoderInput>(streamOver(zlibDeflate(big, false)).get());
    InputStreamPtr decoded = whole->toInputStream();
    // Ten spare bytes keep the requested length above zero after the last byte, so the loop ends
    // on the stream's own end, and surplus output would show up.
    Bytes back(big.size() + 10);
    int total = 0;
    for (int n; (n = decoded->read(back.data(), total, static_cast<int>(back.size()) - total)) > 0;) total += n;
    back.resize(total);
    EXPECT_EQ(big, back);
}

TEST(CompressionTest, ResetStartsAgainFromTheMark) {
    Bytes plain = sampleText(2000);
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(streamOver(zlibDeflate(plain, true)).get());
    decoder->startRaw();
    EXPECT_EQ(100, decoder->skip(100));
    decoder->reset();
    // No mark was set, so reset returns to the very start. Raw mode survives it, as startRaw is
    // not called again.
    EXPECT_EQ(plain, readToEnd(decoder, 333));
}

}  // namespace

}  // namespace CompressionTestLocal
