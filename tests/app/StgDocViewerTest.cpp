// The compound-document viewer over a file that gsf createole makes: the
// rows it shows against olefile's names and sizes, its hex-dump lines
// against xxd, lazy expansion, the registry's fallback for other files and
// a stream whose sectors are missing. A picture goes to test-output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "actions/DocViewerRegistry.h"
#include "actions/DocViewers.h"
#include "actions/StgDocViewer.h"
#include "larkwin/Component.h"
#include "larkwin/ImageList.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "resources/ProgramModule.h"
#include "Registration.h"

namespace StgDocViewerTestLocal {

namespace {

using Lines = std::vector<std::string>;
using larkwin::testing::Script;

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

Lines splitLines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
    return lines;
}

// The file's top level as olefile lists it: "name (size bytes)", sorted.
Lines olefileTopLevel(const std::string& path) {
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,olefile\no=olefile.OleFileIO(sys.argv[1])\n"
         "for e in o.listdir(streams=True,storages=True):\n"
         "  if len(e)==1: print('%s (%d bytes)'%(e[0],o.get_size(e) if o.get_type(e)==olefile.STGTY_STREAM else 0))\n",
         path},
        ProgramErrors::merged);
    EXPECT_TRUE(result.ok()) << result.output;
    Lines lines = splitLines(result.output);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// xxd's lines "offset: hex  text" as ours read: "0xoffset  hex  text",
// the offset in at least four digits.
Lines xxdLines(const std::string& path) {
    Lines lines;
    for (const std::string& line : splitLines(runProgramOutput({"xxd", "-g1", "-c16", path}))) {
        size_t colon = line.find(": ");
        std::string hex = line.substr(colon + 2, 16 * 3);
        std::string text = line.substr(colon + 2 + 16 * 3 + 1);
        size_t used = hex.find_last_not_of(' ');
        std::string offset = line.substr(0, colon);
        offset.erase(0, std::min(offset.find_first_not_of('0'), offset.size() - 4));
        lines.push_back("0x" + offset + "  " + hex.substr(0, used + 1) + "  " + text);
    }
    return lines;
}

// Puts a little-endian word into the directory entry named name.
void patchEntry(std::string& bytes, const std::u16string& name, size_t field, uint32_t value) {
    std::string pattern;
    for (char16_t c : name) pattern += {static_cast<char>(c), '\0'};
    size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 4; ++i) bytes[at + field + i] = static_cast<char>(value >> (8 * i));
}

class StgDocViewerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program module holds the bitmap of the shared image list.
        globalCodeModule().init(nullptr);
        registerAll();
    }
    void SetUp() override {
        if (!programExists("/usr/bin/gsf")) FAIL() << "libgsf-bin is not installed (scripts/setup.sh installs it)";
        runProgram({"mkdir", "-p", m_dir / "t/Sub", m_dir / "t/Hollow"});
        TempDir::write(m_dir / "t/a.txt", "This is forty bytes of text for the tree");
        TempDir::write(m_dir / "t/empty", "");
        std::string noise;
        for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
        TempDir::write(m_dir / "t/Sub/noise.bin", noise);
        m_file = m_dir / "doc.ole";
        ASSERT_TRUE(runProgram({"gsf", "createole", m_file, m_dir / "t/a.txt", m_dir / "t/empty", m_dir / "t/Sub",
                                m_dir / "t/Hollow"},
                               ProgramErrors::discarded)
                        .ok());
    }
    void TearDown() override { larkwin::testing::drainEvents(); }

    // A viewer made through the registry's entry, as the workbench makes it.
    SmartObject<Object> open(const std::string& path) {
        SmartObject<DocViewerRegistryImpl> registry = makeObject<DocViewerRegistryImpl>();
        registerStgDocViewer(registry);
        SmartObject<Object> component;
        registry->openFile(component, String(path.c_str()));
        return component;
    }
    static ITreeControl* controlOf(Object* viewer) { return queryInterfaceOf<ITreeControl>(viewer, IID_ITreeControl); }
    static std::string text(ITreeControl* control, int row) {
        return control->getItemProvider()->getItemText(control->getRowNode(row), control->getRowObject(row)).c_str();
    }
    static int rowOf(ITreeControl* control, const std::string& wanted) {
        for (int row = 0; row < control->getRowCount(); ++row)
            if (text(control, row) == wanted) return row;
        return -1;
    }
    static Lines childTexts(ITreeControl* control, int row) {
        Lines lines;
        for (int r = row + 1; r < control->getRowCount() && control->getParentRow(r) == row; ++r) lines.push_back(text(control, r));
        return lines;
    }

    TempDir m_dir;
    std::string m_file;
};

}  // namespace

TEST_F(StgDocViewerTest, RootAndElementsShowAsOlefileListsThem) {
    SmartObject<Object> viewer = open(m_file);
    ASSERT_TRUE(viewer);
    EXPECT_STREQ(viewer->getClass()->getClassName().c_str(), "StgDocViewer");
    ITreeControl* control = controlOf(viewer);
    ASSERT_TRUE(control);
    ASSERT_EQ(control->getRowCount(), 1);
    EXPECT_EQ(text(control, 0), m_file + " (0 bytes)");
    EXPECT_TRUE(control->isRowExpandable(0));
    control->expandRow(0);
    Lines top = childTexts(control, 0);
    Lines sorted = top;
    std::sort(sorted.begin(), sorted.end());
    if (::access("/usr/bin/python3", X_OK) == 0 &&
        runProgram({python(), "-c", "import olefile"}, ProgramErrors::discarded).ok()) {
        EXPECT_EQ(sorted, olefileTopLevel(m_file));
    }
    // Names in the format's order: shorter first, then by folded text.
    EXPECT_EQ(top, (Lines{"Sub (0 bytes)", "a.txt (40 bytes)", "empty (0 bytes)", "Hollow (0 bytes)"}));

    // An empty storage has no expander; an empty stream has one and
    // expands into nothing.
    EXPECT_FALSE(control->isRowExpandable(rowOf(control, "Hollow (0 bytes)")));
    int empty = rowOf(control, "empty (0 bytes)");
    EXPECT_TRUE(control->isRowExpandable(empty));
    control->expandRow(empty);
    EXPECT_TRUE(childTexts(control, empty).empty());

    int sub = rowOf(control, "Sub (0 bytes)");
    ASSERT_TRUE(control->isRowExpandable(sub));
    control->expandRow(sub);
    EXPECT_EQ(childTexts(control, sub), (Lines{"noise.bin (5000 bytes)"}));
    int noise = rowOf(control, "noise.bin (5000 bytes)");
    control->expandRow(noise);
    EXPECT_EQ(childTexts(control, noise), xxdLines(m_dir / "t/Sub/noise.bin"));
    EXPECT_FALSE(control->isRowExpandable(noise + 1));

    // The pictures come from the program's shared image list.
    ImageList* images = static_cast<JTreeControl*>(control)->getImageList();
    ASSERT_TRUE(images);
    EXPECT_GT(images->getImageCount(), 50);
    larkwin::testing::grab(queryInterfaceOf<Component>(viewer, IID_Component), "stg-doc-viewer");
}

TEST_F(StgDocViewerTest, StreamsExpandIntoSixteenByteLinesOnce) {
    SmartObject<Object> viewer = open(m_file);
    ITreeControl* control = controlOf(viewer);
    ASSERT_TRUE(control);
    control->expandRow(0);
    int stream = rowOf(control, "a.txt (40 bytes)");
    control->expandRow(stream);
    Lines lines = childTexts(control, stream);
    EXPECT_EQ(lines, xxdLines(m_dir / "t/a.txt"));
    EXPECT_EQ(lines.size(), 3u);
    // Closed and opened again, the item keeps its children and adds none.
    ITree* tree = control->getTree();
    int nodes = tree->getNodeCount();
    control->collapseRow(stream);
    control->expandRow(stream);
    EXPECT_EQ(tree->getNodeCount(), nodes);
    EXPECT_EQ(childTexts(control, stream), lines);
    // Images: stream 3, selected 4; hex line 49, selected 50; root 2.
    ITreeItemProvider* display = control->getItemProvider();
    auto image = [&](int row, int state) { return display->getItemImageIndex(control->getRowNode(row), control->getRowObject(row), state); };
    EXPECT_EQ((std::vector<int>{image(0, 0), image(stream, 0), image(stream, 1), image(stream + 1, 0), image(stream + 1, 1),
                                image(rowOf(control, "Sub (0 bytes)"), 0)}),
              (std::vector<int>{2, 3, 4, 49, 50, 0}));
}

TEST_F(StgDocViewerTest, OtherFilesGoToTheNextViewer) {
    TempDir::write(m_dir / "plain.txt", "just text, no compound file\n");
    SmartObject<StgDocViewer> viewer = makeObject<StgDocViewer>();
    EXPECT_FALSE(viewer->openFile(String((m_dir / "plain.txt").c_str())));
    EXPECT_FALSE(viewer->getDocument());
    EXPECT_FALSE(viewer->openFile(String((m_dir / "missing.ole").c_str())));
    EXPECT_FALSE(viewer->saveFile(String((m_dir / "out.ole").c_str())));
    EXPECT_TRUE(viewer->openFile(String(m_file.c_str())));

    SmartObject<DocViewerRegistryImpl> registry = makeObject<DocViewerRegistryImpl>();
    registerStgDocViewer(registry);
    static ClassDocViewer s_binary(String("BinaryFileViewer"));
    registry->registerExtension(String(), &s_binary);
    SmartObject<Object> component;
    registry->openFile(component, String((m_dir / "plain.txt").c_str()));
    ASSERT_TRUE(component);
    EXPECT_STREQ(component->getClass()->getClassName().c_str(), "BinaryFileViewer");
}

TEST_F(StgDocViewerTest, StreamsWithMissingSectorsSaySoAndStayEmpty) {
    std::string bytes = TempDir::read(m_file);
    // noise.bin claims nearly the whole file, far beyond its chain; a.txt
    // claims 2 GB, which the viewer must not set aside before reading.
    uint32_t noiseSize = static_cast<uint32_t>(bytes.size() - 1);
    patchEntry(bytes, u"noise.bin", 120, noiseSize);
    patchEntry(bytes, u"a.txt", 120, 0x7FFFFFF0u);
    TempDir::write(m_file, bytes);
    SmartObject<Object> viewer = open(m_file);
    ITreeControl* control = controlOf(viewer);
    ASSERT_TRUE(control);
    control->expandRow(0);
    control->expandRow(rowOf(control, "Sub (0 bytes)"));
    for (const std::string& item : {"noise.bin (" + std::to_string(noiseSize) + " bytes)", std::string("a.txt (2147483632 bytes)")}) {
        SCOPED_TRACE(item);
        int row = rowOf(control, item);
        ASSERT_GE(row, 0);
        Script::get().install();
        Script::get().answerMessageBox(1);
        control->expandRow(row);
        std::string log = Script::get().getLog();
        // Left installed: the tests after this one rely on scripted prompts.
        Script::get().clear();
        EXPECT_NE(log.find("Unable to read from stream."), std::string::npos) << log;
        EXPECT_TRUE(childTexts(control, row).empty());
    }
}

// An installer database of msibuild names its table streams in characters
// above U+3800: each shows in its characters, none blank or "?", and each
// opens into as many lines as olefile gives it bytes; the leading control
// character of "\x05SummaryInformation" shows as an escape.
TEST_F(StgDocViewerTest, StreamsOfAnMsiShowTheirNamesAndOpen) {
    std::string msi = m_dir / "t.msi";
    TempDir::write(m_dir / "b.bin", std::string(5000, 'b'));
    ASSERT_TRUE(runProgram({"msibuild", msi, "-s", "Title", "Author", "Intel;1033", "{11111111-2222-3333-4444-555555555555}"},
                           ProgramErrors::discarded).ok());
    ASSERT_TRUE(runProgram({"msibuild", msi, "-q", "CREATE TABLE `Foo` (`Id` CHAR(72) NOT NULL PRIMARY KEY `Id`)"},
                           ProgramErrors::discarded).ok());
    ASSERT_TRUE(runProgram({"msibuild", msi, "-a", "Binary.stream", m_dir / "b.bin"}, ProgramErrors::discarded).ok());
    ProgramResult sizes = runProgram({python(), "-c",
                                      "import sys,olefile\no=olefile.OleFileIO(sys.argv[1])\n"
                                      "for e in o.listdir(streams=True,storages=False): print(o.get_size(e))\n",
                                      msi},
                                     ProgramErrors::merged);
    ASSERT_TRUE(sizes.ok()) << sizes.output;
    Lines expected = splitLines(sizes.output);
    SmartObject<Object> viewer = open(msi);
    ITreeControl* control = controlOf(viewer);
    ASSERT_TRUE(control);
    control->expandRow(0);
    Lines top = childTexts(control, 0);
    ASSERT_EQ(top.size(), expected.size());
    EXPECT_EQ(std::count_if(top.begin(), top.end(), [](const std::string& item) { return item.rfind("\\x05SummaryInformation (", 0) == 0; }), 1);
    Lines shownSizes;
    int wide = 0;
    for (const std::string& item : top) {
        SCOPED_TRACE(item);
        size_t open = item.rfind(" (");
        ASSERT_NE(open, std::string::npos);
        ASSERT_GT(open, 0u);
        EXPECT_EQ(item.find('?'), std::string::npos);
        wide += static_cast<unsigned char>(item[0]) >= 0xE3;
        int size = std::atoi(item.c_str() + open + 2);
        shownSizes.push_back(std::to_string(size));
        int row = rowOf(control, item);
        control->expandRow(row);
        EXPECT_EQ(childTexts(control, row).size(), static_cast<size_t>((size + 15) / 16));
    }
    EXPECT_GE(wide, 3);
    std::sort(shownSizes.begin(), shownSizes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shownSizes, expected);
}

}  // namespace StgDocViewerTestLocal
