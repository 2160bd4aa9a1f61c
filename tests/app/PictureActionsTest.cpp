// "Show", "Save As ..." and the properties of JPEG, GIF and PSD objects, on
// files made by cjpeg and ImageMagick: the picture in the image viewer's
// frame has the pixels djpeg or ImageMagick read (grabs in test-output);
// the GIF saved again reads back as the original in ImageMagick and giflib.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "ImageTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "images/GifParser.h"
#include "images/JpegParser.h"
#include "images/JpegPicture.h"
#include "images/PsdParser.h"
#include "images/actions/GifActions.h"
#include "images/actions/JpegActions.h"
#include "images/actions/PsdActions.h"
#include "io/MemoryFile.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "Registration.h"

namespace PictureActionsTestLocal {

using larkwin::testing::Script;

namespace {

constexpr const char* kCjpeg = "/usr/bin/cjpeg";
constexpr const char* kDjpeg = "/usr/bin/djpeg";
constexpr const char* kGiftext = "/usr/bin/giftext";

bool run(const std::vector<std::string>& argv) {
    ProgramResult result = runProgram(argv, ProgramErrors::merged);
    if (!result.ok()) ADD_FAILURE() << argv[0] << " failed: " << result.output;
    return result.ok();
}

// The largest and the mean difference per channel between a picture and a
// binary PPM of djpeg's.
struct Difference {
    int max = 0;
    double mean = 0;
};

Difference compareWithPpm(Picture* ours, const std::string& ppm) {
    int width = 0, height = 0, maximum = 0, consumed = 0;
    Difference d{256, 256};
    if (!ours || std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &consumed) != 3) return d;
    if (ours->getWidth() != width || ours->getHeight() != height) return d;
    const char* peer = ppm.data() + consumed + 1;
    uint64_t total = 0;
    d.max = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int diff = std::abs(int(ours->pixelAt(x, y)[c]) - int(uint8_t(peer[(size_t(y) * width + x) * 3 + c])));
                total += diff;
                d.max = std::max(d.max, diff);
            }
    d.mean = double(total) / (double(width) * height * 3);
    return d;
}

class PictureActionsTest : public ImageViewerTest {
protected:
    void SetUp() override {
        ImageViewerTest::SetUp();
        for (const char* program : {kConvert, kCjpeg, kDjpeg, kGiftext})
            ASSERT_TRUE(programExists(program)) << program << ": the set-up installs it";
    }

    // Parses a file with the format's parser; the bytes live as long as the test.
    template <class Parser>
    SmartObject<Object> parsed(const std::string& path) {
        m_bytes.push_back(byteArrayOf(TempDir::read(path)));
        SmartObject<Parser> parser = makeObject<Parser>();
        parser->setByteArray(m_bytes.back());
        return parser->parse(String(path.c_str()));
    }

    template <class Parser>
    SmartObject<Object> magickFile(const std::string& path, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {kConvert};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(path);
        if (!run(argv)) return SmartObject<Object>();
        return parsed<Parser>(path.substr(path.find(':') + 1));
    }

    // A JPEG of cjpeg's over an ImageMagick plasma picture.
    SmartObject<Object> cjpegFile(const std::string& path, const char* size, const std::vector<std::string>& options) {
        std::string source = path + ".ppm";
        if (!run({kConvert, "-size", size, "-seed", "7", "plasma:", "PPM:" + source})) return SmartObject<Object>();
        std::vector<std::string> argv = {kCjpeg};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-outfile", path, source});
        if (!run(argv)) return SmartObject<Object>();
        return parsed<ParserJpeg>(path);
    }

    static Picture* shownPicture(ImageViewer* viewer) {
        auto* shown = viewer ? dynamic_cast<ObjectImage*>(viewer->getObject()) : nullptr;
        return shown ? shown->getImage() : nullptr;
    }

    static bool consumed(int flags) { return (flags & ObjectActionContext::kConsumed) != 0; }

    // The first tile of a parsed JPEG file; the tiles are kept by the
    // fixture, as the row that makes them does not keep them.
    JpegTile* firstTile(Object* jpeg) {
        auto* file = dynamic_cast<ObjectJpeg*>(jpeg);
        for (int i = 0; file && i < file->size(); ++i) {
            auto* data = dynamic_cast<JpegDataNode*>(file->getObject(i));
            if (!data) continue;
            SmartObject<VectorObject> rows = data->getChildren();
            auto* row = rows->size() ? dynamic_cast<JpegTileRow*>(static_cast<Object*>(rows->get(0))) : nullptr;
            if (!row) return nullptr;
            m_tiles = row->getChildren();
            return m_tiles && m_tiles->size() ? dynamic_cast<JpegTile*>(static_cast<Object*>(m_tiles->get(0))) : nullptr;
        }
        return nullptr;
    }

    std::vector<SmartInterface<IByteArray, &IID_IByteArray>> m_bytes;
    SmartObject<VectorObject> m_tiles;
    TempDir m_dir;
};

}  // namespace

// Files and PSD layers offer "Show" and "Save As ..." before the standard
// items; a JPEG tile offers "Show" alone and leaves command 2 to others.
TEST_F(PictureActionsTest, PopupsAndCommandStatesOfEveryObject) {
    SmartObject<Object> jpeg = cjpegFile(m_dir / "p.jpg", "32x16", {});
    SmartObject<Object> gif = magickFile<ParserGif>("GIF:" + m_dir / "p.gif", {"-size", "20x10", "gradient:red-blue"});
    SmartObject<Object> psd = magickFile<ParserPsd>(
        "PSD:" + m_dir / "p.psd", {"-size", "20x10", "gradient:", "(", "-size", "5x4", "xc:red", ")"});
    ASSERT_TRUE(jpeg && gif && psd);
    ASSERT_EQ(static_cast<ObjectPsd*>(psd.get())->getLayerCount(), 1);
    JpegTile* tile = firstTile(jpeg);
    ASSERT_TRUE(tile);
    const std::vector<std::string> standard = {"Copy\t(Ctrl+C)", "View As Text", "View Detached"};
    struct Case {
        Object* object;
        bool saves;
    };
    for (const Case& c : {Case{jpeg, true}, Case{gif, true}, Case{psd, true},
                          Case{static_cast<ObjectPsd*>(psd.get())->getLayer(0), true}, Case{tile, false}}) {
        SCOPED_TRACE(c.object->toString().c_str());
        ObjectActionContext ctx(c.object, globalObjectActions());
        SmartObject<Menu> popup = globalObjectActions()->getPopupMenu(&ctx);
        std::vector<std::string> expected = {"Show"};
        if (c.saves) expected.push_back("Save As ...");
        expected.insert(expected.end(), standard.begin(), standard.end());
        EXPECT_EQ(itemsOf(popup), expected);
        EXPECT_EQ(popup->getItem(0)->getId(), 1);
        ObjectActionHandler* handler = globalObjectActions()->findHandler(c.object);
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->getCommandState(String("1"), &ctx), 1);
        EXPECT_EQ(handler->getCommandState(String("2"), &ctx), c.saves ? 1 : 0);
        EXPECT_EQ(handler->getCommandState(String("3"), &ctx), 0);
        handler->performCommand(&ctx, 3);
        EXPECT_FALSE(ctx.isConsumed());
        if (!c.saves) {
            handler->performCommand(&ctx, 2);
            EXPECT_FALSE(ctx.isConsumed());
        }
    }
}

// "Show" of a JPEG opens the whole picture, decoded anew, within djpeg's
// tolerance: baseline with each sampling, grey, progressive, odd sizes.
TEST_F(PictureActionsTest, JpegShowOpensThePictureDjpegDecodes) {
    struct Case {
        const char* name;
        const char* size;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"q420.jpg", "67x45", {"-sample", "2x2"}},
        {"q444.jpg", "40x30", {"-sample", "1x1", "-quality", "95"}},
        {"grey.jpg", "33x17", {"-grayscale"}},
        {"progressive.jpg", "50x31", {"-progressive", "-restart", "2B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_dir / c.name, ppm = path + ".out.ppm";
        SmartObject<Object> jpeg = cjpegFile(path, c.size, c.options);
        ASSERT_TRUE(jpeg);
        ASSERT_TRUE(run({kDjpeg, "-nosmooth", "-dct", "int", "-ppm", "-outfile", ppm, path}));
        EXPECT_TRUE(consumed(perform(jpeg, ImageObjectActions::kShow)));
        ImageViewer* viewer = shownViewer(jpeg->toString().c_str());
        ASSERT_TRUE(viewer);
        std::string peer = TempDir::read(ppm);
        if (c.options[0] == "-grayscale") {
            // djpeg writes grey as P5: widen it to P6 for the comparison.
            int w = 0, h = 0, m = 0, n = 0;
            ASSERT_EQ(std::sscanf(peer.c_str(), "P5 %d %d %d%n", &w, &h, &m, &n), 3);
            std::string rgb = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
            for (char v : peer.substr(size_t(n) + 1)) rgb += std::string(3, v);
            peer = rgb;
        }
        Difference d = compareWithPpm(shownPicture(viewer), peer);
        EXPECT_LE(d.max, 4);
        EXPECT_LE(d.mean, 1.0);
        EXPECT_FALSE(larkwin::testing::grab(viewer, std::string("jpeg-show-") + c.name).empty());
        TearDown();
    }
}

// "Show" of a tile opens the picture of that one MCU under the tile's text;
// "Save As ..." of a JPEG file writes its bytes.
TEST_F(PictureActionsTest, JpegTileShowAndFileSaveAs) {
    std::string path = m_dir / "tiles.jpg";
    SmartObject<Object> jpeg = cjpegFile(path, "40x24", {"-sample", "2x2"});
    JpegTile* tile = firstTile(jpeg);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(consumed(perform(tile, ImageObjectActions::kShow)));
    ImageViewer* viewer = shownViewer(tile->toString().c_str());
    ASSERT_TRUE(viewer);
    Picture* shown = shownPicture(viewer);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getWidth(), 16);
    EXPECT_EQ(shown->getHeight(), 16);
    SmartObject<Picture> direct = buildJpegTilePicture(tile);
    ASSERT_TRUE(direct);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(0, std::memcmp(shown->pixelAt(x, y), direct->pixelAt(x, y), 4));
    EXPECT_FALSE(larkwin::testing::grab(viewer, "jpeg-show-tile").empty());
    TearDown();

    Script::get().clear();
    std::string copy = m_dir / "copy.jpg";
    Script::get().answerFileDialog(String(copy.c_str()));
    EXPECT_TRUE(consumed(perform(jpeg, ImageObjectActions::kSaveAs)));
    EXPECT_NE(Script::get().getLog().find(jpeg->toString().c_str()), std::string::npos) << Script::get().getLog();
    EXPECT_EQ(TempDir::read(copy), TempDir::read(path));
}

// "Show" of a GIF opens its last image with ImageMagick's pixels, plain and
// interlaced; "Save As ..." encodes it again into a file that ImageMagick
// reads as the same picture and giflib reads to its end.
TEST_F(PictureActionsTest, GifShowAndSaveAsMatchImageMagick) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"plain.gif", {"-size", "61x37", "-seed", "4", "plasma:", "-colors", "16"}},
        {"interlaced.gif", {"-size", "45x50", "-seed", "4", "plasma:", "-interlace", "GIF"}},
        {"two-colours.gif", {"-size", "9x5", "pattern:checkerboard", "-colors", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_dir / c.name;
        SmartObject<Object> gif = magickFile<ParserGif>("GIF:" + path, c.arguments);
        ASSERT_TRUE(gif);
        std::vector<uint32_t> expected = magickPixels(path);
        EXPECT_TRUE(consumed(perform(gif, ImageObjectActions::kShow)));
        ImageViewer* viewer = shownViewer(gif->toString().c_str());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(pixelsOf(viewer), expected);
        EXPECT_FALSE(larkwin::testing::grab(viewer, std::string("gif-show-") + c.name).empty());
        TearDown();

        Script::get().clear();
        std::string copy = m_dir / (std::string("copy-") + c.name);
        Script::get().answerFileDialog(String(copy.c_str()));
        EXPECT_TRUE(consumed(perform(gif, ImageObjectActions::kSaveAs)));
        EXPECT_NE(Script::get().getLog().find(gif->toString().c_str()), std::string::npos);
        EXPECT_EQ(magickPixels(copy), expected);
        ProgramResult listed = runProgram({kGiftext, copy}, ProgramErrors::merged);
        EXPECT_TRUE(listed.ok()) << listed.output;
        EXPECT_NE(listed.output.find("GIF file terminated normally"), std::string::npos) << listed.output;
    }
}

// A GIF that cannot be saved again (no image) shows nothing, lists an
// empty image record, and, on "Save
// As ...", tells the user and leaves the chosen file as it was; a cancelled
// prompt writes nothing.
TEST_F(PictureActionsTest, GifSaveAsFailureKeepsTheTarget) {
    std::string path = m_dir / "empty.gif";
    // Header, a screen of 2x2 with a two-entry table, and the trailer.
    TempDir::write(path, std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff;", 20));
    SmartObject<Object> gif = parsed<ParserGif>(path);
    ASSERT_TRUE(gif);
    perform(gif, ImageObjectActions::kShow);
    larkwin::testing::drainEvents();
    EXPECT_EQ(JAppContext::get()->getFrameCount(), m_nFrames);
    // Its properties still name the image record, which lists no fields.
    ObjectActionContext ctx(gif, globalObjectActions());
    SmartObject<VectorObject> properties = globalObjectActions()->getProperties(&ctx);
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->size(), 4);
    auto* image = dynamic_cast<ObjectProperties*>(static_cast<Object*>(properties->get(1)));
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(image->toString().c_str()), "Image");
    EXPECT_EQ(image->getProperties()->size(), 0);

    std::string target = m_dir / "kept.gif";
    TempDir::write(target, "earlier content");
    MessageCapture messages;
    Script::get().clear();
    Script::get().answerFileDialog(String(target.c_str()));
    EXPECT_TRUE(consumed(perform(gif, ImageObjectActions::kSaveAs)));
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(TempDir::read(target), "earlier content");

    Script::get().answerFileDialog(String((m_dir / "no-such-folder/x.gif").c_str()));
    SmartObject<Object> real = magickFile<ParserGif>("GIF:" + m_dir / "real.gif", {"-size", "4x4", "xc:red"});
    ASSERT_TRUE(real);
    messages.clear();
    perform(real, ImageObjectActions::kSaveAs);
    EXPECT_EQ(messages.shown().size(), 1u) << "a folder that does not exist";

    Script::get().answerFileDialog(String());
    messages.clear();
    perform(real, ImageObjectActions::kSaveAs);
    EXPECT_TRUE(messages.shown().empty());
}

// The properties of a GIF: its screen descriptor, its last image
// descriptor, the LZW code size and the size of the image data.
TEST_F(PictureActionsTest, GifPropertiesDescribeTheLastImage) {
    SmartObject<Object> gif =
        magickFile<ParserGif>("GIF:" + m_dir / "props.gif", {"-size", "30x20", "-seed", "2", "plasma:", "-colors", "16"});
    ASSERT_TRUE(gif);
    auto* object = static_cast<ObjectGif*>(gif.get());
    ObjectActionContext ctx(gif, globalObjectActions());
    EXPECT_TRUE(globalObjectActions()->hasProperties(&ctx));
    SmartObject<VectorObject> properties = globalObjectActions()->getProperties(&ctx);
    ASSERT_TRUE(properties);
    ASSERT_EQ(properties->size(), 4);
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(static_cast<Object*>(properties->get(i))->toString().c_str());
    EXPECT_EQ(texts[0], "FileHeader");
    EXPECT_EQ(texts[1], "Image");
    EXPECT_NE(texts[2].find("m_lzwCodeSize"), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find(std::to_string(object->m_lzwCodeSize)), std::string::npos) << texts[2];
    EXPECT_EQ(object->m_lzwCodeSize, 4) << "16 colours";
    EXPECT_NE(texts[3].find("m_imageSize"), std::string::npos) << texts[3];
    EXPECT_NE(texts[3].find(std::to_string(object->m_imageSize)), std::string::npos) << texts[3];
    // The image descriptor's fields read from the file: its width is 30.
    auto* image = dynamic_cast<ObjectProperties*>(static_cast<Object*>(properties->get(1)));
    ASSERT_TRUE(image);
    std::string fields;
    SmartObject<VectorObject> list = image->getProperties();
    for (int i = 0; i < list->size(); ++i) fields += std::string(static_cast<Object*>(list->get(i))->toString().c_str()) + "\n";
    EXPECT_NE(fields.find("width = 0x1e"), std::string::npos) << fields;
}

// "Show" of a PSD opens its composite image, of a layer that layer, each
// with ImageMagick's pixels; "Save As ..." writes the file's bytes, also
// from a layer; the file lists its layers as properties.
TEST_F(PictureActionsTest, PsdShowSaveAsAndProperties) {
    // ImageMagick writes a file it cannot read again when the last layer
    // has no transparency: the plasma layer has some.
    std::string layerPng = m_dir / "layer.png";
    ASSERT_TRUE(run({kConvert, "-size", "15x12", "-seed", "3", "plasma:", "-depth", "8", "-alpha", "set", "-channel",
                     "A", "-fx", "i/w", "+channel", layerPng}));
    for (const char* compression : {"RLE", "None"}) {
        SCOPED_TRACE(compression);
        std::string path = m_dir / (std::string("layers-") + compression + ".psd");
        SmartObject<Object> psd = magickFile<ParserPsd>(
            "PSD:" + path, {"-size", "40x30", "-seed", "5", "plasma:", "-depth", "8", "(", "-size", "20x10", "xc:#3060c0", ")",
                            "(", layerPng, ")", "-compress", compression});
        ASSERT_TRUE(psd);
        auto* file = static_cast<ObjectPsd*>(psd.get());
        ASSERT_EQ(file->getLayerCount(), 2);

        EXPECT_TRUE(consumed(perform(psd, ImageObjectActions::kShow)));
        ImageViewer* viewer = shownViewer(psd->toString().c_str());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(pixelsOf(viewer), magickPixels(path + "[0]"));
        EXPECT_FALSE(larkwin::testing::grab(viewer, std::string("psd-show-") + compression).empty());
        TearDown();

        ObjectPsdLayer* layer = file->getLayer(0);
        perform(layer, ImageObjectActions::kShow);
        viewer = shownViewer("Layer");
        ASSERT_TRUE(viewer);
        EXPECT_EQ(pixelsOf(viewer), magickPixels(path + "[1]"));
        TearDown();

        ObjectActionContext layerCtx(layer, globalObjectActions());
        EXPECT_EQ(std::string(globalObjectActions()->getDisplayName(&layerCtx).c_str()), "Layer");
        ObjectActionContext ctx(psd, globalObjectActions());
        EXPECT_TRUE(globalObjectActions()->getDisplayName(&ctx).equals(psd->toString()));
        EXPECT_TRUE(globalObjectActions()->hasProperties(&ctx));
        SmartObject<VectorObject> properties = globalObjectActions()->getProperties(&ctx);
        ASSERT_TRUE(properties);
        ASSERT_EQ(properties->size(), 1);
        EXPECT_NE(std::string(static_cast<Object*>(properties->get(0))->toString().c_str()).find("m_layers"),
                  std::string::npos);

        for (Object* object : {static_cast<Object*>(psd.get()), static_cast<Object*>(layer)}) {
            Script::get().clear();
            std::string copy = m_dir / "copy.psd";
            Script::get().answerFileDialog(String(copy.c_str()));
            EXPECT_TRUE(consumed(perform(object, ImageObjectActions::kSaveAs)));
            EXPECT_NE(Script::get().getLog().find(object->toString().c_str()), std::string::npos);
            EXPECT_EQ(TempDir::read(copy), TempDir::read(path));
        }
    }
}

}  // namespace PictureActionsTestLocal
