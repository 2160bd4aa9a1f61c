// The road of a new user over real files of the system, from a fresh start:
// the MIME database's XML saved formatted from its Objects tab (lxml reads
// the saved file as it reads the original, and the file holds the text
// "View Formatted" shows), and PNG files whose View tab shows the picture
// Pillow reads and whose Objects tab lists the chunks that a chunk walk of
// our own in Python finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FrameShow.h"
#include "LxmlPeer.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "images/PngParser.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/TextData.h"
#include "larkwin/TextViewer.h"
#include "larkwin/Tree.h"
#include "text/XmlDocument.h"
#include "viewers/TabDataFileViewer.h"

namespace MarkupAndPictureFilesTestLocal {

using namespace larkwin::testing;

namespace {

std::string text(const String& s) { return s.c_str() ? std::string(s.c_str(), static_cast<size_t>(s.length())) : ""; }

// A file of a disk folder, shown in the tabbed viewer of the program's
// dispatcher as the Files tab shows it.
struct ShownFile {
    ShownFile(ObjectActions* actions, const std::string& folder, const std::string& name) {
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        root = makeObject<RootFileSet>(String(folder.c_str()), static_cast<IFileSetActions*>(driver.get()));
        file = root->findFileByPath(String(("/" + name).c_str()));
        viewer = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        viewer->setOwner(actions);
        shown = file && viewer->showFile(file);
    }
    ITabSheet* sheet() const { return viewer->getTabSheet(); }
    std::vector<std::string> tabs() const {
        std::vector<std::string> titles;
        for (int i = 0; i < sheet()->getTabCount(); ++i) titles.push_back(text(sheet()->getTitle(i)));
        return titles;
    }
    ITreeControl* objectsTree() const {
        for (int i = 0; i < sheet()->getTabCount(); ++i)
            if (text(sheet()->getTitle(i)) == "Objects")
                return queryInterfaceOf<ITreeControl>(sheet()->getTabComponent(i), IID_ITreeControl);
        return nullptr;
    }

    SmartObject<RootFileSet> root;
    DataFile* file = nullptr;
    SmartObject<TabDataFileViewer> viewer;
    bool shown = false;
};

// Closes the frames a test opened.
struct OpenedFrames {
    OpenedFrames() : m_nBefore(JAppContext::get()->getFrameCount()) {}
    ~OpenedFrames() {
        while (JAppContext::get()->getFrameCount() > m_nBefore)
            JAppContext::get()->getFrame(JAppContext::get()->getFrameCount() - 1)->close();
        drainEvents();
    }
    JFrameAutoClose* newest() const {
        int count = JAppContext::get()->getFrameCount();
        return count > m_nBefore ? JAppContext::get()->getFrame(count - 1) : nullptr;
    }
    int m_nBefore;
};

std::vector<std::u16string> rowsOf(const TextData* data) {
    std::vector<std::u16string> rows;
    for (int row = 0; data && row < data->getRowCount(); ++row) rows.push_back(data->getRow(row));
    return rows;
}

const char kMimeFolder[] = "/usr/share/mime/packages";
const char kMimeName[] = "freedesktop.org.xml";

}  // namespace

TEST(MarkupAndPictureFilesTest, TheMimeDatabaseSavedFormattedReadsInLxmlAsTheOriginal) {
    TempDir dir;
    StartedApp app;
    ObjectActions* actions = app->getObjectActions();
    OpenedFrames frames;
    ShownFile shown(actions, kMimeFolder, kMimeName);
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.tabs(), (std::vector<std::string>{"View", "Objects", "Token Dictionary "}));
    ITreeControl* tree = shown.objectsTree();
    ASSERT_TRUE(tree);
    Object* document = tree->getRowObject(0);
    ASSERT_TRUE(document && HtmlDocument::s_class.isKindOf(document));

    // "Save Formatted..." is the markup handler's own, as "View Formatted" is.
    ObjectActionContext ctx(document, actions);
    EXPECT_EQ(actions->getCommandState(&ctx, String::valueOf(kCommandSaveFormatted)), 1);
    std::string saved = dir / "mime.xml";
    Script::get().answerFileDialog(String(saved.c_str()));
    actions->performCommand(&ctx, kCommandSaveFormatted);
    std::string bytes = TempDir::read(saved);
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(lxmlpeer::difference(std::string(kMimeFolder) + "/" + kMimeName, saved), "");
    EXPECT_EQ(bytes.find("/c/r"), std::string::npos) << "a comment's line breaks are line breaks";
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "lines end as on this system";

    // "View Formatted" shows the same text, row by row.
    ObjectActionContext viewing(document, actions);
    actions->performCommand(&viewing, kCommandViewFormatted);
    drainEvents();
    JFrameAutoClose* frame = frames.newest();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->getComponentCount(), 1);
    auto* editor = dynamic_cast<TextFileViewer*>(frame->getComponent(0));
    ASSERT_TRUE(editor);
    SmartObject<TextData> savedText = makeObject<TextData>();
    savedText->setBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(editor->getTextData()->getEncoding(), TextData::UTF8);
    EXPECT_TRUE(rowsOf(editor->getTextData()) == rowsOf(savedText.get())) << "what is saved is what is shown";
    EXPECT_FALSE(grab(editor, "markup-view-formatted").empty());
}

// --- Text in many scripts -------------------------------------------------------------------------

namespace {

// Greek, Cyrillic and accented Latin, with and without punctuation.
const char kLettersDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<texts>\n"
    "  <greek>\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5</greek>\n"
    "  <russian>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80</russian>\n"
    "  <latin>\xC3\x84rger \xC3\xBC" "ber Gr\xC3\xB6\xC3\x9F" "e na\xC3\xAFve caf\xC3\xA9</latin>\n"
    "  <mixed>ascii and \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC</mixed>\n"
    "  <punctuated>\xD0\x94\xD0\xB0, \xCE\xBD\xCE\xB1\xCE\xB9! Gr\xC3\xBC\xC3\x9F" "e.</punctuated>\n"
    "</texts>\n";

// Each element's name and its text as lxml reads it, one per line.
const char kElementTexts[] = R"(
import sys
from lxml import etree
for e in etree.parse(sys.argv[1]).getroot():
    sys.stdout.buffer.write(('%s %s\n' % (e.tag, e.text)).encode('utf-8'))
)";

bool isWellFormedUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t count = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (count == 0 || i + count > bytes.size()) return false;
        for (size_t k = 1; k < count; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += count;
    }
    return true;
}

std::string withoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
    return text;
}

}  // namespace

// A markup file's Objects tab shows each element's text as lxml reads it:
// every letter whole, in the document's order; blanks are where the text
// has them, and only around punctuation do the text's tokens add more.
TEST(MarkupAndPictureFilesTest, TextLabelsInTheObjectsTabKeepEveryLetterWhole) {
    TempDir dir;
    TempDir::write(dir / "letters.xml", kLettersDocument);
    std::string folder = sharedPeerOutput(std::string(kElementTexts) + kLettersDocument, {lxmlpeer::kPython, lxmlpeer::kLxml},
                                          [](const std::string& out) {
                                              TempDir::write(out + "/letters.xml", kLettersDocument);
                                              ProgramResult read = runProgram({lxmlpeer::kPython, "-c", kElementTexts, out + "/letters.xml"});
                                              TempDir::write(out + "/texts.txt", read.output);
                                              return read.ok();
                                          });
    std::vector<std::pair<std::string, std::string>> lxmlTexts;
    std::istringstream lines(TempDir::read(folder + "/texts.txt"));
    for (std::string line; std::getline(lines, line);) {
        size_t blank = line.find(' ');
        if (blank != std::string::npos) lxmlTexts.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    ASSERT_EQ(lxmlTexts.size(), 5u);

    StartedApp app;
    ShownFile shown(app->getObjectActions(), dir.path(), "letters.xml");
    ASSERT_TRUE(shown.shown);
    ITreeControl* tree = shown.objectsTree();
    ASSERT_TRUE(tree);
    for (int row = 0; row < tree->getRowCount(); ++row) tree->expandRow(row);
    for (const auto& [tag, peerText] : lxmlTexts) {
        SCOPED_TRACE(tag);
        int element = findRow(tree, tag);
        ASSERT_GE(element, 0) << ::testing::PrintToString(treeRows(tree));
        ASSERT_LT(element + 1, tree->getRowCount());
        std::string label = rowText(tree, element + 1);
        EXPECT_TRUE(isWellFormedUtf8(label)) << label;
        EXPECT_EQ(withoutBlanks(label), withoutBlanks(peerText));
        std::istringstream words(label);
        for (std::string word; words >> word;) EXPECT_TRUE(isWellFormedUtf8(word)) << "a letter cut apart: " << label;
        if (tag != "punctuated") {
            EXPECT_EQ(label, peerText);
        }
    }
}

// --- Pictures -----------------------------------------------------------------------------------

namespace {

// Pillow's size and RGBA pixels of a PNG file, and its chunk types by a
// walk of our own over the lengths the file gives: "width height", the
// types, then the pixel bytes.
const char kPillowScript[] = R"(
import sys, struct
from PIL import Image
data = open(sys.argv[1], 'rb').read()
pos, types = 8, []
while pos + 8 <= len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    types.append(kind.decode('latin-1'))
    pos += 12 + length
picture = Image.open(sys.argv[1]).convert('RGBA')
sys.stdout.write('%d %d\n%s\n' % (picture.size[0], picture.size[1], ' '.join(types)))
sys.stdout.flush()
sys.stdout.buffer.write(picture.tobytes())
)";

struct PillowReading {
    int width = 0, height = 0;
    std::vector<std::string> chunks;
    std::vector<uint32_t> argb;
};

PillowReading readWithPillow(const std::string& path) {
    std::string folder = sharedPeerOutput(std::string(kPillowScript) + path + lxmlpeer::readBytes(path),
                                          {"/usr/bin/python3"}, [&](const std::string& out) {
                                              ProgramResult read = runProgram({"/usr/bin/python3", "-c", kPillowScript, path});
                                              TempDir::write(out + "/pillow.out", read.output);
                                              return read.ok();
                                          });
    std::string output = lxmlpeer::readBytes(folder + "/pillow.out");
    PillowReading reading;
    size_t first = output.find('\n'), second = output.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) return reading;
    std::sscanf(output.c_str(), "%d %d", &reading.width, &reading.height);
    std::istringstream types(output.substr(first + 1, second - first - 1));
    for (std::string type; types >> type;) reading.chunks.push_back(type);
    std::string pixels = output.substr(second + 1);
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        auto byte = [&](size_t at) { return uint32_t(static_cast<uint8_t>(pixels[i + at])); };
        reading.argb.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
    return reading;
}

// The largest difference of one channel of one pixel. 16-bit samples may
// differ by one as 8 bits: Pillow keeps their high byte, the window
// system's reader rounds them.
int largestChannelDifference(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& peer) {
    if (ours.size() != peer.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((ours[i] >> shift) & 0xFF) - int((peer[i] >> shift) & 0xFF)));
    return largest;
}

// Real PNG files of the system: a palette picture with transparency and a
// true-colour one with an alpha channel.
const char* const s_pngFiles[] = {
    "/usr/share/qt6/doc/global/template/images/logo.png",
    "/usr/share/icons/hicolor/48x48/apps/display-im6.q16.png",
};

}  // namespace

TEST(MarkupAndPictureFilesTest, APngShowsItsPictureInTheViewTabAndItsChunksInTheObjectsTab) {
    StartedApp app;
    ObjectActions* actions = app->getObjectActions();
    for (const char* path : s_pngFiles) {
        std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        std::string folder = std::string(path).substr(0, std::string(path).rfind('/'));
        PillowReading pillow = readWithPillow(path);
        ASSERT_GT(pillow.width, 0) << path;
        ASSERT_EQ(pillow.argb.size(), size_t(pillow.width) * size_t(pillow.height)) << path;

        ShownFile shown(actions, folder, name);
        ASSERT_TRUE(shown.shown) << path;
        // The picture's own viewer is the View tab; it is not repeated.
        EXPECT_EQ(shown.tabs(), (std::vector<std::string>{"View", "Objects", "Binary"})) << path;
        auto* picture = dynamic_cast<ImageViewer*>(shown.sheet()->getTabComponent(0));
        ASSERT_TRUE(picture && picture->getImage()) << path;
        Image* image = picture->getImage();
        ASSERT_EQ(image->getWidth(), pillow.width) << path;
        ASSERT_EQ(image->getHeight(), pillow.height) << path;
        std::vector<uint32_t> pixels(image->getPixels(), image->getPixels() + pillow.argb.size());
        EXPECT_LE(largestChannelDifference(pixels, pillow.argb), 1) << path << ": the pixels Pillow reads";
        {
            Component* tabs = queryInterfaceOf<Component>(static_cast<Object*>(shown.viewer.get()), IID_Component);
            SmartObject<Object> frame = showInNewFrame(tabs, 400, 300);
            EXPECT_FALSE(grab(tabs, "png-view-tab-" + name.substr(0, name.rfind('.'))).empty());
            queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
            drainEvents();
        }

        // The Objects tab: the file under its name and its chunks' count,
        // the file header and every chunk in file order.
        ITreeControl* tree = shown.objectsTree();
        ASSERT_TRUE(tree) << path;
        std::vector<std::string> rows = treeRows(tree);
        std::vector<std::string> expected = {name + " (" + std::to_string(pillow.chunks.size() + 1) + ")",
                                             "  FileHeader"};
        for (const std::string& chunk : pillow.chunks) expected.push_back("  " + chunk);
        EXPECT_EQ(rows, expected) << path;
        Object* model = tree->getRowObject(0);
        EXPECT_TRUE(model && ObjectPng::s_class.isKindOf(model)) << "the object that \"Show\" decodes";
    }
}

}  // namespace MarkupAndPictureFilesTestLocal
