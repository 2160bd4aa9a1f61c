/*
 * Checks how a code module traces, shows message boxes and loads strings, and how the registry
 * lists modules and finds their handles. The registry, the library module and the message box hook
 * are shared by the whole process, so a test that replaces the hook or the main module keeps the
 * previous value and puts it back. In the message box tests recordBox takes the place of the real
 * box and leaves the style and caption in two statics, which the test reads after the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "TraceCapture.h"
#include "Library.h"
#include "util/LinkedList.h"

namespace ModuleTestLocal {

TEST(ModuleTest, TraceTurnsLineFeedsIntoCrLf) {
    TraceCapture trace;
    libraryModule().trace("a\nb");
    EXPECT_EQ(trace.text(), "a\r\nb");
}

TEST(ModuleTest, LongTracesGoOutInPieces) {
    TraceCapture trace;
    libraryModule().trace(std::string(1000, 'x').c_str());
    EXPECT_EQ(trace.pieceCount(), 2);
    // Plain text is cut after 510 bytes, so 1000 bytes go out as 510 and 490. The "|" marks the
    // border between pieces.
    EXPECT_EQ(trace.pieces(), std::string(510, 'x') + "|" + std::string(490, 'x'));

    // A CR LF pair never straddles two pieces: the piece may reach 511 bytes.
    trace.clear();
    // After 509 bytes the line feed becomes two, at positions 510 and 511. The first piece
    // therefore grows by one byte, and "z" opens the second.
    libraryModule().trace((std::string(509, 'y') + "\nz").c_str());
    EXPECT_EQ(trace.pieces(), std::string(509, 'y') + "\r\n|z");
}

TEST(ModuleTest, NumbersTraceAsDecimalAndHex) {
    TraceCapture trace;
    libraryModule().trace(-12);
    // The cast selects the unsigned overload, which writes hex without a prefix. The bare literal
    // is an int and would come out in decimal.
    libraryModule().trace(static_cast<uint32_t>(0xBEEF));
    EXPECT_EQ(trace.text(), "-12beef");
}

TEST(ModuleTest, LibraryModuleIsRegistered) {
    EXPECT_EQ(globalModuleRegistry()->findModule(String(kLibraryModuleName)), &libraryModule());
    EXPECT_TRUE(libraryModule().getFilename().equals(String("libLarkobj.so")));
    EXPECT_EQ(globalModuleRegistry()->findModuleByHandle(libraryModule().getId()), &libraryModule());
}

namespace {
uint32_t s_lastStyle;
std::string s_lastCaption;
// Answers IDNO so that a test can tell the hook's answer was passed back to the caller.
int recordBox(const char*, const char* caption, uint32_t style) {
    s_lastStyle = style;
    s_lastCaption = caption;
    return IDNO;
}
}  // namespace

TEST(ModuleTest, MessageBoxStyles) {
    MessageBoxHook previous = setMessageBoxHook(recordBox);
    CodeModule module(String("Tool"));
    EXPECT_EQ(module.messageBox(String("q"), MB_YESNO), IDNO);
    // MB_YESNO is 4, so the module has added 0x20 itself. Style 0, or no style at all, becomes
    // 0x40.
    EXPECT_EQ(s_lastStyle, 0x24u);
    module.messageBox(String("q"), 0);
    EXPECT_EQ(s_lastStyle, 0x40u);
    module.messageBox(String("q"));
    EXPECT_EQ(s_lastStyle, 0x40u);
    EXPECT_EQ(s_lastCaption, "Tool");
    setMessageBoxHook(previous);

    // The default button decides the answer: the first one, unless MB_DEFBUTTON2 selects the
    // second, which is No in a yes/no box and Cancel in an OK/Cancel box.
    EXPECT_EQ(defaultMessageBoxAnswer(MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(defaultMessageBoxAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(defaultMessageBoxAnswer(MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

// Every box of a program is titled with the program's name, also one the
// library shows (a failed save, an exception's message); without a main
// module a box keeps its own module's name.
TEST(ModuleTest, MessageBoxesAreTitledWithTheProgramOnceThereIsOne) {
    MessageBoxHook previousHook = setMessageBoxHook(recordBox);
    CodeModule* previousMain = globalModuleRegistry()->getMainModule();
    CodeModule program(String("mirovex"));
    CodeModule tool(String("Tool"));
    struct Case {
        CodeModule* main;
        const CodeModule* asking;
        const char* caption;
    };
    const Case cases[] = {
        {nullptr, &tool, "Tool"},
        {nullptr, &libraryModule(), kLibraryModuleName},
        {&program, &libraryModule(), "mirovex"},
        {&program, &tool, "mirovex"},
        {&program, &program, "mirovex"},
    };
    for (const Case& c : cases) {
        globalModuleRegistry()->setMainModule(c.main);
        // Cleared before each call, so a box that never reached the hook cannot pass on the
        // caption of the one before.
        s_lastCaption.clear();
        c.asking->messageBox(String("q"));
        EXPECT_EQ(s_lastCaption, c.caption) << c.asking->getName().c_str();
        s_lastCaption.clear();
        c.asking->messageBox(String("q"), MB_YESNO);
        EXPECT_EQ(s_lastCaption, c.caption) << c.asking->getName().c_str();
    }
    // The program module is a local, so it must not remain the main module once this function
    // returns.
    globalModuleRegistry()->setMainModule(previousMain);
    setMessageBoxHook(previousHook);
}

namespace {
// One string block holding ids 16..31: id 17 = "Hi", the rest empty.
class StringResources : public ResourceTable {
public:
    // Strings are looked up by block: id 17 is in block 17 / 16 + 1 = 2, at position 17 % 16 = 1,
    // just after the empty string of id 16.
    const ResourceEntry* find(int type, int id) override {
        static const uint8_t block[] = {0, 0, 2, 0, 'H', 0, 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Static, because the caller gets a pointer to it that must outlive the call.
        static const ResourceEntry entry = {RT_STRING, 2, block, sizeof block};
        return (type == RT_STRING && id == 2) ? &entry : nullptr;
    }
};
}  // namespace

TEST(ModuleTest, StringResources) {
    StringResources table;
    CodeModule module(String("Res"));
    module.setResources(&table);
    EXPECT_STREQ(module.loadString(17).c_str(), "Hi");
    EXPECT_STREQ(module.loadString(16).c_str(), "");
    // Id 99 belongs to block 7, which the table lacks. A missing block and an empty string give
    // the same result.
    EXPECT_STREQ(module.loadString(99).c_str(), "");
    // The id comes first here, while find takes the type first.
    EXPECT_TRUE(module.hasResource(2, RT_STRING));
}

TEST(ModuleTest, GetModulesListsRegisteredModulesThenOtherImages) {
    LinkedList modules;
    globalModuleRegistry()->getModules(&modules);
    ASSERT_GT(modules.size(), 1);
    bool sawLibrary = false, sawLibc = false;
    for (__Position* p = modules.getFirstEntry(); p;) {
        // getNext also moves p on, which is why the loop header has no step.
        CodeModule* module = static_cast<CodeModule*>(modules.getNext(p));
        sawLibrary |= module == &libraryModule();
        sawLibc |= module->getName().startsWith(String("libc.so"));
    }
    EXPECT_TRUE(sawLibrary);
    EXPECT_TRUE(sawLibc);
}

// The kernel's map of this process names, for every image, the address where
// its file's first byte is mapped: that is the image's handle.
TEST(ModuleTest, OtherImagesHaveTheirLoadAddressAsHandle) {
    LinkedList modules;
    globalModuleRegistry()->getModules(&modules);
    std::ifstream maps("/proc/self/maps");
    std::string line, libcStart;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        // Offset zero marks the mapping of the file's first byte. An image has several mappings,
        // and the first match is kept.
        if (offset == "00000000" && path.find("/libc.so") != std::string::npos && libcStart.empty())
            libcStart = range.substr(0, range.find('-'));
    }
    ASSERT_FALSE(libcStart.empty());
    bool sawLibc = false;
    for (__Position* p = modules.getFirstEntry(); p;) {
        CodeModule* module = static_cast<CodeModule*>(modules.getNext(p));
        if (!module->getName().startsWith(String("libc.so"))) continue;
        sawLibc = true;
        ASSERT_NE(module->getId(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(module->getId()), std::stoull(libcStart, nullptr, 16));
        // An ELF image begins with these four bytes. The literal is split because "\x7fE" would
        // take the E as another hex digit.
        EXPECT_EQ(std::memcmp(module->getId(), "\x7f" "ELF", 4), 0);
    }
    EXPECT_TRUE(sawLibc);
}

}  // namespace ModuleTestLocal
