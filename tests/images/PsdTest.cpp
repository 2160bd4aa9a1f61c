// PSD files: composite pictures of files ImageMagick writes (raw, RLE and
// zip; RGB, RGBA, grey, indexed, bitmap, layered) against Pillow's pixels,
// layers against the pictures they were made from, the record tree, and
// the PackBits decoder.
#include <gtest/gtest.h>

#include "ImagePeers.h"
#include "PropertyDump.h"
#include "Throws.h"
#include "images/ImageStreams.h"
#include "images/PackBits.h"
#include "images/PsdRenderer.h"
#include "reflect/ObjectFields.h"

namespace PsdTestLocal {

namespace {

// Runs PSD bytes through the parser, the picture builder and the viewer and compares the results
// with other programs or with hand-counted bytes. ImageMagick or the tests themselves make the
// files; parsePsd gives the ObjectPsd, buildPsdPicture turns it or one of its layers into a
// Picture, and psdTree gives the record tree, which the tests search as text. expand feeds the
// PackBits decoder directly, without a file. The image classes and the PSD parser are registered
// once, before the first test.
class PsdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerImageTestClasses();
        registerPsdParser();
    }
    TempDir m_dir;
};

// Gives an empty pointer when the bytes yield no ObjectPsd. The array is local, so the object has
// to keep by itself the data that the tests read from it after this returns.
SmartObject<ObjectPsd> parsePsd(const std::string& bytes) {
    SmartObject<ParserPsd> parser = makeObject<ParserPsd>();
    auto array = byteArrayOf(bytes);
    SmartObject<Object> result = parseWith(parser.get(), array, "test.psd");
    return SmartObject<ObjectPsd>(dynamic_cast<ObjectPsd*>(result.get()));
}

SmartObject<Object> psdTree(const std::string& bytes) {
    SmartObject<ViewerPsd> viewer = makeObject<ViewerPsd>();
    auto array = byteArrayOf(bytes);
    return parseWith(viewer.get(), array, "test.psd");
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

struct PsdCase {
    const char* name;
    const char* source;  // "plasma", or "palette": Pillow's 16-colour quantization of it
    std::vector<std::string> arguments;
    int channels, mode, compression;  // what the file must say; compression -1: any
};

// Modes are the numbers in the file: 1 grey, 2 indexed, 3 RGB. Compression 0 is raw and 1 is
// PackBits.
const std::vector<PsdCase> kCases = {
    {"RGB rle", "plasma", {"-type", "TrueColor", "-compress", "RLE"}, 3, 3, 1},
    {"RGB raw", "plasma", {"-type", "TrueColor", "-compress", "None"}, 3, 3, 0},
    {"RGB zip", "plasma", {"-type", "TrueColor", "-compress", "Zip"}, 3, 3, -1},
    {"RGBA", "plasma", {"-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", "+channel"}, 4, 3, -1},
    {"grey", "plasma", {"-colorspace", "Gray", "-compress", "RLE"}, 1, 1, 1},
    {"grey raw", "plasma", {"-colorspace", "Gray", "-compress", "None"}, 1, 1, 0},
    {"indexed", "palette", {"-type", "Palette"}, 1, 2, -1},
};

// char may be signed: without the casts a byte such as 0xFF would spread its sign over the high
// byte. The caller must make sure that at + 1 is inside the string.
uint16_t be16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

// Sources as PNG files, so that ImageMagick neither makes nor quantizes a
// picture per case.
bool makeSources(const TempDir& dir, const char* size, std::string* plasma, std::string* palette) {
    *plasma = dir / (std::string("plasma-") + size + ".png");
    *palette = dir / (std::string("palette-") + size + ".png");
    if (!magick({"-size", size, "-seed", "5", "plasma:", "-depth", "8"}, *plasma)) return false;
    std::string script = "from PIL import Image\nimport sys\n"
                         "Image.open(sys.argv[1]).convert('RGB').quantize(16).save(sys.argv[2])\n";
    return runProgram({kPython, "-c", script, *plasma, *palette}, ProgramErrors::merged).ok();
}

TEST_F(PsdTest, CompositePicturesEqualPillow) {
    std::vector<MagickJob> jobs;
    std::vector<std::string> files;
    std::vector<const PsdCase*> cases;
    // Rows of 300 pixels exceed the 128 bytes one PackBits run can give, so each needs several
    // runs.
    for (const char* size : {"40x30", "300x5"}) {
        std::string plasma, palette;
        ASSERT_TRUE(makeSources(m_dir, size, &plasma, &palette));
        for (const PsdCase& c : kCases) {
            // files, jobs and cases grow together, so one index finds a file and its expectations.
            // The pointers kept in cases stay valid because kCases never changes.
            files.push_back(m_dir / ("c" + std::to_string(files.size()) + ".psd"));
            MagickJob job{{std::string(c.source) == "plasma" ? plasma : palette}, "PSD:" + files.back()};
            job.arguments.insert(job.arguments.end(), c.arguments.begin(), c.arguments.end());
            jobs.push_back(job);
            cases.push_back(&c);
        }
    }
    ASSERT_TRUE(magickAll(jobs));
    ASSERT_TRUE(runPillow(files));
    for (size_t i = 0; i < files.size(); ++i) {
        std::string label = std::string(cases[i]->name) + " " + files[i];
        std::string bytes = TempDir::read(files[i]);
        // The header is 26 bytes long: the channel count is at 12 and the mode at 24, its last two
        // bytes.
        ASSERT_GT(bytes.size(), 26u) << label;
        EXPECT_EQ(cases[i]->channels, be16(bytes, 12)) << label;
        EXPECT_EQ(cases[i]->mode, be16(bytes, 24)) << label;
        SmartObject<ObjectPsd> psd = parsePsd(bytes);
        ASSERT_TRUE(psd) << label;
        if (cases[i]->compression >= 0) {
            EXPECT_EQ(cases[i]->compression, psd->m_composite.compression[0]) << label;
        }
        SmartObject<Picture> picture = buildPsdPicture(psd);
        ASSERT_TRUE(picture) << label;
        EXPECT_EQ("", firstDifference(ourRgba(picture), pillowAnswer(files[i]))) << label;
    }
}

// Layers of a layered file are the pictures they were made from: a red
// block and a plasma picture, one with an alpha channel; their channels
// raw, PackBits or zip.
TEST_F(PsdTest, LayersEqualTheirSources) {
    std::string plasmaPng = m_dir / "layer.png";
    // Alpha rises from 0 in column 0 to 14/15 in column 14, so a lost or shifted alpha channel
    // shows.
    ASSERT_TRUE(magick({"-size", "15x12", "-seed", "3", "plasma:", "-depth", "8", "-alpha", "set", "-channel", "A",
                        "-fx", "i/w", "+channel"},
                       plasmaPng));
    ASSERT_TRUE(runPillow({plasmaPng}));
    Rgba plasmaLayer = pillowAnswer(plasmaPng);
    for (const char* compression : {"RLE", "None", "Zip"}) {
        std::string file = m_dir / (std::string("layers-") + compression + ".psd");
        // The 40x30 plasma becomes the composite and the two pictures in brackets the layers,
        // hence the count of 2 below.
        ASSERT_TRUE(magick({"-size", "40x30", "-seed", "5", "plasma:", "-depth", "8", "(", "-size", "20x10",
                            "xc:red", ")", "(", plasmaPng, ")", "-compress", compression},
                           "PSD:" + file));
        SmartObject<ObjectPsd> psd = parsePsd(TempDir::read(file));
        ASSERT_TRUE(psd) << compression;
        ASSERT_EQ(2, psd->getLayerCount()) << compression;
        SmartObject<Picture> red = buildPsdPicture(psd->getLayer(0));
        ASSERT_TRUE(red) << compression;
        ASSERT_EQ(20, red->getWidth());
        ASSERT_EQ(10, red->getHeight());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                const uint8_t* p = red->pixelAt(x, y);
                ASSERT_EQ(255, p[0]) << compression << " " << x << "," << y;
                ASSERT_EQ(0, p[1] | p[2]);
            }
        SmartObject<Picture> plasma = buildPsdPicture(psd->getLayer(1));
        ASSERT_TRUE(plasma) << compression;
        EXPECT_EQ("", firstDifference(ourRgba(plasma), plasmaLayer)) << compression;
    }
}

TEST_F(PsdTest, TreeShowsRecordsResourcesLayersAndChannels) {
    std::string file = m_dir / "tree.psd";
    ASSERT_TRUE(magick({"-size", "6x4", "-seed", "5", "plasma:", "-depth", "8", "(", "-size", "3x2", "xc:red", ")",
                        "-compress", "RLE"},
                       "PSD:" + file));
    std::string bytes = TempDir::read(file);
    SmartObject<Object> tree = psdTree(bytes);
    ASSERT_TRUE(tree);
    std::string all = joinLines(dumpProperties(tree));
    for (const char* text : {"signature", "columns", "mode", "RGB", "ColorModeData", "ImageResources",
                             "ImageResourceBlock", "ResolutionInfo", "horz_res_unit", "LayerAndMask", "LayerRecords", "layer_count",
                             "LayerRecord", "channel_id", "RED", "Blend", "blend_mode_key_chars", "visible",
                             "GlobalLayerMask", "ImageData", "compression", "rle", "pixels", "Pixels 0", "Pixels 2"})
        EXPECT_NE(std::string::npos, all.find(text)) << text << "\n" << all;
    // The composite's row tables, one per channel, come before its pixels.
    EXPECT_LT(all.find("\n    0 "), all.find("Pixels 0")) << all;
    // Signature and cuts: no object without "8BPS"; every cut parses.
    EXPECT_FALSE(parsePsd("8BPX" + bytes.substr(4)));
    EXPECT_FALSE(psdTree("8BP"));
    // Cuts 7 bytes apart fall at changing offsets within the 2- and 4-byte fields. For each cut
    // the parser and the viewer must return without throwing, with or without an object.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        std::string cut = bytes.substr(0, n);
        SmartObject<ObjectPsd> psd = parsePsd(cut);
        psdTree(cut);
        if (!psd) continue;
        // A cut file may have lost its layers, and then the second entry is null. Building may
        // fail with a Throwable, which is thrown as a pointer and deleted here.
        for (Object* o : {static_cast<Object*>(psd.get()),
                          static_cast<Object*>(psd->getLayerCount() ? psd->getLayer(0) : nullptr)}) {
            try {
                buildPsdPicture(o);
            } catch (Throwable* e) {
                Throwable::Delete(e);
            }
        }
    }
}

// A hand-made file: a resource with an empty name and odd data, a negative
// layer count, five channels (the fifth passed over), bytes after the data.
TEST_F(PsdTest, HandMadeEdges) {
    // The low n bytes of v, highest first: be(3, 2) gives 00 03.
    auto be = [](uint32_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out += char(v >> (8 * i));
        return out;
    };
    // Version 1, six reserved bytes, then 5 channels, height 2, width 3, depth 8, mode 3; height
    // comes before width. That makes the 26 bytes in which the depth edit below finds its place.
    std::string header = "8BPS" + be(1, 2) + std::string(6, '\0') + be(5, 2) + be(2, 4) + be(3, 4) + be(8, 2) +
                         be(3, 2);
    // The two zero bytes are the empty name with its padding, and the last zero pads the 3 data
    // bytes to an even 4.
    std::string resource = "8BIM" + be(2000, 2) + std::string(2, '\0') + be(3, 4) + "abc" + std::string(1, '\0');
    // The section's 6 bytes are the 4 of the info length and the 2 of the count, which leaves no
    // room for a layer record or a global mask.
    std::string layers = be(6, 4) + be(2, 4) + be(0xFFFF, 2);  // layer info of 2 bytes: count -1
    std::string composite = be(0, 2);
    // Raw planes of 3 x 2 = 6 bytes, one letter per channel from A to E, so a plane read from the
    // wrong offset shows at once.
    for (int c = 0; c < 5; ++c) composite += std::string(6, char('A' + c));
    std::string bytes = header + be(0, 4) + be(uint32_t(resource.size()), 4) + resource + layers + be(0, 4).substr(0, 0) +
                        composite + "tail";
    SmartObject<ObjectPsd> psd = parsePsd(bytes);
    ASSERT_TRUE(psd);
    EXPECT_EQ(1u, psd->m_resources.size());
    EXPECT_EQ(0, psd->getLayerCount());
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(6u, psd->m_composite.lengths[c]) << c;
        EXPECT_EQ('A' + c, psd->m_composite.data[c][0]) << c;
    }
    SmartObject<Picture> picture = buildPsdPicture(psd);
    ASSERT_TRUE(picture);
    const uint8_t* p = picture->pixelAt(0, 0);
    EXPECT_EQ((std::vector<uint8_t>{'A', 'B', 'C', 'D'}), std::vector<uint8_t>(p, p + 4));
    std::string all = joinLines(dumpProperties(psdTree(bytes)));
    EXPECT_NE(std::string::npos, all.find("UnknownResource")) << all;
    // A depth the format does not have is refused before any row is sized.
    std::string deep = bytes;
    // Bytes 22 and 23 are the depth, here 65535. Parsing still succeeds; the refusal comes from
    // the picture builder.
    deep[22] = char(0xFF), deep[23] = char(0xFF);
    SmartObject<ObjectPsd> refused = parsePsd(deep);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { buildPsdPicture(refused); }));
    EXPECT_NE(std::string::npos, all.find("layer_count")) << all;
}

// 16-bit channels show their high bytes: ImageMagick's own 16-bit samples
// of the file, cut to their high bytes, are the oracle.
TEST_F(PsdTest, SixteenBitChannelsShowTheirHighBytes) {
    std::string file = m_dir / "deep.psd", raw = m_dir / "deep.rgb";
    ASSERT_TRUE(magick({"-size", "37x9", "-seed", "5", "plasma:", "-depth", "16", "-compress", "RLE"}, "PSD:" + file));
    // [0] picks the composite. MSB puts the high byte of each sample first, which the index below
    // relies on.
    ASSERT_TRUE(magick({file + "[0]", "-depth", "16", "-endian", "MSB"}, "RGB:" + raw));
    std::string bytes = TempDir::read(file), samples = TempDir::read(raw);
    ASSERT_EQ(16, be16(bytes, 22));
    SmartObject<ObjectPsd> psd = parsePsd(bytes);
    ASSERT_TRUE(psd);
    SmartObject<Picture> picture = buildPsdPicture(psd);
    ASSERT_TRUE(picture);
    ASSERT_EQ(size_t(37 * 9 * 6), samples.size());
    // Six bytes a pixel: pixel 40 is at (3, 1), and its green high byte is samples[242].
    for (int i = 0; i < 37 * 9; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(uint8_t(samples[size_t(i) * 6 + size_t(k) * 2]), picture->pixelAt(i % 37, i / 37)[k])
                << i << " " << k << " low " << int(uint8_t(samples[size_t(i) * 6 + size_t(k) * 2 + 1]));
}

// An indexed file whose layer has four channels: the layer shows its first
// channel as indices, nothing is written outside the row.
TEST_F(PsdTest, IndexedLayerOfFourChannels) {
    auto be = [](uint32_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out += char(v >> (8 * i));
        return out;
    };
    // The palette is stored as 256 reds, 256 greens, then 256 blues; index 5 is 200, 100, 50.
    std::string palette(768, '\0');
    palette[5] = char(200), palette[256 + 5] = char(100), palette[512 + 5] = char(50);
    // Top 0, left 0, bottom 1, right 3, so the layer is 3 x 1, with 4 channels.
    std::string record = be(0, 4) + be(0, 4) + be(1, 4) + be(3, 4) + be(4, 2);
    // Id -1 is alpha. Each length counts the 2 bytes of compression and 3 of data.
    for (int16_t id : {-1, 0, 1, 2}) record += be(uint16_t(id), 2) + be(2 + 3, 4);
    record += "8BIMnorm" + std::string("\xFF\0\x08\0", 4) + be(0, 4);
    std::string channels;
    for (int c = 0; c < 4; ++c) channels += be(0, 2) + std::string(3, char(5));
    std::string info = be(1, 2) + record + channels;
    // info is 2 + 58 + 20 = 80 bytes. The section's 88 adds the info length field and the empty
    // global mask's length field, 4 bytes each.
    std::string layers = be(uint32_t(info.size() + 8), 4) + be(uint32_t(info.size()), 4) + info + be(0, 4);
    std::string bytes = "8BPS" + be(1, 2) + std::string(6, '\0') + be(1, 2) + be(1, 4) + be(3, 4) + be(8, 2) +
                        be(2, 2) + be(768, 4) + palette + be(0, 4) + layers + be(0, 2) + std::string(3, char(5));
    SmartObject<ObjectPsd> psd = parsePsd(bytes);
    ASSERT_TRUE(psd);
    ASSERT_EQ(1, psd->getLayerCount());
    // The layer's alpha channel holds 5 like the others, so the expected alpha of 255 also shows
    // that it is not applied.
    for (Object* o : {static_cast<Object*>(psd.get()), static_cast<Object*>(psd->getLayer(0))}) {
        SmartObject<Picture> picture = buildPsdPicture(o);
        ASSERT_TRUE(picture);
        ASSERT_EQ(3, picture->getWidth());
        const uint8_t* p = picture->pixelAt(2, 0);
        EXPECT_EQ((std::vector<uint8_t>{200, 100, 50, 255}), std::vector<uint8_t>(p, p + 4));
    }
}

// A bitmap (1 bit, mode 0) of 10 x 2: set bits are black, as ImageMagick
// reads it (Pillow shows them white).
TEST_F(PsdTest, BitmapPictureEqualsImageMagick) {
    auto be = [](uint32_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out += char(v >> (8 * i));
        return out;
    };
    // Rows are padded to whole bytes: ten pixels take two, and the low six bits of 0xC0 and 0x40
    // are padding. Row 0 is 1010 0101 11, so its first pixel is black and its second white.
    std::string bytes = "8BPS" + be(1, 2) + std::string(6, '\0') + be(1, 2) + be(2, 4) + be(10, 4) + be(1, 2) +
                        be(0, 2) + be(0, 4) + be(0, 4) + be(0, 4) + be(0, 2) + "\xA5\xC0\x3F\x40";
    std::string file = m_dir / "bitmap.psd";
    TempDir::write(file, bytes);
    std::string grey = m_dir / "bitmap.gray";
    ASSERT_TRUE(magick({file, "-depth", "8"}, "GRAY:" + grey));
    std::string peer = TempDir::read(grey);
    SmartObject<ObjectPsd> psd = parsePsd(bytes);
    ASSERT_TRUE(psd);
    SmartObject<Picture> picture = buildPsdPicture(psd);
    ASSERT_TRUE(picture);
    ASSERT_EQ(20u, peer.size());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(uint8_t(peer[size_t(i)]), picture->pixelAt(i % 10, i / 10)[0]) << i;
}

// ----------------------------------------------------------------- PackBits

std::string expand(const std::string& packed, const std::vector<int>& reads, std::vector<int>* counts = nullptr) {
    SmartObject<RleDecoder> decoder =
        makeObject<RleDecoder>(openMemoryStream(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()).get());
    std::string out;
    for (int length : reads) {
        std::string piece(size_t(length > 0 ? length : 0), '\0');
        // n is the number of bytes delivered, 0 for a read of length 0 and -1 at the end of the
        // data.
        int n = decoder->read(reinterpret_cast<unsigned char*>(piece.data()), 0, length);
        if (counts) counts->push_back(n);
        if (n > 0) out += piece.substr(0, size_t(n));
    }
    return out;
}

TEST_F(PsdTest, PackBitsRuns) {
    struct RunCase {
        std::string packed, expanded;
    };
    // A control byte n up to 127 copies the next n + 1 bytes, one from 129 repeats the next byte
    // 257 - n times, and 128 is skipped: 0xFE gives 3, 0x81 gives 128. In the fourth case 0x80 is
    // passed over, 0x00 copies x, and 0xFF doubles y.
    const std::vector<RunCase> cases = {
        {"\xFE\x41", "AAA"},
        {std::string("\x02\x01\x02\x03", 4), "\x01\x02\x03"},
        {"\x80", ""},
        {std::string("\x80\x00x\xFFy", 5), "xyy"},
        {std::string("\x81z", 2), std::string(128, 'z')},
    };
    for (const RunCase& c : cases) EXPECT_EQ(c.expanded, expand(c.packed, {200, 200})) << c.expanded;
    // A run of 128 split over reads of 100 goes on where it stopped.
    std::vector<int> counts;
    // 129 bytes in all: the second read joins the 28 left of the run with the literal q, and the
    // third finds the end.
    EXPECT_EQ(std::string(128, 'z') + "q", expand(std::string("\x81z\x00q", 4), {100, 100, 100}, &counts));
    EXPECT_EQ((std::vector<int>{100, 29, -1}), counts);
    counts.clear();
    EXPECT_EQ("", expand("\xFE\x41", {0}, &counts));
    EXPECT_EQ(std::vector<int>{0}, counts);
    // 0x05 announces 6 literal bytes and one follows; 0xFE below has no byte to repeat. Data that
    // ends inside a run is an error, not an end.
    EXPECT_TRUE(throwsA<Exception>([&] { expand(std::string("\x05\x01", 2), {10}); }));
    EXPECT_TRUE(throwsA<Exception>([&] { expand("\xFE", {10}); }));
    counts.clear();
    // Here the data ends right after a whole run, so the next read gives -1 and does not throw.
    expand("\xFE\x41", {3, 3}, &counts);
    EXPECT_EQ((std::vector<int>{3, -1}), counts);
}

}  // namespace

}  // namespace PsdTestLocal
