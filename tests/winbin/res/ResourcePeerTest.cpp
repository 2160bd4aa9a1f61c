// Resource files that windres and llvm-rc compile here, icons and cursors
// that icotool makes, and a MinGW DLL linked with the same resources: our
// trees list the resources that wrestool, llvm-readobj and pefile list
// (type, name, language and size), and show what the script declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "props/ObjectProperties.h"
#include "winbin/dialogs/ResourceNameTables.h"
#include "winbin/pe/ParserPE.h"
#include "winbin/pe/PETreeNodes.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceTables.h"

namespace ResourcePeerTestLocal {

namespace {

// Compiles one resource script with two compilers, links each result into a DLL and checks the
// parsers' trees against what independent tools report about the same files. The files are made
// once for the suite in a shared temporary folder. The tests then parse them into trees, and both
// the trees and the tools' output are reduced to sorted lists of Listed records that can be
// compared directly. Other tests compare labels and decoded contents with the values written in
// the script. The parsed trees are walked through plain pointers, so a test has to hold the root
// while it uses the nodes.
const std::string kWindres = "/usr/bin/i686-w64-mingw32-windres";
const std::string kGcc = "/usr/bin/i686-w64-mingw32-gcc";
const std::string kLlvmRc = "/usr/bin/llvm-rc-14";
const std::string kReadobj = "/usr/bin/llvm-readobj-14";
const std::string kIcotool = "/usr/bin/icotool";
const std::string kWrestool = "/usr/bin/wrestool";
const std::string kConvert = "/usr/bin/convert";
const std::string kPython = "/usr/bin/python3";

// Every kind of resource the reader knows; no preprocessor is run, so ids
// are numbers and names are names.
const char* const kScript = R"(1 ICON "two.ico"
2 CURSOR "one.cur"
3 BITMAP "small.bmp"
100 MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Open", 101
    MENUITEM SEPARATOR
  END
  POPUP "&Help"
  BEGIN
    MENUITEM "&About", 102
  END
END
300 DIALOG 10, 20, 200, 100
STYLE 0x80C800C8
CAPTION "Standard dialog"
FONT 8, "MS Shell Dlg"
BEGIN
  DEFPUSHBUTTON "OK", 1, 10, 70, 50, 14
  EDITTEXT 1001, 10, 10, 100, 12, 0x0080
  LTEXT "Name:", 1002, 10, 30, 40, 8
END
301 DIALOGEX 0, 0, 180, 90
STYLE 0x80C80000
CAPTION "Extended"
BEGIN
  PUSHBUTTON "Cancel", 2, 10, 60, 50, 14
  CONTROL "Check", 70000, "Button", 0x00010003, 10, 10, 60, 10
END
STRINGTABLE
BEGIN
  101 "Open"
  102 "Close"
  17 "Tab\there"
END
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 1,2,3,4
FILEFLAGSMASK 0x3f
FILEFLAGS 0x3
FILEOS 0x40004
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "FileDescription", "Test"
    END
  END
END
1 MESSAGETABLE "msg.bin"
HELLO MYDATA { "abc" }
NAMED RCDATA { "xyz" }
)";

// One block for the messages 0x10 and 0x11, UTF-16, each ending in CR LF.
const unsigned char kMessages[] = {1, 0, 0, 0, 0x10, 0, 0, 0, 0x11, 0, 0, 0, 0x10, 0, 0, 0,
                                   12, 0, 1, 0, 'O', 0, 'n', 0, '\r', 0, '\n', 0,
                                   12, 0, 1, 0, 'T', 0, 'w', 0, '\r', 0, '\n', 0};

// What a peer or our tree says of one resource.
struct Listed {
    // The type is normalised by typeText. The name is a decimal id or the resource's own name.
    std::string type, name;
    int language = 0;
    uint32_t size = 0;
    // Ordering by all four fields gives equal sets the same sequence, whatever order their sources
    // list them in.
    bool operator<(const Listed& o) const {
        return std::tie(type, name, language, size) < std::tie(o.type, o.name, o.language, o.size);
    }
    bool operator==(const Listed& o) const {
        return type == o.type && name == o.name && language == o.language && size == o.size;
    }
};

// Lets a failed list comparison print readable entries such as "Menu/100/1033/84".
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << l.type << "/" << l.name << "/" << l.language << "/" << l.size;
}

// The peers name standard types by number; our trees by description.
std::string typeText(const std::string& type) {
    // The test for an empty text is needed because all_of is true for an empty range, and stoi
    // would then throw.
    bool number = !type.empty() && std::all_of(type.begin(), type.end(), ::isdigit);
    // "5" becomes "Dialog box", while a type such as "MYDATA" stays as it is.
    return number ? getResourceTypeName(std::stoi(type)).c_str() : type;
}

// The folder lives as long as the suite, the parsed bytes as long as one test. Each test gets its
// own fixture object but reads the same generated files.
class ResourcePeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerResourceTestClasses();
        registerPEParser(nullptr);
        s_dir = new TempDir();
        // Without these tools there is nothing to compile. The files stay missing, and requireFile
        // reports that in the tests that need them.
        if (!programExists(kWindres) || !programExists(kIcotool) || !programExists(kConvert)) return;
        const TempDir& d = *s_dir;
        // The explicit size matters: the second byte is already zero, and a string built from the
        // bare pointer would end there.
        TempDir::write(d / "msg.bin", std::string(reinterpret_cast<const char*>(kMessages), sizeof kMessages));
        TempDir::write(d / "full.rc", kScript);
        runProgramOutput({kConvert, "-size", "16x16", "xc:red", d / "r16.png"});
        runProgramOutput({kConvert, "-size", "32x32", "xc:blue", d / "b32.png"});
        // The BMP3 prefix makes ImageMagick write the Windows 3 form of the bitmap.
        runProgramOutput({kConvert, "-size", "16x32", "xc:green", "-type", "palette", "BMP3:" + d / "small.bmp"});
        // The pictures and the message file have to exist before the script is compiled, since it
        // refers to them by name.
        runProgramOutput({kIcotool, "-c", "-o", d / "two.ico", d / "r16.png", d / "b32.png"});
        // The hot spot has two different values, so swapped coordinates would show up in the
        // tests.
        runProgramOutput({kIcotool, "-c", "--cursor", "--hotspot-x=3", "--hotspot-y=5", "-o", d / "one.cur", d / "r16.png"});
        // Relative names in the script are found from its folder.
        std::string cwd = d.path();
        // With cat as the preprocessor the script reaches windres unchanged.
        runInFolder(cwd, {kWindres, "--preprocessor=cat", "-O", "res", "full.rc", "full.res"});
        // The same script is compiled again as an object file, the form the linker accepts.
        runInFolder(cwd, {kWindres, "--preprocessor=cat", "-O", "coff", "full.rc", "full.o"});
        if (programExists(kLlvmRc)) {
            runInFolder(cwd, {kLlvmRc, "-no-preprocess", "-fo", "full-llvm.res", "full.rc"});
            // llvm-rc's file is turned into an object by windres, so the second DLL holds the
            // resources as llvm-rc wrote them.
            runInFolder(cwd, {kWindres, "-i", "full-llvm.res", "-O", "coff", "-o", "full-llvm.o"});
        }
        if (programExists(kGcc)) {
            // The DLL is linked without the standard libraries, so it has to bring its own entry
            // point.
            TempDir::write(d / "dll.c", "int __stdcall DllMainCRTStartup(void* a, unsigned b, void* c) { return 1; }\n");
            for (const char* image : {"res", "res-llvm"}) {
                std::string object = std::string(image) == "res" ? "full.o" : "full-llvm.o";
                // The entry name carries the 32-bit stdcall decoration: a leading underscore and
                // the size of the arguments, three times 4 = 12 bytes.
                runProgramOutput({kGcc, "-shared", "-nostdlib", "-o", d / (std::string(image) + ".dll"), d / "dll.c",
                                  d / object, "-Wl,-e,_DllMainCRTStartup@12"});
            }
        }
    }
    static void TearDownTestSuite() {
        delete s_dir;
        // Clearing the pointer keeps a later setup or test from using the deleted folder.
        s_dir = nullptr;
    }

    // The working folder belongs to the whole process, so it is restored after the tool has run.
    // If it cannot be read or changed, the tool is not started and its output file will be
    // missing.
    static void runInFolder(const std::string& folder, std::vector<std::string> arguments) {
        char previous[4096];
        if (!getcwd(previous, sizeof previous)) return;
        if (chdir(folder.c_str()) != 0) return;
        runProgramOutput(arguments);
        if (chdir(previous) != 0) return;
    }

    // Reads the whole file. The callers take an empty result to mean that the file was not made.
    static std::string file(const std::string& name) { return TempDir::read(*s_dir / name); }

    // FAIL returns from this function only, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    void requireFile(const std::string& name) {
        if (file(name).empty()) FAIL() << name << " could not be made: a tool that scripts/setup.sh installs is missing";
    }

    // Picks the parser by kind: 'i' for icon files, 'c' for cursor files and anything else for
    // .res files. The result is null when the file is not of that kind.
    SmartObject<ObjectByteArray> parseFile(const std::string& name, char kind) {
        // The bytes are held by the fixture and not by the local parser, so they outlast this
        // call. The next parse replaces them.
        m_bytes = byteArrayOf(file(name));
        ParseRES parser;
        parser.setByteArray(m_bytes.get());
        if (kind == 'i') return parser.parseIconFile(String(name.c_str()));
        if (kind == 'c') return parser.parseCursorFile(String(name.c_str()));
        return parser.parseResFile(String(name.c_str()));
    }

    // The resource tree of the DLL, through the "parse" action's walker.
    SmartObject<Object> parseDll() {
        m_bytes = byteArrayOf(file("res.dll"));
        return PEParseAction::parse(26, String("res.dll"), m_bytes.get());
    }

    SmartInterface<IByteArray, &IID_IByteArray> m_bytes;
    // Static because it is filled before the first fixture object exists.
    static TempDir* s_dir;
};

TempDir* ResourcePeerTest::s_dir = nullptr;

// A list node's label without its " (count)".
std::string labelOf(Object* node) {
    // Searching from the end strips only a closing count: "14 - 1 (2)" becomes "14 - 1". A text
    // without " (" is returned whole, and back() is not reached for an empty one.
    std::string text = textOf(node);
    size_t open = text.rfind(" (");
    return open != std::string::npos && text.back() == ')' ? text.substr(0, open) : text;
}

// The entries of a .res tree: label "type - name", then the header fields.
std::vector<Listed> listResTree(Object* root) {
    std::vector<Listed> out;
    for (Object* entry : childrenOf(root)) {
        std::string label = labelOf(entry);
        // Splits at the first dash group: "5 - 300" gives type "5" and name "300".
        std::string type = label.substr(0, label.find(" - "));
        std::string name = label.substr(label.find(" - ") + 3);
        std::vector<std::string> fields = childTexts(entry);
        // Base 0 lets stoul accept hex with its 0x prefix as well as decimal.
        Listed l{typeText(type), name, static_cast<int>(std::stoul(valueOf(fields, "LanguageId"), nullptr, 0)),
                 static_cast<uint32_t>(std::stoul(valueOf(fields, "DataSize"), nullptr, 0))};
        if (l.size != 0) out.push_back(l);  // not the leading empty entry
    }
    // A .res file keeps the compiler's order while an image's directory is sorted, so both sides
    // are sorted before comparison.
    std::sort(out.begin(), out.end());
    return out;
}

// The "Resources" node of an image tree.
Object* findResources(Object* node, int depth = 0) {
    // The search goes depth first, and the depth limit keeps it near the top of the image tree.
    if (!node || depth > 3) return nullptr;
    for (Object* child : childrenOf(node)) {
        // The label is matched by its start, because a count may follow it, and the class check
        // rules out other nodes with a similar label.
        if (textOf(child).rfind("Resources", 0) == 0 && ObjectVectorPE::s_class.isKindOf(child)) return child;
        if (Object* found = findResources(child, depth + 1)) return found;
    }
    return nullptr;
}

// Type, name and language levels of an image's resource directory.
std::vector<Listed> listDirectory(Object* resources) {
    // Goes down type, name and language. On the first two levels, property nodes describe the
    // directory itself and are skipped.
    std::vector<Listed> out;
    for (Object* type : childrenOf(resources)) {
        if (ObjectProperties::s_class.isKindOf(type)) continue;
        for (Object* name : childrenOf(type)) {
            if (ObjectProperties::s_class.isKindOf(name)) continue;
            uint32_t size = 0;
            for (Object* leaf : childrenOf(name)) {
                // On the leaf level the property node carries the size and comes before the
                // resource object, so the size is remembered until that object is met.
                if (ObjectProperties::s_class.isKindOf(leaf)) {
                    size = static_cast<uint32_t>(std::stoul(
                        valueOf(textsOf(static_cast<ObjectProperties*>(leaf)->getProperties()), "Size"), nullptr, 0));
                } else if (ResourceObject::s_class.isKindOf(leaf)) {
                    out.push_back({textOf(type), textOf(name), static_cast<ResourceObject*>(leaf)->m_wLanguage, size});
                    // Stops at the first resource object, so a name gives at most one record.
                    break;
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the indented listing line by line. Type, name and language are remembered until the
// DataSize line completes a record.
std::vector<Listed> listReadobj(const std::string& text) {
    std::vector<Listed> out;
    std::istringstream in(text);
    std::string line, type, name;
    int language = 0;
    // Returns the text between two marks. If the closing mark is missing, the rest of the line is
    // taken.
    auto between = [](const std::string& s, const std::string& a, const std::string& b) {
        size_t from = s.find(a) + a.size();
        return s.substr(from, s.find(b, from) - from);
    };
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        line = line.substr(at);
        // Numbered types and names carry their number as "(ID 5)", which is preferred over the
        // tool's own word for it. Named ones end at " [".
        if (line.rfind("Type: ", 0) == 0)
            type = line.find("(ID ") != std::string::npos ? between(line, "(ID ", ")") : between(line, "Type: ", " [");
        else if (line.rfind("Name: ", 0) == 0)
            name = line.find("(ID ") != std::string::npos ? between(line, "(ID ", ")") : between(line, "Name: ", " [");
        else if (line.rfind("Language: ", 0) == 0)
            language = std::stoi(between(line, "(ID ", ")"));
        else if (line.rfind("DataSize: ", 0) == 0)
            out.push_back({typeText(type), name, language, static_cast<uint32_t>(std::stoul(line.substr(10)))});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// wrestool names types and names it knows by number and the rest quoted;
// named resources are compared through llvm-readobj, the rest here.
std::vector<Listed> listWrestool(const std::string& text) {
    std::vector<Listed> out;
    std::istringstream in(text);
    std::string line;
    // A value ends at a space or a closing bracket, and a missing key gives an empty text.
    auto field = [](const std::string& s, const std::string& key) {
        size_t from = s.find(key);
        if (from == std::string::npos) return std::string();
        from += key.size();
        size_t end = s.find_first_of(" ]", from);
        std::string v = s.substr(from, end - from);
        // Names in quotes lose both of them: 'NAMED' becomes NAMED.
        if (!v.empty() && v.front() == '\'') v = v.substr(1, v.size() - 2);
        return v;
    };
    while (std::getline(in, line)) {
        // The leading dashes are part of the key, so a "type=" later in the line is not taken for
        // the option.
        std::string type = field(line, "--type="), name = field(line, "--name=");
        // Drops lines without a type as well as types given by name, which matches what
        // numericTypesOnly removes on our side.
        if (type.empty() || !std::all_of(type.begin(), type.end(), ::isdigit)) continue;
        out.push_back({typeText(type), name, std::stoi(field(line, "--language=")),
                       static_cast<uint32_t>(std::stoul(field(line, "size=")))});
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Listed> numericTypesOnly(std::vector<Listed> all) {
    // MYDATA is the one type that the windres image holds by name. Removing it keeps the remaining
    // order, so the list stays sorted.
    all.erase(std::remove_if(all.begin(), all.end(), [](const Listed& l) { return l.type == "MYDATA"; }), all.end());
    return all;
}

}  // namespace

// Each compiler's file lists what the image linked from it lists, by
// llvm-readobj (llvm-rc numbers the cursor image on from the icons' and
// keeps MESSAGETABLE as a type name).
TEST_F(ResourcePeerTest, ResFilesListWhatTheLinkedImageHolds) {
    if (!programExists(kReadobj)) FAIL() << "llvm-readobj is not installed (scripts/setup.sh installs it)";
    for (const auto& [res, dll] : {std::pair{"full.res", "res.dll"}, {"full-llvm.res", "res-llvm.dll"}}) {
        // A compiler whose files were not made is left out, and the other one is still compared.
        if (file(res).empty() || file(dll).empty()) continue;
        std::vector<Listed> expected = listReadobj(runProgramOutput({kReadobj, "--coff-resources", *s_dir / dll}));
        // Two icon images and their group, a cursor image and its group, a bitmap, a menu, two
        // dialogs, two string blocks, the version, the messages, MYDATA and RCDATA make 15. The
        // fixed count keeps two empty lists from passing as equal.
        EXPECT_EQ(expected.size(), 15u) << dll;
        SmartObject<ObjectByteArray> root = parseFile(res, 'r');
        ASSERT_TRUE(root) << res;
        EXPECT_EQ(listResTree(root.get()), expected) << res;
    }
}

// The image's resource directory agrees with llvm-readobj, wrestool and pefile.
TEST_F(ResourcePeerTest, ImageDirectoryAgreesWithThePeers) {
    ASSERT_NO_FATAL_FAILURE(requireFile("res.dll"));
    SmartObject<Object> tree = parseDll();
    // This pointer leads into the tree, which has to stay held for the rest of the test.
    Object* resources = findResources(tree.get());
    ASSERT_TRUE(resources);
    std::vector<Listed> ours = listDirectory(resources);
    if (programExists(kReadobj)) {
        EXPECT_EQ(ours, listReadobj(runProgramOutput({kReadobj, "--coff-resources", *s_dir / "res.dll"})));
    }
    if (programExists(kWrestool)) {
        // Both sides leave out named types here. The llvm-readobj comparison above includes them.
        EXPECT_EQ(numericTypesOnly(ours), listWrestool(runProgramOutput({kWrestool, "-l", *s_dir / "res.dll"})));
    }
    int status = -1;
    // Prints type, name, language id and size per line, in the order the loop below reads them.
    // The reading splits at white space, so the names must not contain any.
    std::string script =
        "import pefile,sys\n"
        "pe=pefile.PE(sys.argv[1])\n"
        "for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:\n"
        " tn=str(t.name) if t.name else str(t.id)\n"
        " for n in t.directory.entries:\n"
        "  nn=str(n.name) if n.name else str(n.id)\n"
        "  for l in n.directory.entries:\n"
        "   print(tn,nn,l.id,l.data.struct.Size)\n";
    std::string listed = runProgramOutput({kPython, "-c", script, *s_dir / "res.dll"}, &status);
    // A failed import of pefile shows up only as a non-zero exit status.
    if (status != 0) FAIL() << "pefile is not installed (scripts/setup.sh installs it)";
    std::vector<Listed> fromPefile;
    std::istringstream in(listed);
    std::string type, name;
    int language;
    uint32_t size;
    while (in >> type >> name >> language >> size) fromPefile.push_back({typeText(type), name, language, size});
    std::sort(fromPefile.begin(), fromPefile.end());
    EXPECT_EQ(ours, fromPefile);
}

// Labels and decoded contents of the windres file, entry by entry.
TEST_F(ResourcePeerTest, ResFileShowsTheScriptsResources) {
    ASSERT_NO_FATAL_FAILURE(requireFile("full.res"));
    SmartObject<ObjectByteArray> root = parseFile("full.res", 'r');
    ASSERT_TRUE(root);
    std::map<std::string, Object*> entries;
    // The map is keyed by label without the count, so the tests can ask for "5 - 300" whether or
    // not the entry shows one.
    for (Object* entry : childrenOf(root.get())) entries[labelOf(entry)] = entry;
    // A .res file opens with an empty entry of type 0 and name 0, which the tree shows and
    // listResTree leaves out.
    ASSERT_TRUE(entries.count("0 - 0"));
    ASSERT_TRUE(entries.count("5 - 300"));
    ASSERT_TRUE(entries.count("MYDATA - HELLO"));
    ASSERT_TRUE(entries.count("10 - NAMED"));

    auto* dialog = firstChildOf<DialogResource>(entries["5 - 300"]);
    ASSERT_TRUE(dialog);
    std::string english = getLanguageName(0x409).c_str();
    EXPECT_EQ(textOf(dialog), "Standard dialog - " + english);
    SmartObject<VectorObject> controls = dialog->getChildren();
    // Control labels are the ids from the script, in script order.
    EXPECT_EQ(textsOf(controls), (std::vector<std::string>{"1", "1001", "1002"}));
    auto* extended = firstChildOf<DialogResource>(entries["5 - 301"]);
    ASSERT_TRUE(extended);
    SmartObject<VectorObject> extendedControls = extended->getChildren();
    // 70000 does not fit in 16 bits and would read as 4464 if cut. Extended templates store 32-bit
    // ids.
    EXPECT_EQ(textsOf(extendedControls), (std::vector<std::string>{"2", "70000"}));

    // The named entry's language is read from its variable header.
    auto* named = firstChildOf<ResourceObject>(entries["MYDATA - HELLO"]);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->m_wLanguage, 0x409);
    EXPECT_EQ(named->getSize(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(named->getData()), 3), "abc");

    // String block 2 numbers its strings from 16; block 7 holds 101 and 102.
    auto* block2 = firstChildOf<StringTableResource>(entries["6 - 2"]);
    auto* block7 = firstChildOf<StringTableResource>(entries["6 - 7"]);
    ASSERT_TRUE(block2 && block7);
    SmartObject<VectorObject> strings2 = block2->getChildren(), strings7 = block7->getChildren();
    // String 17 is slot 1 of block 2: (2 - 1) * 16 + 1. Its tab is shown as an escape.
    EXPECT_EQ(textsOf(strings2), (std::vector<std::string>{"17 = Tab\\there"}));
    // Block 7 starts at 96, so 101 and 102 are its slots 5 and 6.
    EXPECT_EQ(textsOf(strings7), (std::vector<std::string>{"101 = Open", "102 = Close"}));

    auto* messages = firstChildOf<MessageTableResource>(entries["11 - 1"]);
    ASSERT_TRUE(messages);
    SmartObject<VectorObject> blocks = messages->getChildren();
    // The offset is the 4-byte block count plus one 12-byte block record, 16 in all.
    ASSERT_EQ(textsOf(blocks), (std::vector<std::string>{"Offset = 0x10 (2)"}));
    // The ids are in hex without a prefix, so "10" is message 0x10.
    EXPECT_EQ(childTexts(static_cast<Object*>(blocks->get(0))),
              (std::vector<std::string>{"10 = On\\r\\n", "11 = Tw\\r\\n"}));

    // Icons and cursors: the image resources carry their bitmaps (icotool
    // keeps the pictures' depth, so the bit counts are not compared here).
    auto startsWith = [](const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; };
    // This is the 32-pixel picture. An icon's bitmap header counts the mask below the colours as
    // well, so its height is 64.
    EXPECT_TRUE(startsWith(textOf(firstChildOf<BitmapResource>(entries["3 - 2"])), "Bitmap 32, 64, 1, "));
    EXPECT_TRUE(startsWith(textOf(firstChildOf<IconResource>(entries["14 - 1"])), "Icon 16, 16, "));
    // The cursor's group entry gives the doubled height too: 32 for a picture of 16 by 16.
    EXPECT_TRUE(startsWith(textOf(firstChildOf<CursorResource>(entries["12 - 2"])), "Cursor 16, 32, "));
    // A cursor image begins with its hot spot, two words ahead of the bitmap header.
    auto* hotSpot = firstChildOf<ResourceObjectEx>(entries["1 - 1"]);
    ASSERT_TRUE(hotSpot);
    SmartObject<VectorObject> hotSpotProperties = hotSpot->getProperties();
    ASSERT_TRUE(hotSpotProperties && hotSpotProperties->size() == 3);
    // Properties 0 and 1 are the address and the size; the decoded record comes third.
    auto* record = static_cast<ObjectProperties*>(static_cast<Object*>(hotSpotProperties->get(2)));
    EXPECT_EQ(valueOf(textsOf(record->getProperties()), "xHotSpot"), "0x3");
    EXPECT_EQ(valueOf(textsOf(record->getProperties()), "yHotSpot"), "0x5");
}

// The root block of the version information: its key is UTF-16, and the
// fixed part holds the script's FILEVERSION, FILEFLAGS and FILEOS.
TEST_F(ResourcePeerTest, VersionRootBlockShowsItsKeyAndFixedPart) {
    ASSERT_NO_FATAL_FAILURE(requireFile("full.res"));
    SmartObject<ObjectByteArray> root = parseFile("full.res", 'r');
    ASSERT_TRUE(root);
    Object* entry = nullptr;
    for (Object* e : childrenOf(root.get()))
        if (labelOf(e) == "16 - 1") entry = e;
    ASSERT_TRUE(entry);
    auto* version = firstChildOf<ResourceObjectEx>(entry);
    ASSERT_TRUE(version);
    SmartObject<VectorObject> properties = version->getProperties();
    ASSERT_TRUE(properties && properties->size() == 3);
    auto* record = static_cast<ObjectProperties*>(static_cast<Object*>(properties->get(2)));
    std::vector<std::string> fields = textsOf(record->getProperties());
    EXPECT_EQ(valueOf(fields, "szKey"), "VS_VERSION_INFO");
    // The 6-byte header and the 16 units of the key end at 38, so one zero word pads the fixed
    // part to offset 40.
    EXPECT_EQ(valueOf(fields, "Padding1"), "0x0");
    SmartObject<VectorObject> recordFields = record->getProperties();
    ObjectProperties* fixed = nullptr;
    // The fixed part is found by its label, whose 13 counts its fields: 13 times 4 bytes is the
    // record's 52.
    for (int i = 0; recordFields && i < recordFields->size(); ++i)
        if (textOf(static_cast<Object*>(recordFields->get(i))) == "file_info (13)")
            fixed = static_cast<ObjectProperties*>(static_cast<Object*>(recordFields->get(i)));
    ASSERT_TRUE(fixed);
    std::vector<std::string> fixedFields = childTexts(fixed);
    EXPECT_EQ(valueOf(fixedFields, "dwSignature"), "0xfeef04bd");
    // The first two version numbers share one value: 1 in the high half and 2 in the low half make
    // 0x10002. The next line does the same with 3 and 4.
    EXPECT_EQ(valueOf(fixedFields, "dwFileVersionMS"), "0x10002");
    EXPECT_EQ(valueOf(fixedFields, "dwFileVersionLS"), "0x30004");
}

// The menu walk: two pop-ups holding two and one items; a separator.
TEST_F(ResourcePeerTest, MenuWalksIntoPopupsAndItems) {
    ASSERT_NO_FATAL_FAILURE(requireFile("full.res"));
    SmartObject<ObjectByteArray> root = parseFile("full.res", 'r');
    ASSERT_TRUE(root);
    Object* entry = nullptr;
    for (Object* e : childrenOf(root.get()))
        if (labelOf(e) == "4 - 100") entry = e;
    ASSERT_TRUE(entry);
    auto* menu = firstChildOf<MenuResource>(entry);
    ASSERT_TRUE(menu);
    // The menu itself has no text, so it is labelled with its language.
    EXPECT_EQ(textOf(menu), getLanguageName(0x409).c_str());
    // A menu returns no property list at all, which is why it is tested for null and not for an
    // empty list.
    EXPECT_FALSE(menu->getProperties());
    std::vector<Object*> popups = childrenOf(menu);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(textOf(popups[0]), "&File");
    EXPECT_EQ(childTexts(popups[0]), (std::vector<std::string>{"&Open", std::string(20, '-')}));
    EXPECT_EQ(childTexts(popups[1]), (std::vector<std::string>{"&About"}));
    // The separator is the second item under "&File", and its label of dashes comes from its zero
    // id and empty text.
    auto* separator = static_cast<MenuItemResource*>(childrenOf(popups[0])[1]);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(static_cast<MenuItemResource*>(childrenOf(popups[0])[0])->getId(), 101);
}

// icotool's own listing of the icon and cursor files it made.
TEST_F(ResourcePeerTest, IconAndCursorFilesAgreeWithIcotool) {
    ASSERT_NO_FATAL_FAILURE(requireFile("two.ico"));
    SmartObject<ObjectByteArray> icon = parseFile("two.ico", 'i');
    ASSERT_TRUE(icon);
    std::vector<std::string> texts = childTexts(icon.get());
    ASSERT_EQ(texts.size(), 5u);  // header, then per image its entry and its bitmap
    std::string listed = runProgramOutput({kIcotool, "-l", *s_dir / "two.ico"});
    std::vector<Object*> children = childrenOf(icon.get());
    for (int image = 0; image < 2; ++image) {
        // The children alternate after the header, so the bitmaps are at 2 and 4.
        auto* bitmap = static_cast<BitmapResource*>(children[2 + 2 * image]);
        ASSERT_TRUE(BitmapResource::s_class.isKindOf(bitmap));
        int32_t width = 0;
        // The width lies at offset 4 of the bitmap header. memcpy avoids a misaligned read, as the
        // bytes may start at any address.
        std::memcpy(&width, bitmap->getData() + 4, 4);
        EXPECT_NE(listed.find("--width=" + std::to_string(width)), std::string::npos) << listed;
    }
    // An icon file names a different type in its header, so the cursor parser has to refuse it.
    // The call also replaces m_bytes, so the bitmaps above are read before it.
    SmartObject<ObjectByteArray> asCursor = parseFile("two.ico", 'c');
    EXPECT_FALSE(asCursor);

    ASSERT_NO_FATAL_FAILURE(requireFile("one.cur"));
    SmartObject<ObjectByteArray> cursor = parseFile("one.cur", 'c');
    ASSERT_TRUE(cursor);
    std::string cursorListing = runProgramOutput({kIcotool, "-l", *s_dir / "one.cur"});
    EXPECT_NE(cursorListing.find("--hotspot-x=3"), std::string::npos);
    // Child 0 is the file header and child 1 the directory entry of the one picture.
    std::vector<std::string> entry = textsOf(static_cast<ObjectProperties*>(childrenOf(cursor.get())[1])->getProperties());
    // Cursor files keep the hot spot in the two words that icon files use for planes and bit
    // count.
    EXPECT_EQ(valueOf(entry, "xHotSpot"), "0x3");
    EXPECT_EQ(valueOf(entry, "yHotSpot"), "0x5");
}

// The image's type nodes: a type given by name shows its name, numeric
// types their description.
TEST_F(ResourcePeerTest, ImageTypeNodesShowNamesAndDescriptions) {
    ASSERT_NO_FATAL_FAILURE(requireFile("res.dll"));
    SmartObject<Object> tree = parseDll();
    Object* resources = findResources(tree.get());
    ASSERT_TRUE(resources);
    std::vector<std::string> types = childTexts(resources);
    // Looks for single labels and not for the whole list, so other types in the image do not
    // matter here.
    for (const char* expected : {"MYDATA", "Dialog box", "Version", "String-table", "Menu", "Message-table",
                                 "Hardware-independent icon", "Application-defined resource (raw data)"})
        EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end()) << expected;
}

}  // namespace ResourcePeerTestLocal
