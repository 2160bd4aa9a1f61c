/*
 * Checks the tree nodes that show a PE file's section table and its base relocation blocks, first
 * on bytes built in memory and then on a DLL made by clang-cl and lld-link, with llvm-readobj as
 * the judge. The helpers write little-endian blocks; a node is given such bytes and a model, and
 * then its text and its children are read. The model decides what a relocation's target is shown
 * as, so it has to be filled before the children are asked for. A global test environment
 * registers the tree classes before any test runs.
 */
#include "ModelTestSupport.h"

#include <stdlib.h>

#include <sstream>

#include "lang/Number.h"
#include "winbin/pe/PETreeNodes.h"
#include "x86/capstone/CodeSections.h"
#include "x86/capstone/ToolRun.h"
#include "x86/model/PEImageModel.h"

namespace PETreeNodesTestLocal {

namespace {

class PETreeEnvironment : public testing::Environment {
public:
    void SetUp() override { registerPETreeClasses(); }
};

// GoogleTest takes ownership of the environment and runs its SetUp before the first test. The
// constant exists for its initializer, which makes the call while static objects are set up.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new PETreeEnvironment);

// The two bytes have to be there already: nothing grows and the index is not checked.
void putWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putDword(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A block at the page with its entries, SizeOfBlock as given (0: computed).
std::vector<uint8_t> makeBlock(uint32_t page, std::initializer_list<uint16_t> entries, uint32_t size = 0) {
    std::vector<uint8_t> block(8 + 2 * entries.size());
    putDword(block, 0, page);
    // A size other than 0 is written even when it contradicts the block, which is how the blocks
    // with a false SizeOfBlock are made.
    putDword(block, 4, size ? size : static_cast<uint32_t>(block.size()));
    size_t at = 8;
    // (at += 2) - 2 moves on and yields the old place, so the entries go to 8, 10, 12 and so on.
    for (uint16_t entry : entries) putWord(block, (at += 2) - 2, entry);
    return block;
}

std::vector<std::string> childTexts(ObjectCollection* node) {
    std::vector<std::string> texts;
    SmartObject<VectorObject> children = node->getChildren();
    for (int i = 0; i < children->size(); ++i) texts.push_back(str(static_cast<Object*>(children->get(i))->toString()));
    return texts;
}

// Children that are not relocation entries, such as the group of relocation objects, fail the cast
// and are left out. The pointers are borrowed from children, which the caller has to keep.
std::vector<ObjectPERelocationEntry*> entriesOf(VectorObject* children) {
    std::vector<ObjectPERelocationEntry*> entries;
    for (int i = 0; i < children->size(); ++i)
        if (auto* entry = dynamic_cast<ObjectPERelocationEntry*>(static_cast<Object*>(children->get(i))))
            entries.push_back(entry);
    return entries;
}

TEST(SectionTableTest, NumberedEntriesAndNames) {
    std::vector<uint8_t> headers(2 * 40 + 10, 0);
    std::memcpy(&headers[0], ".text", 5);
    std::memcpy(&headers[40], "ABCDEFGH", 8);
    putDword(headers, 40 + 12, 0x2000);
    SectionTable table;
    table.init(headers.data(), 0, headers.size());
    SmartObject<ObjectVectorPE> list = table.buildSections(3);  // the third header is cut short
    EXPECT_EQ(str(list->toString()).substr(0, 8), "Sections");
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(str(list->getObject(0)->toString()), "1 = .text");
    EXPECT_EQ(str(list->getObject(1)->toString()), "2 = ABCDEFGH");
    EXPECT_EQ(list->getObject(0)->getClass(), &ObjectVectorPE::s_class);
    // Three headers of 40 bytes make 120, even though the third is cut short here. A size other
    // than 0 given to init is returned instead, as the 123 below shows.
    EXPECT_EQ(table.getSize(3), 120);
    table.init(headers.data(), 123, headers.size());
    EXPECT_EQ(table.getSize(3), 123);
}

TEST(RelocationBlockTest, TextsOfBlocksAndEntries) {
    SmallImage image;
    MethodPE* method = image.function(0x1100, 0x10);
    image.putDword(0x3A10, SmallImage::kBase + 0x1234);
    image.putDword(0x3010, SmallImage::kBase + 0x1100);
    image.putDword(0x3000, SmallImage::kBase + 0x3010);
    // The top four bits are the type and the low twelve the offset in the page: 0x3A10 is type 3
    // (HIGHLOW) at 0xA10, and 0xA008 is type 10 (DIR64) at 8.
    std::vector<uint8_t> block = makeBlock(0x3000, {0x3A10, 0x3010, 0xA008, 0x3000});
    const uint16_t entries[] = {0x3A10, 0x3010, 0xA008, 0x3000};
    image.model->addRelocations(0x3000, entries, 4);
    SmartObject<ObjectPERelocationBlock> node = makeObject<ObjectPERelocationBlock>();
    node->setData(block.data(), block.size());
    node->m_file = image.model;
    EXPECT_EQ(str(node->toString()), "3000 - 4");
    std::vector<std::string> texts = childTexts(node);
    // One child for the block's record, one for the relocation objects and four for the entries.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[1].substr(0, 18), "Relocation Objects");
    EXPECT_EQ(texts[2], "0xa10 HIGHLOW - 0x1234");
    EXPECT_EQ(texts[3], "0x 10 HIGHLOW - " + str(method->toString()));
    EXPECT_EQ(texts[4], "0x  8 DIR64");
    EXPECT_EQ(texts[5], "0x  0 HIGHLOW - 0x3010");  // offset 0 is a real relocation
    // The page's relocation targets: 0x3010 is pointed to.
    SmartObject<VectorObject> children = node->getChildren();
    ObjectVector* objects = static_cast<ObjectVector*>(static_cast<Object*>(children->get(1)));
    ASSERT_EQ(objects->size(), 1);
    EXPECT_EQ(static_cast<Integer*>(objects->getObject(0))->intValue(), 0x3010);
}

TEST(RelocationBlockTest, SlotsPaddingEmptyAndCutShortBlocks) {
    SmallImage image;
    // The text counts the slots SizeOfBlock claims, (100 - 8) / 2 = 46, while the entries stop at
    // the bytes given, two of them in 12 bytes. A SizeOfBlock of 4 is less than the header and
    // counts as no slots.
    struct Case {
        std::vector<uint8_t> block;
        size_t length;
        std::string text;
        size_t entries;
    } cases[] = {
        {makeBlock(0x2000, {0x3004, 0x3008}), 12, "2000 - 2", 2},          // the last slot holds a relocation
        {makeBlock(0x2000, {0x3004, 0x0000}), 12, "2000 - 2", 1},          // padding is skipped
        {makeBlock(0x2000, {}), 8, "2000 - 0", 0},
        {makeBlock(0x2000, {0x3004, 0x3008}, 100), 12, "2000 - 46", 2},    // reaches past the bytes
        {makeBlock(0x2000, {0x3004}, 4), 10, "2000 - 0", 0},
    };
    for (Case& c : cases) {
        SmartObject<ObjectPERelocationBlock> node = makeObject<ObjectPERelocationBlock>();
        node->setData(c.block.data(), c.length);
        node->m_file = image.model;
        EXPECT_EQ(str(node->toString()), c.text);
        SmartObject<VectorObject> children = node->getChildren();
        EXPECT_EQ(entriesOf(children).size(), c.entries) << c.text;
        // No page at 0x2000 in the model: no "Relocation Objects".
        EXPECT_EQ(children->size(), static_cast<int>(c.entries) + 1) << c.text;
    }
    SmartObject<ObjectPERelocationBlock> tiny = makeObject<ObjectPERelocationBlock>();
    std::vector<uint8_t> four(4, 0);
    tiny->setData(four.data(), four.size());
    EXPECT_EQ(str(tiny->toString()), "0 - 0");
    EXPECT_EQ(tiny->getChildren()->size(), 0);
}

// The relocation blocks and the section table of a clang-cl/lld-link DLL,
// against llvm-readobj.
TEST(RelocationBlockTest, ClangClDllAgreesWithReadobj) {
    char pattern[] = "/tmp/mirovex-petree-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    std::string dir = made, data = MIROVEX_X86_MODEL_DATA;
    std::vector<std::vector<std::string>> steps = {
        {"clang-cl-14", "--target=i686-pc-windows-msvc", "/c", "/GS-", "/Zl", "/O1", "/GR-", "/Fo" + dir + "/s.obj",
         "--", data + "/sample.cpp"},
        {"llvm-dlltool-14", "-m", "i386", "-d", data + "/kernel32.def", "-l", dir + "/k.lib"},
        {"lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/machine:x86", "/out:" + dir + "/s.dll",
         dir + "/s.obj", dir + "/k.lib"}};
    for (const auto& step : steps) {
        // FAIL returns from the test, so the directory has to be removed before it.
        if (!haveTool(step[0]) || !haveTool("llvm-readobj-14")) {
            runTool({"rm", "-rf", dir}, "/dev/null");
            FAIL() << step[0] << " or llvm-readobj-14 missing (scripts/setup.sh installs it)";
        }
        ToolResult result = runTool(step, dir + "/log.txt");
        ASSERT_TRUE(result.ok()) << result.output;
    }
    std::vector<uint8_t> bytes = readFileBytes(dir + "/s.dll");
    ToolResult read = runTool({"llvm-readobj-14", "--coff-basereloc", "--sections", dir + "/s.dll"}, dir + "/r.txt");
    runTool({"rm", "-rf", dir}, "/dev/null");
    ASSERT_TRUE(read.ok()) << read.output;
    std::vector<std::pair<uint32_t, std::string>> theirs;
    std::vector<std::string> names;
    std::istringstream lines(read.output);
    std::string line, type;
    while (std::getline(lines, line)) {
        // On a blank line the search gives npos, and erasing that many characters just empties the
        // line.
        line.erase(0, line.find_first_not_of(' '));
        // The type line comes before its address line, so it is kept until then. ABSOLUTE entries
        // are padding, which the block's children leave out too.
        if (line.rfind("Type: ", 0) == 0) type = line.substr(6);
        if (line.rfind("Address: 0x", 0) == 0 && type != "ABSOLUTE")
            theirs.emplace_back(static_cast<uint32_t>(std::stoul(line.substr(11), nullptr, 16)), type);
        if (line.rfind("Name: ", 0) == 0) names.push_back(line.substr(6, line.find(" (") - 6));
    }
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    const SectionPE& reloc = model->m_secReloc;
    ASSERT_TRUE(reloc.isPresent());
    std::vector<std::pair<uint32_t, std::string>> ours;
    ByteReader all(bytes.data(), bytes.size());
    for (uint32_t at = 0; at + 8 <= reloc.m_nRawSize;) {
        uint32_t size = 0;
        all.peekU32(reloc.m_nFileOffset + at + 4, &size);
        if (size == 0) break;
        SmartObject<ObjectPERelocationBlock> node = makeObject<ObjectPERelocationBlock>();
        // The node gets the rest of the section and not just its block, so it has to stop at
        // SizeOfBlock by itself.
        node->setData(bytes.data() + reloc.m_nFileOffset + at, reloc.m_nRawSize - at);
        node->m_file = model;
        SmartObject<VectorObject> children = node->getChildren();
        for (ObjectPERelocationEntry* entry : entriesOf(children)) {
            std::string text = str(entry->toString());
            // In "0xa10 HIGHLOW - target" the type takes seven characters from 6 and the target
            // starts at 16.
            ours.emplace_back(node->getVirtualAddress() + (entry->m_nEntry & 0xFFF), text.substr(6, 7));
            if (entry->m_object) {
                EXPECT_EQ(model->findMethod(entry->m_nTarget), entry->m_object);
                EXPECT_EQ(text.substr(16), str(entry->m_object->toString()));
            }
        }
        // Blocks start at multiples of four: a size of 10 moves on by 12.
        at += (size + 3) & ~3u;
    }
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
    // The section table.
    uint32_t newHeader = 0;
    uint16_t count = 0, optional = 0;
    // The dword at 60 is the offset of the PE signature. From there the section count is at 6 and
    // the size of the optional header at 20; the section table starts at 24 plus that size.
    ASSERT_TRUE(all.peekU32(60, &newHeader) && all.peekU16(newHeader + 6, &count) &&
                all.peekU16(newHeader + 20, &optional));
    size_t tableStart = newHeader + 24 + optional;
    SectionTable table;
    table.init(bytes.data() + tableStart, 0, bytes.size() - tableStart);
    SmartObject<ObjectVectorPE> list = table.buildSections(count);
    ASSERT_EQ(list->size(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(str(list->getObject(static_cast<int>(i))->toString()), std::to_string(i + 1) + " = " + names[i]);
}

}  // namespace

}  // namespace PETreeNodesTestLocal
