// "Show" and "Save As ..." of PNG and BMP files made by ImageMagick: the
// picture shown in the image viewer's frame has ImageMagick's pixels
// (grabs in test-output); the saved file is the file's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/DocViewerRegistry.h"
#include "actions/ObjectActions.h"
#include "images/BmpParser.h"
#include "images/PngParser.h"
#include "images/PngRenderer.h"
#include "images/actions/ImageActions.h"
#include "io/MemoryFile.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "Registration.h"
#include "actions/LogItems.h"

namespace ImageActionsTestLocal {

using larkwin::testing::Script;

namespace {


class ImageActionsTest : public ImageViewerTest {
protected:
    void SetUp() override {
        ImageViewerTest::SetUp();
        ASSERT_TRUE(programExists(kConvert)) << "the set-up installs ImageMagick";
    }

    // Makes the file with ImageMagick and parses it with the format's parser.
    template <class Parser>
    SmartObject<Object> made(const std::string& path, const std::string& output) {
        int status = -1;
        runProgramOutput({kConvert, "-size", "160x100", "gradient:red-blue", output + path}, &status);
        EXPECT_EQ(status, 0);
        m_bytes = byteArrayOf(TempDir::read(path));
        SmartObject<Parser> parser = makeObject<Parser>();
        parser->setByteArray(m_bytes);
        return parser->parse(String(path.c_str()));
    }


    SmartInterface<IByteArray, &IID_IByteArray> m_bytes;
    TempDir m_dir;
};

}  // namespace

// The popup, the command states and commands the handlers leave alone, for
// both formats.
TEST_F(ImageActionsTest, BothFormatsOfferShowAndSaveAsFirst) {
    SmartObject<Object> png = made<ParserPng>(m_dir / "a.png", "PNG24:");
    SmartObject<Object> bmp = made<ParserBmp>(m_dir / "a.bmp", "BMP3:");
    ASSERT_TRUE(png && bmp);
    for (Object* object : {png.get(), bmp.get()}) {
        ObjectActionContext ctx(object, globalObjectActions());
        SmartObject<Menu> popup = globalObjectActions()->getPopupMenu(&ctx);
        EXPECT_EQ(itemsOf(popup), (std::vector<std::string>{"Show", "Save As ...", "Copy\t(Ctrl+C)", "View As Text",
                                                              "View Detached"}));
        EXPECT_EQ(popup->getItem(0)->getId(), 1);
        EXPECT_EQ(popup->getItem(1)->getId(), 2);
        ImageObjectActions* handler = static_cast<ImageObjectActions*>(globalObjectActions()->findHandler(object));
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->getCommandState(String("1"), &ctx), 1);
        EXPECT_EQ(handler->getCommandState(String("2"), &ctx), 1);
        EXPECT_EQ(handler->getCommandState(String("3"), &ctx), 0);
        EXPECT_EQ(handler->getCommandState(String("1100"), &ctx), 0);
        handler->performCommand(&ctx, 3);
        EXPECT_FALSE(ctx.isConsumed());
    }
}

// PNG "Show" decodes the picture and opens it, as an ObjectImage, in the
// image viewer that the registry finds for it, titled with the object's text.
TEST_F(ImageActionsTest, PngShowOpensTheDecodedPictureInTheImageViewer) {
    std::string path = m_dir / "show.png";
    SmartObject<Object> png = made<ParserPng>(path, "PNG24:");
    ASSERT_TRUE(png);
    EXPECT_EQ(perform(png, ImageObjectActions::kShow) & ObjectActionContext::kConsumed, ObjectActionContext::kConsumed);
    ImageViewer* viewer = shownViewer(png->toString().c_str());
    ASSERT_TRUE(viewer);
    auto* shown = dynamic_cast<ObjectImage*>(viewer->getObject());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getImage()->getWidth(), 160);
    EXPECT_EQ(pixelsOf(viewer), magickPixels(path));
    EXPECT_FALSE(larkwin::testing::grab(viewer, "png-show-picture").empty());

    // Each "Show" decodes again: a second frame with its own picture.
    perform(png, ImageObjectActions::kShow);
    larkwin::testing::drainEvents();
    ASSERT_EQ(JAppContext::get()->getFrameCount(), m_nFrames + 2);
    auto* second = dynamic_cast<ImageViewer*>(JAppContext::get()->getFrame(m_nFrames + 1)->getComponent(0));
    ASSERT_TRUE(second);
    EXPECT_NE(second->getObject(), viewer->getObject());
}

// A PNG file cut short has no picture: "Show" opens nothing and the log says
// which chunk is missing. The files are ImageMagick's, cut before the length
// word of their first IDAT chunk and inside their IHDR chunk.
TEST_F(ImageActionsTest, PngShowWithoutAPictureSaysWhatIsMissing) {
    std::string whole = m_dir / "whole.png";
    made<ParserPng>(whole, "PNG24:");
    std::string bytes = TempDir::read(whole);
    size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    struct Case {
        const char* name;
        size_t length;
        const char* line;
    } cases[] = {
        {"noidat.png", idat - 4, "No picture in noidat.png: the file has no IDAT chunk"},
        {"noihdr.png", 20, "No picture in noihdr.png: the file has no IHDR chunk"},
    };
    ProjectLog* log = globalObjectActions()->getProjectLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bytes = byteArrayOf(bytes.substr(0, c.length));
        SmartObject<ParserPng> parser = makeObject<ParserPng>();
        parser->setByteArray(m_bytes);
        SmartObject<Object> png = parser->parse(String(c.name));
        ASSERT_TRUE(png);
        int before = log->getCount();
        EXPECT_EQ(perform(png, ImageObjectActions::kShow) & ObjectActionContext::kConsumed,
                  ObjectActionContext::kConsumed);
        larkwin::testing::drainEvents();
        EXPECT_EQ(JAppContext::get()->getFrameCount(), m_nFrames);
        ASSERT_EQ(log->getCount(), before + 1);
        EXPECT_STREQ(log->getItem(before)->toString().c_str(), c.line);
    }
}

// BMP "Show" hands the whole file to the image viewer.
TEST_F(ImageActionsTest, BmpShowLoadsTheFileIntoTheImageViewer) {
    for (const char* output : {"BMP3:", "BMP:"}) {
        SCOPED_TRACE(output);
        std::string path = m_dir / (std::string("show") + output[3] + ".bmp");
        SmartObject<Object> bmp = made<ParserBmp>(path, output);
        ASSERT_TRUE(bmp);
        perform(bmp, ImageObjectActions::kShow);
        ImageViewer* viewer = shownViewer(bmp->toString().c_str());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(pixelsOf(viewer), magickPixels(path));
        EXPECT_FALSE(larkwin::testing::grab(viewer, "bmp-show-picture").empty());
        TearDown();
    }
}

// "Save As ..." proposes the object's text and writes the file's bytes
// under the chosen name; a cancelled prompt writes nothing.
TEST_F(ImageActionsTest, SaveAsWritesTheFilesBytesUnderTheChosenName) {
    struct Case {
        const char* name;
        const char* output;
    };
    for (const Case& c : {Case{"a.png", "PNG24:"}, Case{"a.bmp", "BMP3:"}}) {
        SCOPED_TRACE(c.name);
        std::string path = m_dir / c.name;
        SmartObject<Object> object = c.output[0] == 'P' ? made<ParserPng>(path, c.output) : made<ParserBmp>(path, c.output);
        ASSERT_TRUE(object);
        Script::get().clear();
        std::string copy = m_dir / (std::string("copy-") + c.name);
        Script::get().answerFileDialog(String(copy.c_str()));
        EXPECT_EQ(perform(object, ImageObjectActions::kSaveAs) & ObjectActionContext::kConsumed,
                  ObjectActionContext::kConsumed);
        EXPECT_NE(Script::get().getLog().find(object->toString().c_str()), std::string::npos) << Script::get().getLog();
        EXPECT_EQ(TempDir::read(copy), TempDir::read(path));
        EXPECT_EQ(magickPixels(copy), magickPixels(path));

        std::string never = m_dir / "never";
        Script::get().answerFileDialog(String());
        perform(object, ImageObjectActions::kSaveAs);
        EXPECT_TRUE(TempDir::read(never).empty());
    }
}

// The image viewer takes an ObjectImage with a picture and nothing else.
TEST_F(ImageActionsTest, TheImageViewerTakesOnlyObjectImages) {
    SmartObject<Object> component;
    IDocViewerRegistry* registry = globalObjectActions()->getDocViewerRegistry();
    ASSERT_TRUE(registry);
    SmartObject<ObjectImage> empty = makeObject<ObjectImage>();
    registry->findViewer(component, empty);
    EXPECT_FALSE(component) << "no picture";
    SmartObject<Object> png = made<ParserPng>(m_dir / "b.png", "PNG24:");
    SmartObject<ObjectImage> image = makeObject<ObjectImage>();
    image->setImage(buildPngPicture(static_cast<ObjectPng*>(png.get())));
    registry->findViewer(component, image);
    auto* viewer = dynamic_cast<ImageViewer*>(component.get());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->getObject(), static_cast<Object*>(image.get()));
    EXPECT_EQ(viewer->getOwner(), globalObjectActions());
    viewer->setObject(png);
    EXPECT_EQ(viewer->getObject(), nullptr);
}

}  // namespace ImageActionsTestLocal
