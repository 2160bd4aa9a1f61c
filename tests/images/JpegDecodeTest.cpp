// JPEG pictures decoded here must match libjpeg-turbo's (djpeg with the
// integer DCT and plain upsampling) within a few levels per channel, for
// files cjpeg writes at every subsampling, quality, restart interval and in
// progressive mode, and for files Pillow and ImageMagick write with EXIF
// data and comments.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ImagePeers.h"
#include "images/JpegParser.h"
#include "images/JpegPicture.h"
#include "props/ObjectCollection.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"

namespace JpegDecodeTestLocal {

namespace {

// Generated pictures are turned into JPEG files, mostly by cjpeg, and each file is decoded twice:
// by djpeg into a PPM file and by the project's parser and picture builder. The shared check reads
// the PPM back, compares the two pixel by pixel and applies limits to the worst and the mean
// difference. Two further tests look at structure instead of tolerance: the tree of scans, data
// rows and tiles, and the record that describes the first bytes of a file. External tools must
// succeed before their output is used, so their calls sit inside assertions.
const char* kCjpeg = "/usr/bin/cjpeg";
const char* kDjpeg = "/usr/bin/djpeg";

// One row of the table: a label for failure messages, the size ImageMagick draws, and the extra
// cjpeg options. An empty option list tests cjpeg's defaults.
struct JpegCase {
    const char* name;
    const char* size;
    std::vector<std::string> cjpeg;
};

// Many sizes are no multiple of the MCU size, so the right and bottom edges hold partly used
// blocks: 67x45 with 16 x 16 MCUs needs 5 by 3 of them, covering 80x48. A plain restart number
// counts MCU rows, while the suffix B counts MCUs.
const std::vector<JpegCase> kCases = {
    {"4:4:4 q90", "67x45", {"-sample", "1x1", "-quality", "90"}},
    {"4:2:2 q75", "67x45", {"-sample", "2x1", "-quality", "75"}},
    {"4:2:0 q85", "67x45", {"-sample", "2x2", "-quality", "85"}},
    {"4:4:0", "40x37", {"-sample", "1x2"}},
    {"grey", "67x45", {"-grayscale"}},
    {"restart every row", "70x50", {"-sample", "2x2", "-restart", "1"}},
    {"restart every 3 MCUs", "70x50", {"-sample", "2x2", "-restart", "3B"}},
    {"grey restart 3 MCUs", "30x20", {"-grayscale", "-restart", "3B"}},
    {"optimized", "67x45", {"-optimize"}},
    {"quality 5 (16-bit tables)", "64x48", {"-quality", "5"}},
    {"quality 12 (16-bit tables)", "64x48", {"-quality", "12"}},
    {"quality 23", "64x48", {"-quality", "23"}},
    {"quality 50", "64x48", {"-quality", "50"}},
    {"quality 100", "64x48", {"-quality", "100"}},
    {"quality 100 4:4:4", "64x48", {"-quality", "100", "-sample", "1x1"}},
    {"progressive 4:2:0", "67x45", {"-progressive"}},
    {"progressive 4:4:4", "67x45", {"-progressive", "-sample", "1x1"}},
    {"progressive 4:2:2", "50x30", {"-progressive", "-sample", "2x1"}},
    {"progressive grey", "67x45", {"-progressive", "-grayscale"}},
    {"progressive restart", "67x45", {"-progressive", "-restart", "2B"}},
    {"progressive quality 100", "40x40", {"-progressive", "-quality", "100"}},
    {"progressive quality 8", "40x40", {"-progressive", "-quality", "8"}},
    {"1x1", "1x1", {}},
    {"1x1 grey", "1x1", {"-grayscale"}},
    {"odd 17x9", "17x9", {"-sample", "2x2"}},
    {"odd 9x17 progressive", "9x17", {"-progressive"}},
    {"wide 301x7", "301x7", {}},
};

// Samples are stored row by row without padding, with one byte per channel; channels is 1 or 3
// once a header has been read.
struct Ppm {
    int width = 0, height = 0, channels = 0;
    std::string pixels;
};

// P5 (grey) or P6 with a maximum of 255, as djpeg writes them.
Ppm readPpm(const std::string& bytes) {
    // A header that does not parse returns width and height 0, which compare then reports as a
    // size mismatch against any decoded picture with pixels.
    Ppm ppm;
    int max = 0, consumed = 0;
    char magic[3] = {};
    // %n stores the characters consumed so far but is not counted in the result, hence 4 and not
    // 5. For "P6\n67 45\n255\n" it stores 12.
    if (std::sscanf(bytes.c_str(), "%2s %d %d %d%n", magic, &ppm.width, &ppm.height, &max, &consumed) != 4)
        return ppm;
    ppm.channels = std::string(magic) == "P5" ? 1 : 3;
    // Exactly one whitespace byte separates the maximum from the pixels. Skipping more would be
    // wrong, because a first sample of 10 or 32 looks like whitespace too.
    ppm.pixels = bytes.substr(size_t(consumed) + 1);
    return ppm;
}

// The mean is taken over channel samples, not pixels; where names the position of the largest
// difference, or "size" if nothing could be compared.
struct Difference {
    int max = 0;
    double mean = 0;
    std::string where;
};

Difference compare(Picture* ours, const Ppm& peer) {
    Difference d;
    if (!ours || ours->getWidth() != peer.width || ours->getHeight() != peer.height) {
        // Two bytes differ by 255 at most, so 256 marks a mismatch that exceeds every tolerance.
        d.max = 256;
        d.where = "size";
        return d;
    }
    uint64_t total = 0, count = 0;
    for (int y = 0; y < peer.height; ++y)
        for (int x = 0; x < peer.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // A grey peer has one sample per pixel, so our red, green and blue are each held
                // against that same value. With three channels and width 67, pixel (2, 1) channel
                // 1 is at (67 + 2) * 3 + 1 = 208.
                size_t at = (size_t(y) * peer.width + x) * peer.channels + (peer.channels == 1 ? 0 : c);
                int theirs = uint8_t(peer.pixels[at]);
                int diff = std::abs(int(ours->pixelAt(x, y)[c]) - theirs);
                total += diff;
                ++count;
                // The strict comparison keeps the first of several equally bad samples in row
                // order.
                if (diff > d.max) {
                    d.max = diff;
                    d.where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c);
                }
            }
    d.mean = count ? double(total) / count : 0;
    return d;
}

// Yields null if the parser returned an object of another type, so callers that go on to use the
// result assert it first.
SmartObject<ObjectJpeg> parseJpeg(const std::string& bytes) {
    auto array = byteArrayOf(bytes);
    SmartObject<ParserJpeg> parser = makeObject<ParserJpeg>();
    SmartObject<Object> result = parseWith(parser.get(), array, "case.jpg");
    return SmartObject<ObjectJpeg>(dynamic_cast<ObjectJpeg*>(result.get()));
}

// Records the failure together with the program's output, and also returns the outcome so that a
// caller can stop with ASSERT_TRUE.
bool run(const std::vector<std::string>& argv) {
    ProgramResult result = runProgram(argv, ProgramErrors::merged);
    if (!result.ok()) ADD_FAILURE() << argv[0] << " failed: " << result.output;
    return result.ok();
}

// Registration happens once for the suite, ahead of the first parser, while each test gets its own
// directory and can reuse simple file names.
class JpegDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerImageTestClasses();
        registerJpegParser();
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so missing tools count as
        // failures and are not passed over as skipped tests.
        if (!programExists(kCjpeg) || !programExists(kDjpeg)) FAIL() << "libjpeg-turbo-progs is not installed (scripts/setup.sh installs it)";
    }

    // Decodes the file with djpeg and with us, and holds us to the tolerance.
    void checkAgainstDjpeg(const std::string& jpeg, const std::string& label) {
        std::string ppm = jpeg + ".ppm";
        // A fatal assertion in here leaves only this helper. The calling loop carries on with its
        // next file, so one run can report several bad cases.
        ASSERT_TRUE(run({kDjpeg, "-nosmooth", "-dct", "int", "-ppm", "-outfile", ppm, jpeg})) << label;
        std::string bytes = TempDir::read(jpeg);
        SmartObject<ObjectJpeg> object = parseJpeg(bytes);
        ASSERT_TRUE(object) << label;
        SmartObject<Picture> picture = buildJpegPicture(object);
        ASSERT_TRUE(picture) << label;
        Difference d = compare(picture, readPpm(TempDir::read(ppm)));
        // The two limits catch different errors: a picture that is off by 3 everywhere passes the
        // first but fails the mean, while a single sample off by 40 fails only the first.
        EXPECT_LE(d.max, 4) << label << " at " << d.where;
        EXPECT_LE(d.mean, 1.0) << label;
    }

    TempDir m_dir;
};

// One sequential scan per component: each walks its own block grid.
TEST_F(JpegDecodeTest, NonInterleavedScansMatchDjpeg) {
    std::string source = m_dir / "ni.ppm", scans = m_dir / "scans.txt";
    ASSERT_TRUE(magick({"-size", "45x29", "-seed", "9", "plasma:"}, "PPM:" + source));
    // Each line of the scan script names one component, so cjpeg writes three separate scans. At
    // 45x29 with 2x2 sampling the luma scan walks 6 x 4 blocks row by row, and each chroma scan,
    // 23x15 samples, walks 3 x 2.
    TempDir::write(scans, "0;\n1;\n2;\n");
    for (const char* sample : {"2x2", "1x1", "2x1"}) {
        std::string jpeg = m_dir / (std::string("ni") + sample + ".jpg");
        ASSERT_TRUE(run({kCjpeg, "-sample", sample, "-scans", scans, "-outfile", jpeg, source}));
        checkAgainstDjpeg(jpeg, std::string("three scans, sampling ") + sample);
        // Checks that the file really holds separate scans; an interleaved file would match djpeg
        // as well and prove nothing about them.
        EXPECT_EQ(3u, parseJpeg(TempDir::read(jpeg))->m_scans.size());
    }
}

TEST_F(JpegDecodeTest, CjpegFilesMatchDjpeg) {
    std::vector<MagickJob> jobs;
    // The index links the files of a case: s3.ppm is the source of c3.jpg. The operator / binds
    // tighter than +, so the PPM: prefix is put before the finished path.
    for (size_t i = 0; i < kCases.size(); ++i)
        jobs.push_back({{"-size", kCases[i].size, "-seed", "7", "plasma:", "-blur", "0x1"},
                        "PPM:" + m_dir / ("s" + std::to_string(i) + ".ppm")});
    ASSERT_TRUE(magickAll(jobs));
    for (size_t i = 0; i < kCases.size(); ++i) {
        const JpegCase& c = kCases[i];
        std::string jpeg = m_dir / ("c" + std::to_string(i) + ".jpg");
        std::vector<std::string> argv = {kCjpeg};
        argv.insert(argv.end(), c.cjpeg.begin(), c.cjpeg.end());
        argv.insert(argv.end(), {"-outfile", jpeg, m_dir / ("s" + std::to_string(i) + ".ppm")});
        // A cjpeg failure ends the whole test, unlike a decoding difference, which lets the
        // remaining cases run.
        ASSERT_TRUE(run(argv)) << c.name;
        checkAgainstDjpeg(jpeg, c.name);
    }
}

// A sharper picture: noise puts large coefficients in every band.
TEST_F(JpegDecodeTest, NoisyPicturesMatchDjpeg) {
    std::string source = m_dir / "noise.ppm";
    ASSERT_TRUE(magick({"-size", "48x40", "-seed", "3", "xc:gray", "+noise", "Random"}, "PPM:" + source));
    // The last setting sends the same noise through the progressive path, where the coefficients
    // of a block arrive over several scans.
    const std::vector<std::vector<std::string>> settings = {
        {"-quality", "95"}, {"-quality", "100", "-sample", "1x1"}, {"-progressive", "-quality", "90"}};
    for (size_t i = 0; i < settings.size(); ++i) {
        std::string jpeg = m_dir / ("n" + std::to_string(i) + ".jpg");
        std::vector<std::string> argv = {kCjpeg};
        argv.insert(argv.end(), settings[i].begin(), settings[i].end());
        argv.insert(argv.end(), {"-outfile", jpeg, source});
        ASSERT_TRUE(run(argv));
        checkAgainstDjpeg(jpeg, "noise " + std::to_string(i));
    }
}

// Files with EXIF data (Pillow) and a comment (ImageMagick) before their
// frames decode like any other; the comment shows in the tree.
TEST_F(JpegDecodeTest, ExifAndCommentFilesMatchDjpeg) {
    std::string magickJpeg = m_dir / "magick.jpg";
    ASSERT_TRUE(magick({"-size", "45x33", "-seed", "5", "plasma:", "-set", "comment", "made for the test", "-quality", "80"},
                       "JPEG:" + magickJpeg));
    checkAgainstDjpeg(magickJpeg, "ImageMagick with comment");
    SmartObject<ObjectJpeg> object = parseJpeg(TempDir::read(magickJpeg));
    bool sawComment = false;
    // Looks at the direct children of the parsed object and matches the start of their text only,
    // so the comment's wording is not checked.
    for (int i = 0; i < object->size(); ++i)
        if (object->getObject(i)->toString().startsWith(String("Comment"))) sawComment = true;
    EXPECT_TRUE(sawComment);

    std::string pillowJpeg = m_dir / "pillow.jpg";
    // The gradient is converted to RGB before saving, so the file has three components although
    // its content is grey. At 37x29 with halved chroma the edge MCUs are only partly used.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.radial_gradient('L').resize((37, 29)).convert('RGB')\n"
        "exif = Image.Exif()\n"
        "exif[0x010F] = 'Mirovex test'\n"
        "exif[0x0110] = 'Camera'\n"
        "image.save(sys.argv[1], quality=88, exif=exif, subsampling=2)\n";
    ASSERT_TRUE(run({kPython, "-c", script, pillowJpeg}));
    std::string bytes = TempDir::read(pillowJpeg);
    // Without this check the comparison would still pass if Pillow had left the EXIF data out, and
    // the case would test nothing special.
    ASSERT_NE(std::string::npos, bytes.find("Exif"));
    checkAgainstDjpeg(pillowJpeg, "Pillow with EXIF");

    // ImageMagick keeps the EXIF data and adds a comment.
    std::string both = m_dir / "both.jpg";
    ASSERT_TRUE(magick({pillowJpeg, "-set", "comment", "second pass", "-quality", "70"}, "JPEG:" + both));
    // Guards the same point for the rewritten file: the EXIF data has to survive the ImageMagick
    // pass for the combination to be tested.
    ASSERT_NE(std::string::npos, TempDir::read(both).find("Exif"));
    checkAgainstDjpeg(both, "ImageMagick with EXIF and comment");
}

// A progressive file shows one "Scan" and one "Data" node per scan; each
// "Data" node lists the rows of all scans walked; a tile of a baseline file
// shows as a picture of one MCU.
TEST_F(JpegDecodeTest, ScansDataRowsAndTilesOfRealFiles) {
    // One source feeds both files, so the trees differ through the coding mode and not through the
    // picture.
    std::string source = m_dir / "rows.ppm", progressive = m_dir / "p.jpg", baseline = m_dir / "b.jpg";
    ASSERT_TRUE(magick({"-size", "40x24", "-seed", "2", "plasma:"}, "PPM:" + source));
    ASSERT_TRUE(run({kCjpeg, "-progressive", "-outfile", progressive, source}));
    ASSERT_TRUE(run({kCjpeg, "-restart", "1", "-outfile", baseline, source}));
    SmartObject<ObjectJpeg> p = parseJpeg(TempDir::read(progressive));
    ASSERT_TRUE(p);
    int scans = 0, datas = 0;
    for (int i = 0; i < p->size(); ++i) {
        std::string name = p->getObject(i)->toString().c_str();
        // rfind with position 0 tests for a prefix: it can match only at the very start of the
        // name.
        if (name.rfind("Scan", 0) == 0) ++scans;
        if (JpegDataNode* data = dynamic_cast<JpegDataNode*>(p->getObject(i))) {
            ++datas;
            // The tile starts form one flat list in row order, so dividing by the MCUs per row
            // gives the number of rows, for example 6 / 3 = 2.
            EXPECT_EQ(int(p->m_tileStarts.size()) / p->m_mcusPerRow, data->getChildren()->size());
        }
    }
    // The exact number of scans is cjpeg's choice, so the test asks only for more than one and
    // then requires the nodes and m_scans to agree.
    EXPECT_GT(scans, 1);
    EXPECT_EQ(scans, datas);
    EXPECT_EQ(size_t(scans), p->m_scans.size());

    SmartObject<ObjectJpeg> b = parseJpeg(TempDir::read(baseline));
    ASSERT_TRUE(b);
    // Partial MCUs count as whole ones: 40 / 16 rounds up to 3 and 24 / 16 to 2.
    EXPECT_EQ(3 * 2u, b->m_tileStarts.size()) << "16 x 16 MCUs of 4:2:0";
    JpegDataNode* data = nullptr;
    // Ends at the first data node, as the condition tests data before each step.
    for (int i = 0; i < b->size() && !data; ++i) data = dynamic_cast<JpegDataNode*>(b->getObject(i));
    ASSERT_TRUE(data);
    SmartObject<VectorObject> rows = data->getChildren();
    ASSERT_EQ(2, rows->size());
    // Row labels count from 0, so index 1, the second and last row, reads "Row = 1".
    EXPECT_EQ("Row = 1 - Tile =3", std::string(static_cast<Object*>(rows->get(1))->toString().c_str()));
    SmartObject<VectorObject> tiles = dynamic_cast<JpegTileRow*>(static_cast<Object*>(rows->get(1)))->getChildren();
    ASSERT_EQ(3, tiles->size());
    // The last tile covers x 32 to 47 and y 16 to 31, of which only 8 x 8 pixels lie inside the
    // 40x24 picture. The expected 16 x 16 shows that a tile is not cropped at the picture's edge.
    SmartObject<Picture> tile = buildJpegTilePicture(dynamic_cast<JpegTile*>(static_cast<Object*>(tiles->get(2))));
    ASSERT_TRUE(tile);
    EXPECT_EQ(16, tile->getWidth());
    EXPECT_EQ(16, tile->getHeight());
}

// The record of a JFIF file's head, as the workbench's binary view shows a
// JPEG file: SOI, APP0 with "JFIF" and its header, then the next marker
// (cjpeg writes DQT there).
TEST_F(JpegDecodeTest, JpegFileRecordReadsTheHeadOfACjpegFile) {
    std::string source = m_dir / "head.ppm", jpeg = m_dir / "head.jpg";
    ASSERT_TRUE(magick({"-size", "8x8", "xc:red"}, "PPM:" + source));
    ASSERT_TRUE(run({kCjpeg, "-outfile", jpeg, source}));
    std::string bytes = TempDir::read(jpeg);
    // Comes before the lookup, which expects to find the Jpeg namespace and its JpegFile record.
    registerJpegRecords();
    Namespace* ns = Namespace::getNamespace(String("Jpeg"), 0);
    ASSERT_TRUE(ns);
    ObjectFields* record = ns->findRecord(String("JpegFile"));
    ASSERT_TRUE(record);
    SmartObject<VectorObject> fields = makeObject<VectorObject>();
    int32_t size = ObjectProperties::appendObjectFields(fields, record, bytes.data(), true,
                                                        reinterpret_cast<const uint8_t*>(bytes.data()),
                                                        int64_t(bytes.size()));
    // The sum follows the layout: 4 bytes for the SOI and APP0 markers, 2 for the segment length,
    // 5 for "JFIF" with its zero byte, 9 for the rest of that header and 2 for the next marker, 22
    // in all.
    EXPECT_EQ(4 + 2 + 5 + 9 + 2, size);
    // The field texts are joined into one string, so a failed search prints the complete record.
    std::string shown;
    for (int i = 0; i < fields->size(); ++i) shown += std::string(static_cast<Object*>(fields->get(i))->toString().c_str()) + "\n";
    EXPECT_NE(std::string::npos, shown.find("SOI")) << shown;
    EXPECT_NE(std::string::npos, shown.find("APP0")) << shown;
    EXPECT_NE(std::string::npos, shown.find("JFIF")) << shown;
    EXPECT_NE(std::string::npos, shown.find("DQT")) << shown;
}

}  // namespace

}  // namespace JpegDecodeTestLocal
