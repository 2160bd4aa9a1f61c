// GIF files: the LZW code packing, the decoder against Pillow's pixels for
// files ImageMagick, Pillow and gifbuild make, the structure tree, and the
// encoder, whose files Pillow must read back to the same pixels and giflib
// must call whole.
#include <gtest/gtest.h>

#include <random>

#include "ImagePeers.h"
#include "PropertyDump.h"
#include "Throws.h"
#include "images/GifDecoder.h"
#include "images/GifEncoder.h"
#include "images/ImageExport.h"
#include "io/FileStream.h"

namespace GifTestLocal {

namespace {

// Checks GIF reading and writing from the inside out: single LZW codes first, then small images
// built byte by byte, then whole files compared with Pillow and giflib. The reading tests go from
// bytes through parseGif to an ObjectGif, whose pointers mark the last complete image, and from
// there through decodeGifPicture to a Picture. The writing tests drive GifEncoder in a fixed order
// of stream, dimensions, colour model, pixels and imageComplete. Expected LZW data comes from
// packCodes, so a fault in LzwCodeWriter would show up in the decoder tests as well;
// CodesPackLeastSignificantBitFirst pins it to literal bytes.
class GifTest : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, so the GIF parser, decoder and
    // encoder are registered before a test body uses them.
    static void SetUpTestSuite() {
        registerImageTestClasses();
        registerGifParser();
        registerGifDecoder();
        registerGifEncoder();
    }
    // GoogleTest builds a new fixture for each test, so names such as build.txt and built.gif can
    // be reused from one test to the next.
    TempDir m_dir;
};

// An output stream that keeps what it is given and counts the writes.
class RecordingStream : public WithInterfaces<CodeObject, OutputStream> {
public:
    void close() override {}
    // Flushes are counted and not acted on, because the bytes are already in m_bytes.
    void flush() override { ++m_flushes; }
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    // Single bytes go into m_bytes but not into m_writes, so m_writes lists the sizes of block
    // writes alone.
    void write(int b) override { m_bytes += char(b); }
    void write(const unsigned char* b, int off, int len) override {
        m_bytes.append(reinterpret_cast<const char*>(b) + off, size_t(len));
        m_writes.push_back(len);
    }
    std::string m_bytes;
    std::vector<int> m_writes;
    int m_flushes = 0;
};

// The bytes are written to a byte array stream first, and the same object is then handed back as
// the reading end. An empty string gives a stream that is at its end from the start.
InputStreamPtr streamOf(const std::string& bytes) {
    OutputStreamPtr stream = newByteArrayStream();
    stream->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, int(bytes.size()));
    return InputStreamPtr(stream.get());
}

// One LZW code together with the bit width it is written at; a code has to be below 2^width to
// survive packing.
struct Code {
    int width;
    uint32_t code;
};

// Turns a list of codes into the raw LZW bytes a GIF carries, without the code size byte or the
// block lengths. The width is set before each code, since a real stream widens as its table grows.
std::string packCodes(const std::vector<Code>& codes) {
    SmartObject<RecordingStream> out = makeObject<RecordingStream>();
    SmartObject<LzwCodeWriter> writer = makeObject<LzwCodeWriter>(static_cast<OutputStream*>(out.get()));
    for (const Code& c : codes) {
        writer->setCodeWidth(c.width);
        writer->writeCode(c.code);
    }
    // The writer holds bytes back until its buffer overflows or it is finished, so m_bytes is
    // complete only after this call.
    writer->finish();
    return out->m_bytes;
}

// Gives an empty pointer when the parser does not produce an ObjectGif, which is how the tests see
// a refused signature. Callers go on using the object's raw pointers after the local array handle
// is gone, so they rely on those bytes outliving this call.
SmartObject<ObjectGif> parseGif(const std::string& bytes) {
    SmartObject<ParserGif> parser = makeObject<ParserGif>();
    auto array = byteArrayOf(bytes);
    SmartObject<Object> result = parseWith(parser.get(), array, "test.gif");
    return SmartObject<ObjectGif>(dynamic_cast<ObjectGif*>(result.get()));
}

// A file the parser refuses gives an empty picture, while an image the decoder refuses lets its
// exception pass through to the caller.
SmartObject<Picture> decodeGifBytes(const std::string& bytes) {
    SmartObject<ObjectGif> gif = parseGif(bytes);
    return gif ? decodeGifPicture(gif) : SmartObject<Picture>();
}

// A GIF of one image: screen and image of width x height, a global table
// of 2^bits entries (grey ramp), the given code size and raw LZW bytes.
std::string handMadeGif(int width, int height, int bits, int codeSize, const std::string& lzw, int flags = 0) {
    // With the 6 byte signature, the 7 byte screen descriptor and 3 * 2^bits table bytes, the
    // image descriptor starts at 25 for bits = 2. Tests that patch single bytes count on this
    // layout.
    std::string out = "GIF89a";
    // Sizes are stored low byte first. The packed byte holds the table flag, the colour resolution
    // and the table size, the last two as bits - 1: bits = 2 gives 0x80 | 0x10 | 1 = 0x91. The two
    // zeros are the background index and the pixel aspect.
    out += {char(width), char(width >> 8), char(height), char(height >> 8), char(0x80 | (bits - 1) << 4 | (bits - 1)),
            0, 0};
    // Red, green and blue differ from entry to entry, so a wrong index shows up as a wrong colour:
    // entry 1 is 17, 5, 254.
    for (int i = 0; i < (1 << bits); ++i) out += {char(i * 17), char(i * 5), char(255 - i)};
    out += {0x2C, 0, 0, 0, 0, char(width), char(width >> 8), char(height), char(height >> 8), char(flags)};
    out += char(codeSize);
    // A sub-block's length is one byte, so the data is cut after 255 bytes; 256 bytes become a
    // block of 255 and a block of 1. Empty data writes no block, just the terminator below.
    for (size_t at = 0; at < lzw.size(); at += 255) {
        std::string block = lzw.substr(at, 255);
        out += char(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

// ---------------------------------------------------------------- LZW codes

TEST_F(GifTest, CodesPackLeastSignificantBitFirst) {
    // The first code takes the lowest bits: 4 + (5 << 3) + (17 << 6) = 0x46C, which is stored low
    // byte first as 6C 04.
    EXPECT_EQ(std::string("\x6C\x04", 2), packCodes({{3, 4}, {3, 5}, {5, 17}}));
    std::vector<Code> nine;
    for (uint32_t i = 0; i < 13; ++i) nine.push_back({9, (i * 97) & 511});
    std::string packed = packCodes(nine);
    // Thirteen codes of 9 bits are 117 bits, so they fill 14 bytes and 5 bits of a fifteenth. The
    // 3 unused high bits of that last byte must be zero.
    EXPECT_EQ(size_t((9 * 13 + 7) / 8), packed.size());
    EXPECT_EQ(0, uint8_t(packed.back()) >> (9 * 13 % 8));
}

// Writer and reader have to change width at the same code, because the stream itself carries no
// mark of it. The mask keeps each value inside its width: i = 4 gives 151 & 127 = 23.
TEST_F(GifTest, ReaderFollowsWidthChangesOfTheWriter) {
    std::vector<Code> codes;
    for (int i = 0; i < 40; ++i) codes.push_back({i < 10 ? 7 : i < 25 ? 8 : 9, uint32_t(i * 37 + 3) & ((1u << (i < 10 ? 7 : i < 25 ? 8 : 9)) - 1)});
    SmartObject<LzwCodeReader> reader = makeObject<LzwCodeReader>(streamOf(packCodes(codes)).get());
    for (const Code& c : codes) {
        reader->setCodeWidth(c.width);
        EXPECT_EQ(int32_t(c.code), reader->readCode());
    }
    // The codes take 70 + 120 + 135 = 325 bits, padded to 41 bytes. The 3 padding bits left over
    // are fewer than the current width of 9, so the reader reports the end and does not make up a
    // code.
    EXPECT_EQ(-1, reader->readCode());
    SmartObject<LzwCodeReader> empty = makeObject<LzwCodeReader>(streamOf("").get());
    empty->setCodeWidth(3);
    EXPECT_EQ(-1, empty->readCode());
}

TEST_F(GifTest, WriterHandsOverWholeBuffers) {
    SmartObject<RecordingStream> out = makeObject<RecordingStream>();
    SmartObject<LzwCodeWriter> writer = makeObject<LzwCodeWriter>(static_cast<OutputStream*>(out.get()));
    writer->setCodeWidth(8);
    // At 8 bits a code is exactly one byte, so 512 codes bring the buffer to its limit without
    // going past it.
    for (int i = 0; i < 512; ++i) writer->writeCode(uint32_t(i));
    EXPECT_TRUE(out->m_writes.empty());  // full, but held until the next code or finish
    writer->finish();
    ASSERT_EQ(std::vector<int>{512}, out->m_writes);
    EXPECT_EQ(1, out->m_flushes);
}

// --------------------------------------------------------------- decoding

TEST_F(GifTest, DecoderExpandsCodesEqualToTheNextFreeCode) {
    // After the clear code 4 and the value 1, the next free code is 6. Code 6 arrives before it is
    // defined and stands for the previous string plus its own first value, 1 1; code 7 then stands
    // for 1 1 1. That makes 1 + 2 + 3 = 6 pixels. Defining 7 fills the 3-bit codes, so the end
    // code 5 is written with 4 bits.
    std::string lzw = packCodes({{3, 4}, {3, 1}, {3, 6}, {3, 7}, {4, 5}});
    SmartObject<Picture> image = decodeGifBytes(handMadeGif(6, 1, 2, 2, lzw));
    ASSERT_TRUE(image);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(1, image->m_indices[size_t(x)]) << x;
}

// Bad and truncated streams keep what was decoded; refused set-ups throw.
TEST_F(GifTest, CorruptAndRefusedImages) {
    std::string good = packCodes({{3, 4}, {3, 1}, {3, 6}, {3, 7}, {4, 5}});
    // The one byte kept holds the clear code, the value 1 and two bits of the next code, so
    // exactly one pixel can be decoded.
    SmartObject<Picture> cut = decodeGifBytes(handMadeGif(4, 3, 2, 2, good.substr(0, 1)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(1, cut->m_indices[0]);
    // Code 7 follows the clear code directly, when there is no previous string to extend and the
    // table has no such entry. The decoder stops there and still returns a picture.
    EXPECT_TRUE(decodeGifBytes(handMadeGif(4, 3, 2, 2, packCodes({{3, 4}, {3, 7}}))));
    for (int codeSize : {0, 12}) {
        EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { decodeGifBytes(handMadeGif(2, 2, 2, codeSize, good)); }))
            << codeSize;
    }
    std::string noTable = handMadeGif(2, 2, 1, 2, good);
    noTable[10] = 0;  // no global table: the table bytes now read as blocks
    // The table of two entries is 6 bytes long and starts at 13, after the signature and the
    // screen descriptor. With it cut out, the image descriptor follows the screen descriptor
    // directly, and the image has neither a global nor a local table.
    noTable.erase(13, 6);
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { decodeGifBytes(noTable); }));
    // The length is given because the text contains zero bytes, which would otherwise end it
    // early. A file without an image parses, and decoding it gives an empty picture and no
    // exception.
    SmartObject<ObjectGif> screenOnly = parseGif(std::string("GIF87a\1\0\1\0\0\0\0;", 14));
    ASSERT_TRUE(screenOnly);
    EXPECT_FALSE(decodeGifPicture(screenOnly));
    // The three letters of the signature are enough for the parser to produce an object; a shorter
    // or different start gives none.
    EXPECT_TRUE(parseGif("GIF"));
    EXPECT_FALSE(parseGif("GI"));
    EXPECT_FALSE(parseGif("PNG89a"));
}

// A last image cut inside its local colour table is not recorded: the
// image before it, with its own small table, stays the one decoded.
TEST_F(GifTest, ImageCutInsideItsLocalTableIsNotRecorded) {
    std::string lzw = packCodes({{3, 4}, {3, 1}, {3, 6}, {3, 7}, {4, 5}});
    std::string first = handMadeGif(6, 1, 2, 2, lzw);
    first.pop_back();  // no trailer yet
    std::string image = first.substr(6 + 7 + 12);  // the first image block, with a local table of 2 entries
    // Sets the local table flag with size bits 0, which means 2 entries. Their 6 bytes go in at
    // 10, right behind the descriptor and before the code size.
    image[9] = char(0x80);
    image.insert(10, "\x10\x20\x30\x40\x50\x60", 6);
    // The flags 0x87 announce a local table of 256 entries, or 768 bytes, but just 100 bytes
    // follow.
    std::string second = {0x2C, 0, 0, 0, 0, 6, 0, 1, 0, char(0x87)};
    std::string bytes = first.substr(0, 6 + 7 + 12) + image + second + std::string(100, '\x33');
    SmartObject<ObjectGif> gif = parseGif(bytes);
    ASSERT_TRUE(gif && gif->m_imageDescriptor);
    // m_fileHeader points behind the 6 byte signature, so adding 6 turns the difference into a
    // file offset. The result is where the first image starts.
    EXPECT_EQ(size_t(6 + 7 + 12), size_t(gif->m_imageDescriptor - gif->m_fileHeader + 6));
    SmartObject<Picture> picture = decodeGifPicture(gif);
    ASSERT_TRUE(picture);
    // The pixel has index 1. The image's own table gives it red 0x40, while the global table would
    // give 17.
    EXPECT_EQ(0x40, picture->pixelAt(0, 0)[0]);
    OutputStreamPtr out = newByteArrayStream();
    // Nothing is compared here; the re-save has to get through without throwing, working from the
    // first image and its small table.
    saveGifAs(gif, out);
}

// Pass order of an interlaced image: rows 0, 2, 1 for height 3.
TEST_F(GifTest, InterlacedRowsGoToTheirPlaces) {
    std::vector<Code> codes = {{3, 4}};
    for (uint32_t v : {1u, 2u, 3u}) codes.push_back({3, v}), codes.push_back({4, 4});
    codes.back() = {3, 5};
    // Each row: one value, then a clear code (the table restarts at width 3).
    codes = {{3, 4}, {3, 1}, {3, 4}, {3, 2}, {3, 4}, {3, 3}, {3, 5}};
    // The flag 0x40 marks the image as interlaced.
    SmartObject<Picture> image = decodeGifBytes(handMadeGif(1, 3, 2, 2, packCodes(codes), 0x40));
    ASSERT_TRUE(image);
    // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. At height 3 the second
    // pass is empty, so the stream's values 1, 2, 3 land in rows 0, 2 and 1, and reading from the
    // top gives 1, 3, 2.
    EXPECT_EQ((std::vector<uint8_t>{1, 3, 2}), image->m_indices);
}

// The 4-bit path needs a colour resolution of 4 bits and a table of at
// most 16 entries; a bigger table decodes at 8 bits.
TEST_F(GifTest, FourBitPathNeedsASmallTable) {
    // With code size 4 the clear code is 16 and the end code 17, so codes start at 5 bits.
    std::string lzw = packCodes({{5, 16}, {5, 3}, {5, 9}, {5, 15}, {5, 17}});
    std::string small = handMadeGif(3, 1, 4, 4, lzw);
    SmartObject<Picture> image = decodeGifBytes(small);
    ASSERT_TRUE(image);
    EXPECT_EQ(4, image->m_pIndexModel->getPixelSize());
    EXPECT_EQ((std::vector<uint8_t>{3, 9, 15}), image->m_indices);
    std::string big = handMadeGif(3, 1, 8, 4, lzw);
    // handMadeGif would write 0xF7 here, a resolution of 8 bits. Lowering it to 4 bits leaves the
    // table size as the sole reason for decoding at 8 bits.
    big[10] = char(0xB7);  // colour resolution 4 bits, 256 entries
    image = decodeGifBytes(big);
    ASSERT_TRUE(image);
    EXPECT_EQ(8, image->m_pIndexModel->getPixelSize());
}

// ------------------------------------------------------------ real files

// The text gifbuild turns into a file: a global table of four colours,
// three images (the second interlaced with a local table of eight), a
// comment, a graphic control and a looping application block.
const char kGifbuildSpec[] = R"(screen width 12
screen height 9
screen colors 4
screen background 0
pixel aspect byte 0
netscape loop 0
screen map
	rgb 000 000 000 is a
	rgb 255 000 000 is b
	rgb 000 255 000 is c
	rgb 000 000 255 is d
end

image
image left 0
image top 0
image bits 4 by 3
abcd
dcba
aabb
comment
made by gifbuild
end

image
image left 2
image top 1
image interlaced
image map
	rgb 010 020 030 is p
	rgb 040 050 060 is q
	rgb 070 080 090 is r
	rgb 100 110 120 is s
	rgb 130 140 150 is t
	rgb 160 170 180 is u
	rgb 190 200 210 is v
	rgb 220 230 240 is w
end
image bits 6 by 5
pqrstu
vwpqrs
tuvwpq
rstuvw
pppwww
graphics control
	disposal mode 1
	delay 10
end

image
image left 3
image top 2
image bits 5 by 4
abcda
bcdab
cdabc
ddddd
)";

// gifbuild writes the file to its standard output.
bool gifbuild(const std::string& spec, const std::string& file) {
    // The program's standard output is the GIF itself, so its error text must not be merged into
    // it.
    ProgramResult result = runProgram({"/usr/bin/gifbuild", spec}, ProgramErrors::discarded);
    if (!result.ok()) return false;
    TempDir::write(file, result.output);
    return true;
}

struct GifCase {
    // Doubles as the picture size handed to ImageMagick's -size.
    const char* name;
    std::vector<std::string> arguments;
};

// Pillow writes the GIFs of the given jobs (COLOURS:INTERLACE:WxH) from
// one plasma picture; answers their paths.
std::vector<std::string> pillowGifs(const TempDir& dir, const std::vector<std::string>& jobs) {
    // A failure of either program gives an empty list, so callers check the number of paths before
    // using them. The paths keep the order of the jobs.
    std::string source = dir / "source.png";
    if (!magick({"-size", "300x211", "-seed", "9", "plasma:"}, source)) return {};
    std::vector<std::string> argv = {kPython, helperScript("pillow_gifs.py"), source}, files;
    for (const std::string& job : jobs) {
        files.push_back(dir / ("p" + std::to_string(files.size()) + ".gif"));
        // The helper script takes the job and its output path as one argument, such as
        // 16:1:7x5:<path of p3.gif>.
        argv.push_back(job + ":" + files.back());
    }
    ProgramResult made = runProgram(argv, ProgramErrors::merged);
    if (!made.ok()) ADD_FAILURE() << made.output;
    return made.ok() ? files : std::vector<std::string>();
}

TEST_F(GifTest, PicturesEqualPillow) {
    // ImageMagick: 256 colours interlaced, 16 colours, a 1x1 picture.
    const std::vector<GifCase> cases = {
        {"300x211", {"-colors", "256", "-interlace", "GIF"}},
        {"33x17", {"-colors", "16"}},
        {"1x1", {}},
    };
    std::vector<MagickJob> jobs;
    std::vector<std::string> files;
    for (const GifCase& c : cases) {
        files.push_back(m_dir / ("m" + std::to_string(files.size()) + ".gif"));
        MagickJob job{{"-size", c.name, "-seed", "5", "plasma:"}, "GIF:" + files.back()};
        job.arguments.insert(job.arguments.end(), c.arguments.begin(), c.arguments.end());
        jobs.push_back(job);
    }
    ASSERT_TRUE(magickAll(jobs));
    std::vector<std::string> pillow =
        pillowGifs(m_dir, {"256:0:300x211", "256:1:61x40", "16:0:33x17", "16:1:7x5", "2:0:13x9", "2:1:1x1",
                           "5:1:40x3", "128:0:1x30"});
    ASSERT_EQ(8u, pillow.size());
    files.insert(files.end(), pillow.begin(), pillow.end());
    // gifbuild's file, with a comment block after the trailer.
    std::string spec = m_dir / "build.txt", built = m_dir / "built.gif";
    TempDir::write(spec, kGifbuildSpec);
    ASSERT_TRUE(gifbuild(spec, built));
    // A comment extension of 7 bytes, its closing zero included, hence the explicit length. The
    // literal is split because a, b and c are hex digits and would otherwise be read as part of
    // \x03.
    TempDir::write(built, TempDir::read(built) + std::string("\x21\xFE\x03" "abc\0", 7));
    files.push_back(built);
    std::vector<std::string> frames;
    // Our decoder shows the last image of a file, so Pillow is asked for its last frame too. The
    // same string, suffix included, is later the key for looking up the answer.
    for (const std::string& f : files) frames.push_back(f + "@last");
    std::vector<std::string> argv = {kPython, helperScript("pillow_frames.py")};
    argv.insert(argv.end(), frames.begin(), frames.end());
    ProgramResult read = runProgram(argv, ProgramErrors::merged);
    ASSERT_TRUE(read.ok()) << read.output;
    for (size_t i = 0; i < files.size(); ++i) {
        SmartObject<Picture> image = decodeGifBytes(TempDir::read(files[i]));
        ASSERT_TRUE(image) << files[i];
        EXPECT_EQ("", firstDifference(ourRgba(image), pillowAnswer(frames[i]))) << files[i];
    }
}

// ------------------------------------------------------------- structure

TEST_F(GifTest, ParserKeepsTheLastImageOfThree) {
    std::string spec = m_dir / "build.txt", built = m_dir / "built.gif";
    TempDir::write(spec, kGifbuildSpec);
    ASSERT_TRUE(gifbuild(spec, built));
    std::string bytes = TempDir::read(built);
    SmartObject<ObjectGif> gif = parseGif(bytes);
    ASSERT_TRUE(gif);
    // Steps back over the signature to the start of the file, so that the pointers below can be
    // checked as offsets. The global table then lies at 6 + 7 = 13.
    const uint8_t* base = gif->m_fileHeader - 6;
    EXPECT_EQ(13, gif->m_colorTable - base);
    ASSERT_TRUE(gif->m_imageDescriptor && gif->m_imageColorTable);
    EXPECT_EQ(3, gif::word(gif->m_imageDescriptor + 1));  // the third image, at left 3
    EXPECT_FALSE(gif::hasLocalTable(gif->m_imageDescriptor));
    // The third image has no local table and does not reset the pointer, so code that wants the
    // image's colours must ask hasLocalTable first and not just test m_imageColorTable for null.
    EXPECT_LT(gif->m_imageColorTable, gif->m_imageDescriptor);  // the second image's table stays
    EXPECT_EQ(2, gif->m_lzwCodeSize);
    // The image data runs up to and includes the zero-length block that ends it.
    EXPECT_EQ(uint8_t(0), gif->m_imageStart[gif->m_imageSize - 1]);

    SmartObject<ViewerGif> viewer = makeObject<ViewerGif>();
    auto array = byteArrayOf(bytes + "junk");
    SmartObject<Object> tree = parseWith(viewer.get(), array, "built.gif");
    ASSERT_TRUE(tree);
    std::vector<std::string> top;
    ObjectVector* root = dynamic_cast<ObjectVector*>(tree.get());
    for (int i = 0; i < root->size(); ++i) top.push_back(root->getObject(i)->toString().c_str());
    std::string joined;
    // Keeps the first word of each node's text; a text without a space is taken whole.
    for (const std::string& t : top) joined += t.substr(0, t.find(' ')) + "|";
    EXPECT_NE(std::string::npos, joined.find("Application")) << joined;
    EXPECT_NE(std::string::npos, joined.find("Comment")) << joined;
    std::vector<std::string> lines = dumpProperties(tree);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    for (const char* text : {"File Header", "Version", "Color Table", "Entries", "global_color_table_bits",
                             "LZW Code Length", "SubBlock", "local_color_table_bits", "interlaced", "delay_time",
                             "block_terminator"})
        EXPECT_NE(std::string::npos, all.find(text)) << text << "\n" << all;
    // The trailing bytes after the trailer form one unnamed node.
    ObjectBinaryVector* rest = dynamic_cast<ObjectBinaryVector*>(root->getObject(root->size() - 1));
    ASSERT_TRUE(rest) << all;
    EXPECT_EQ(4, rest->m_size);
}

TEST_F(GifTest, OneSubBlockOfFiveBytesGivesSizeSeven) {
    std::string bytes = handMadeGif(2, 2, 2, 2, "\x01\x02\x03\x04\x05");
    SmartObject<ObjectGif> gif = parseGif(bytes);
    ASSERT_TRUE(gif);
    // The size counts the length byte, the 5 data bytes and the terminating zero; the code size
    // byte before them is not part of it.
    EXPECT_EQ(7, gif->m_imageSize);
    // Every cut of the file parses, shows a tree and decodes or refuses.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string cut = bytes.substr(0, n);
        SmartObject<ObjectGif> part = parseGif(cut);
        SmartObject<ViewerGif> viewer = makeObject<ViewerGif>();
        auto array = byteArrayOf(cut);
        SmartObject<Object> tree = parseWith(viewer.get(), array, "cut.gif");
        if (n >= 3) { EXPECT_TRUE(part && tree) << n; }
        // m_imageStart is set once the parser has reached image data, so shorter cuts have nothing
        // to decode.
        if (part && part->m_imageStart) {
            try {
                decodeGifPicture(part);
            } catch (Throwable* e) {
                // Exceptions are thrown as pointers, so the handler has to release the one it
                // caught. A refusal is an accepted outcome for a cut file.
                Throwable::Delete(e);
            }
        }
    }
}

// ---------------------------------------------------------------- encoding

TEST_F(GifTest, EncoderWritesTheExpectedCodesAndBlocks) {
    // 2 x 2 pixels of value 1 at 4 bits: clear, 1, 18, 1, end at width 5.
    SmartObject<RecordingStream> out = makeObject<RecordingStream>();
    SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
    encoder->setOutputStream(out.get());
    encoder->setDimensions(2, 2);
    SmartObject<ColorTable> table = makeObject<ColorTable>();
    std::string rgb(16 * 3, '\x40');
    table->set(reinterpret_cast<const uint8_t*>(rgb.data()), 16);
    SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(4);
    model->setColorTable(table);
    encoder->setColorModel(model);
    // Two pixels share a byte at 4 bits, so each row of two is one byte.
    const uint8_t pixels[2] = {0x11, 0x11};
    encoder->setPixels(0, 0, 2, 2, model, pixels, 0, 1);
    encoder->imageComplete(0);
    const std::string& bytes = out->m_bytes;
    // In order: signature, screen descriptor, 16 table entries, image descriptor, code size, block
    // length, data, terminator and trailer. The five codes of 5 bits are 25 bits, which need 4
    // data bytes.
    ASSERT_EQ(6u + 7 + 48 + 10 + 1 + 1 + 4 + 1 + 1, bytes.size());
    EXPECT_EQ("GIF87a", bytes.substr(0, 6));
    EXPECT_EQ(0xB3, uint8_t(bytes[10]));
    EXPECT_EQ(10, bytes[11]);
    EXPECT_EQ(4, bytes[13 + 48 + 10]);
    // The first pixel goes out as 1 and defines 18 as 1 1; the next two pixels match 18, and the
    // last goes out as 1 again.
    EXPECT_EQ(packCodes({{5, 16}, {5, 1}, {5, 18}, {5, 1}, {5, 17}}), bytes.substr(13 + 48 + 10 + 2, 4));
    EXPECT_EQ(std::string("\0;", 2), bytes.substr(bytes.size() - 2));
    // A two-entry model at 4 bits: 14 zero entries follow its two.
    table->set(reinterpret_cast<const uint8_t*>(rgb.data()), 2);
    SmartObject<RecordingStream> out2 = makeObject<RecordingStream>();
    SmartObject<GifEncoder> encoder2 = makeObject<GifEncoder>();
    encoder2->setOutputStream(out2.get());
    encoder2->setDimensions(1, 1);
    encoder2->setColorModel(model);
    // The table is already in the stream before a pixel has been set, because setColorModel writes
    // it. The stream and the dimensions therefore have to be set earlier. The real entries take 6
    // bytes from offset 13, and the padding follows them.
    EXPECT_EQ(std::string(14 * 3, '\0'), out2->m_bytes.substr(13 + 6, 14 * 3));
    // A model that is not indexed is refused before anything is written.
    SmartObject<RecordingStream> out3 = makeObject<RecordingStream>();
    SmartObject<GifEncoder> encoder3 = makeObject<GifEncoder>();
    encoder3->setOutputStream(out3.get());
    SmartObject<DirectColorModel> direct = makeObject<DirectColorModel>(24);
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { encoder3->setColorModel(direct); }));
    EXPECT_TRUE(out3->m_bytes.empty());
}

// GIF data travels in blocks of at most 255 bytes, each behind its length. At exactly 255 bytes
// there must be no extra empty block, since a zero length means the end of the data. The flush
// writes that end mark, so it belongs after the last byte.
TEST_F(GifTest, DataOutputCutsBlocksOf255) {
    for (int length : {255, 256}) {
        SmartObject<RecordingStream> out = makeObject<RecordingStream>();
        SmartObject<GifDataOutputStream> data = makeObject<GifDataOutputStream>(static_cast<OutputStream*>(out.get()));
        std::string bytes(size_t(length), 'x');
        data->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, length);
        data->flush();
        std::string expected = "\xFF" + std::string(255, 'x');
        if (length == 256) expected += "\x01x";
        expected += '\0';
        EXPECT_EQ(expected, out->m_bytes) << length;
    }
}

// Pictures of every pixel width, a long run that fills the table, random
// noise and an empty picture: Pillow and giflib's gif2rgb read back our
// pixels, and giftext sees a whole file.
TEST_F(GifTest, EncodedFilesReadBackInPillowAndGiflib) {
    struct EncodeCase {
        int bits, width, height;
        const char* kind;
    };
    const std::vector<EncodeCase> cases = {
        {1, 13, 7, "noise"}, {2, 9, 4, "noise"},  {3, 17, 5, "noise"}, {4, 31, 9, "noise"},   {5, 8, 8, "noise"},
        {6, 21, 3, "noise"}, {7, 11, 11, "noise"}, {8, 300, 250, "noise"}, {8, 400, 400, "run"}, {1, 1, 1, "run"},
    };
    // The fixed seed gives the same palettes and pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::string> files;
    std::vector<std::vector<uint8_t>> expected;
    for (const EncodeCase& c : cases) {
        int entries = 1 << c.bits;
        std::vector<uint8_t> rgb(size_t(entries) * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(random());
        SmartObject<ColorTable> table = makeObject<ColorTable>();
        table->set(rgb.data(), entries);
        SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(c.bits);
        model->setColorTable(table);
        size_t count = size_t(c.width) * c.height;
        std::vector<uint8_t> values(count);
        // Noise hardly ever repeats a string, so the 75000 pixels of the 300 by 250 case need far
        // more codes than the 4096 a GIF table can hold. A run does the opposite: its strings grow
        // pixel by pixel.
        for (size_t i = 0; i < count; ++i) values[i] = std::string(c.kind) == "run" ? uint8_t(entries - 1) : uint8_t(random() % entries);
        // Packed as the encoder takes the width.
        std::vector<uint8_t> packed((count * c.bits + 7) / 8, 0);
        // Rows follow each other without padding: 13 by 7 pixels at 1 bit are 91 bits in 12 bytes.
        // At 4 bits the first pixel takes the high half of the byte, while the other widths below
        // 8 fill from the lowest bit up.
        for (size_t i = 0; i < count; ++i) {
            if (c.bits == 8) packed[i] = values[i];
            else if (c.bits == 4) packed[i / 2] |= (i & 1) ? values[i] : uint8_t(values[i] << 4);
            else {
                // A value may straddle two bytes. At 3 bits, pixel 2 starts at bit 6, so the value
                // 5 becomes 0x140: 0x40 goes into the first byte and 1 into the next.
                size_t bit = i * c.bits;
                uint32_t v = uint32_t(values[i]) << (bit % 8);
                packed[bit / 8] |= uint8_t(v);
                if ((bit % 8) + c.bits > 8) packed[bit / 8 + 1] |= uint8_t(v >> 8);
            }
        }
        files.push_back(m_dir / ("e" + std::to_string(files.size()) + ".gif"));
        SmartObject<FileOutputStream> out = makeObject<FileOutputStream>(String(files.back().c_str()), false);
        SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
        encoder->setOutputStream(out.get());
        encoder->setDimensions(c.width, c.height);
        encoder->setColorModel(model);
        encoder->setPixels(0, 0, c.width, c.height, model, packed.data(), 0, 0);
        encoder->imageComplete(0);
        // The file is closed here because other programs open it by name further down.
        out->close();
        std::vector<uint8_t> rgba;
        for (uint8_t v : values) rgba.insert(rgba.end(), {rgb[v * 3u], rgb[v * 3u + 1], rgb[v * 3u + 2], 255});
        expected.push_back(rgba);
    }
    ASSERT_TRUE(runPillow(files));
    for (size_t i = 0; i < files.size(); ++i) {
        Rgba peer = pillowAnswer(files[i]);
        EXPECT_EQ(std::string(expected[i].begin(), expected[i].end()), peer.pixels) << files[i];
        ProgramResult text = runProgram({"/usr/bin/giftext", files[i]}, ProgramErrors::merged);
        EXPECT_TRUE(text.ok()) << text.output;
        EXPECT_NE(std::string::npos, text.output.find("GIF file terminated normally.")) << files[i];
        // giflib's own decoding refuses a background index past the table.
        ProgramResult rgb = runProgram({"/usr/bin/gif2rgb", "-1", "-o", files[i] + ".rgb", files[i]}, ProgramErrors::merged);
        EXPECT_TRUE(rgb.ok()) << files[i] << ": " << rgb.output;
        std::string triples;
        // gif2rgb writes plain red, green and blue, so the fourth byte of each expected pixel is
        // left out.
        for (size_t at = 0; at < expected[i].size(); at += 4) triples.append(expected[i].begin() + at, expected[i].begin() + at + 3);
        EXPECT_TRUE(TempDir::read(files[i] + ".rgb") == triples) << files[i];
    }
    // The screen's background is entry 10 where the table has one.
    for (size_t i = 0; i < files.size(); ++i) {
        std::string bytes = TempDir::read(files[i]);
        ASSERT_GT(bytes.size(), 11u);
        // Index 10 exists only in tables of 16 or more entries; with 8 entries or fewer the
        // encoder has to fall back to 0.
        EXPECT_EQ(uint8_t(bytes[11]), cases[i].bits >= 4 ? 10 : 0) << files[i];
    }
}

// The re-save keeps the last image's pixels, table and interlacing; the
// picture export writes what the picture holds.
TEST_F(GifTest, ResaveAndPictureExportReadBackInPillow) {
    std::vector<std::string> sources =
        pillowGifs(m_dir, {"256:0:45x31", "256:1:45x31", "16:0:45x31", "16:1:45x31", "2:1:45x31", "5:0:45x31"});
    ASSERT_EQ(6u, sources.size());
    // Sources, re-saves and exports are gathered in one list so that a single Pillow run answers
    // for them all.
    std::vector<std::string> all = sources;
    for (const std::string& s : sources) {
        std::string bytes = TempDir::read(s);
        SmartObject<ObjectGif> gif = parseGif(bytes);
        ASSERT_TRUE(gif);
        std::string resaved = s + ".resave.gif";
        SmartObject<FileOutputStream> out = makeObject<FileOutputStream>(String(resaved.c_str()), false);
        saveGifAs(gif, out.get());
        out->close();
        std::string written = TempDir::read(resaved);
        // Parsing our own output again shows whether the interlace flag survived, which the pixel
        // comparison below cannot tell.
        SmartObject<ObjectGif> again = parseGif(written);
        ASSERT_TRUE(again && again->m_imageDescriptor) << resaved;
        EXPECT_EQ(gif::isInterlaced(gif->m_imageDescriptor), gif::isInterlaced(again->m_imageDescriptor)) << s;
        EXPECT_EQ("GIF87a", written.substr(0, 6));
        all.push_back(resaved);
        std::string exported = s + ".export.gif";
        // The export starts from the decoded picture, while the re-save above works from the
        // parsed file, so the two take different routes to the same pixels.
        saveImageAsGif(decodeGifPicture(gif), String(exported.c_str()));
        all.push_back(exported);
    }
    ASSERT_TRUE(runPillow(all));
    for (size_t i = 0; i < sources.size(); ++i) {
        Rgba source = pillowAnswer(sources[i]);
        EXPECT_EQ("", firstDifference(pillowAnswer(sources[i] + ".resave.gif"), source)) << sources[i];
        EXPECT_EQ("", firstDifference(pillowAnswer(sources[i] + ".export.gif"), source)) << sources[i];
        ProgramResult text = runProgram({"/usr/bin/giftext", sources[i] + ".resave.gif"}, ProgramErrors::merged);
        EXPECT_NE(std::string::npos, text.output.find("GIF file terminated normally.")) << text.output;
        for (const char* kind : {".resave.gif", ".export.gif"}) {
            std::string file = sources[i] + kind;
            ProgramResult rgb = runProgram({"/usr/bin/gif2rgb", "-1", "-o", file + ".rgb", file}, ProgramErrors::merged);
            EXPECT_TRUE(rgb.ok()) << file << ": " << rgb.output;
        }
    }
}

}  // namespace

}  // namespace GifTestLocal
