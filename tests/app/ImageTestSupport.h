// What the picture action tests share: ImageMagick's reading of a file's
// pixels, bytes as a byte array, menu texts, and a fixture that closes the
// frames a test opened and finds the image viewer of the last one.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "actions/ObjectActions.h"
#include "io/MemoryFile.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "Registration.h"

namespace image_test {

inline constexpr const char* kConvert = "/usr/bin/convert";

// Pixels as ImageMagick reads them: "x,y: (...)  #RRGGBB ..." lines.
inline std::vector<uint32_t> magickPixels(const std::string& path) {
    std::string text = runProgramOutput({kConvert, path, "-depth", "8", "txt:-"});
    std::istringstream lines(text);
    std::string line;
    std::vector<uint32_t> pixels;
    while (std::getline(lines, line)) {
        int x, y;
        size_t hash = line.find('#');
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 || hash == std::string::npos)
            continue;
        pixels.push_back(0xFF000000u | uint32_t(std::stoul(line.substr(hash + 1, 6), nullptr, 16)));
    }
    return pixels;
}

inline SmartInterface<IByteArray, &IID_IByteArray> byteArrayOf(const std::string& bytes) {
    OutputStreamPtr stream = newByteArrayStream();
    stream->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return SmartInterface<IByteArray, &IID_IByteArray>(stream.get());
}

inline std::vector<std::string> itemsOf(Menu* menu) {
    std::vector<std::string> items;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) items.push_back(menu->getItem(i)->getText().c_str());
    return items;
}

// Derived fixtures call this one's SetUp first, so that a test whose own
// set-up fails still closes only the frames it opened.
class ImageViewerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override { m_nFrames = JAppContext::get()->getFrameCount(); }
    void TearDown() override {
        while (JAppContext::get()->getFrameCount() > m_nFrames)
            JAppContext::get()->getFrame(JAppContext::get()->getFrameCount() - 1)->close();
        larkwin::testing::drainEvents();
    }

    // The image viewer of the frame that the last command opened.
    ImageViewer* shownViewer(const std::string& title) {
        larkwin::testing::drainEvents();
        EXPECT_EQ(JAppContext::get()->getFrameCount(), m_nFrames + 1);
        if (JAppContext::get()->getFrameCount() != m_nFrames + 1) return nullptr;
        JFrameAutoClose* frame = JAppContext::get()->getFrame(m_nFrames);
        EXPECT_EQ(std::string(frame->getTitle().c_str()), title);
        return frame->getComponentCount() == 1 ? dynamic_cast<ImageViewer*>(frame->getComponent(0)) : nullptr;
    }

    static std::vector<uint32_t> pixelsOf(ImageViewer* viewer) {
        Image* image = viewer ? viewer->getImage() : nullptr;
        if (!image) return {};
        return std::vector<uint32_t>(image->getPixels(), image->getPixels() + image->getWidth() * image->getHeight());
    }

    int perform(Object* object, int command) {
        ObjectActionContext ctx(object, globalObjectActions());
        return globalObjectActions()->performCommand(&ctx, command);
    }

    int m_nFrames = 0;
};

}  // namespace image_test

using namespace image_test;
