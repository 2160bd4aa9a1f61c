// The resource tree model, the typed resources and the tables over small
// hand-made resources: labels, properties, forms and bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "core/Module.h"
#include "props/ObjectProperties.h"
#include "reflect/ObjectFields.h"
#include "winbin/dialogs/ResourceNameTables.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceRecords.h"
#include "winbin/res/ResourceTables.h"

namespace ResourceModelTestLocal {

namespace {

// Builds small resources byte by byte in strings, lays typed resource objects over them and
// compares their labels, property texts and children with literal values. The put helpers append
// little-endian fields, stringBlock adds counted strings, and over() hands the finished bytes to a
// resource object. That object points into the string instead of copying it, so the string has to
// outlive the calls on the object. The record and class registrations are shared by the suite and
// have to run before a record is looked up by name.
class ResourceModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerResourceTestClasses();
        registerResourceRecords();
    }
};

// Formats an address as the hResInfo property shows it, in lower-case hex without a 0x prefix, so
// the expected text can follow wherever the bytes happen to lie.
std::string hexOf(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// The low byte goes first whatever the host's byte order: 0x409 becomes 09 04.
void put16(std::string& b, uint16_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); }
// The low half goes first, so 0x80C800C8 is stored as C8 00 C8 80.
void put32(std::string& b, uint32_t v) { put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16)); }
// Widens 8-bit text to UTF-16 with a closing zero unit, so "Hi" takes six bytes. The cast to
// uint8_t keeps a byte above 0x7F from being sign-extended into the high half.
void putText(std::string& b, const char* text) {
    for (; *text; ++text) put16(b, uint8_t(*text));
    put16(b, 0);
}

// One counted string per slot; an empty text leaves the slot unused.
std::string stringBlock(std::initializer_list<const char*> texts) {
    // The strings have a count and no terminator: {"", "one"} gives 00 00, then 03 00 and three
    // units, ten bytes in all. The block is not filled up to sixteen slots, so a reader also has
    // to stop at the end of the bytes.
    std::string b;
    for (const char* t : texts) {
        put16(b, uint16_t(std::strlen(t)));
        for (const char* c = t; *c; ++c) put16(b, uint8_t(*c));
    }
    return b;
}

// The resource keeps the address of the string's bytes. A temporary string is good only until the
// end of the full expression that uses the resource.
template <class T>
SmartObject<T> over(const std::string& bytes, uint16_t language = 0) {
    SmartObject<T> resource = makeObject<T>();
    resource->setData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), language);
    return resource;
}

// A module whose compiled-in table holds one dialog 300.
class OneDialog : public ResourceTable {
public:
    // A miss returns null, which the resource has to turn into null data and size 0.
    const ResourceEntry* find(int type, int id) override {
        return type == 5 && id == 300 ? &m_entry : nullptr;
    }
    // The test compares addresses with this array, which shows that module data is used in place.
    const uint8_t m_bytes[4] = {1, 2, 3, 4};
    ResourceEntry m_entry{5, 300, m_bytes, 4};
};

}  // namespace

TEST_F(ResourceModelTest, TypeTableHasItsTwentyFourRows) {
    EXPECT_EQ(std::string(getResourceTypeName(5).c_str()), "Dialog box");
    EXPECT_EQ(std::string(getResourceTypeName(23).c_str()), "HTML document");
    EXPECT_EQ(std::string(getResourceTypeCodeName(16).c_str()), "RT_VERSION");
    // These are numbers without a row: 13, 15 and 18 are gaps inside the table, while -1, 0 and 24
    // lie just outside it.
    for (int unknown : {0, 13, 15, 18, 24, -1}) EXPECT_EQ(std::string(getResourceTypeName(unknown).c_str()), "Unknown");
    EXPECT_EQ(textOf(makeObject<ResourceTypes>().get()), "Resources");
    EXPECT_EQ(textOf(makeObject<ResourceType>(14).get()), "Hardware-independent icon");
    EXPECT_EQ(textOf(makeObject<ResourceProperty>(String("Size"), String("12")).get()), "Size = 12");
}

TEST_F(ResourceModelTest, DataFormKeepsItsBytesAndShowsThem) {
    std::string bytes("abc");
    SmartObject<ResourceObject> empty = over<ResourceObject>(std::string());
    SmartObject<ResourceObject> none = makeObject<ResourceObject>();
    // Without setData there is neither an address nor a size.
    EXPECT_EQ(none->getData(), nullptr);
    EXPECT_EQ(none->getSize(), 0u);
    SmartObject<ResourceObject> zero = makeObject<ResourceObject>();
    // A size of 0 with a real address is a different state from no data: the address has to be
    // kept.
    zero->setData(reinterpret_cast<const uint8_t*>(bytes.data()), 0, 0);
    EXPECT_EQ(zero->getData(), reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(zero->getSize(), 0u);
    EXPECT_FALSE(zero->isModuleResource());

    SmartObject<ResourceObject> three = over<ResourceObject>(bytes, 0x409);
    // Data without a typed form has no name of its own, so its label is the language name alone.
    EXPECT_EQ(textOf(three.get()), getLanguageName(0x409).c_str());
    EXPECT_EQ(textsOf(three->getProperties()),
              (std::vector<std::string>{"hResInfo = " + hexOf(bytes.data()), "Size = 3"}));
    InputStreamPtr in = three->getInputStream();
    ASSERT_TRUE(in);
    uint8_t read[8] = {};
    // Asking for eight bytes yields the three that exist, so the stream ends at the resource's
    // size and not at the caller's buffer.
    EXPECT_EQ(in->read(read, 0, 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), "abc");
}

TEST_F(ResourceModelTest, ModuleFormLooksTheResourceUpByItsIds) {
    // The module is given a bare pointer to the table. Declared first, the table is destroyed
    // last.
    OneDialog table;
    CodeModule module(String("resmodule"));
    module.setResources(&table);
    SmartObject<ResourceObject> found = makeObject<ResourceObject>();
    found->setModuleResource(&module, 5, 300, 0x409);
    EXPECT_TRUE(found->isModuleResource());
    // The language passed in was 0x409, but the module form leaves this member at 0.
    EXPECT_EQ(found->m_wLanguage, 0);
    EXPECT_EQ(found->getData(), table.m_bytes);
    EXPECT_EQ(found->getSize(), 4u);
    EXPECT_EQ(found->m_pModuleRes->m_name, 300u);

    // A type given by name is copied; the compiled-in tables hold no names.
    char name[] = "CUSTOM";
    SmartObject<ResourceObject> named = makeObject<ResourceObject>();
    // The type argument carries either a number or the address of a name in one integer, hence the
    // cast.
    named->setModuleResource(&module, reinterpret_cast<uintptr_t>(name), 300, 0);
    // Changing the caller's buffer after the call exposes a resource that still points into it.
    name[0] = 'X';
    EXPECT_EQ(std::string(named->m_pModuleRes->m_strType.c_str()), "CUSTOM");
    // The stored type has to be redirected to the object's own copy, otherwise it would dangle
    // once the caller's name is gone.
    EXPECT_EQ(reinterpret_cast<const char*>(named->m_pModuleRes->m_type), named->m_pModuleRes->m_strType.c_str());
    // The lookup finds no entry for a named type, and that shows as empty data, not as a failure.
    EXPECT_EQ(named->getData(), nullptr);
    EXPECT_EQ(named->getSize(), 0u);
    EXPECT_EQ(textsOf(named->getProperties())[1], "Size = 0");
}

TEST_F(ResourceModelTest, RecordsRegisterOnceWithTheirEnumerations) {
    ObjectFields* header = resourceRecord("Header");
    // The suite's setup has registered the records already. A repeated call must keep the same
    // objects, since callers hold plain pointers to them.
    registerResourceRecords();
    EXPECT_EQ(resourceRecord("Header"), header);
    ASSERT_TRUE(resourceRecord("BitmapInfoHeader"));
    // These are sizes in the file, without padding. A compiler's natural alignment would round 14
    // up to 16 and 18 up to 20.
    EXPECT_EQ(resourceRecord("FileHeader")->m_size, 14);
    EXPECT_EQ(resourceRecord("DialogTemplate")->m_size, 18);
    EXPECT_EQ(resourceRecord("DialogItemEx")->m_size, 24);
    EXPECT_EQ(resourceRecord("FixedFileInfo")->m_size, 52);

    // Decodes raw bytes through a named record without a resource object, and returns the "name =
    // value" texts for valueOf to search.
    auto fields = [](const char* record, const std::string& bytes) {
        SmartObject<VectorObject> list = makeObject<VectorObject>();
        ObjectProperties::appendObjectFields(list.get(), resourceRecord(record), bytes.data(), false, bytes.data(),
                                             static_cast<int64_t>(bytes.size()));
        return textsOf(list);
    };
    std::string item;
    put16(item, 0x10), put16(item, 0), put16(item, 0);
    EXPECT_EQ(valueOf(fields("MenuItem", item), "mtOption"), "POPUP");
    std::string info(52, '\0');
    // Offset 28 holds the flags, and 3 is debug (1) plus prerelease (2). Offsets 32 and 34 hold
    // the two halves of the system number 0x00040004.
    info[28] = 3, info[32] = 4, info[34] = 4;
    std::vector<std::string> version = fields("FixedFileInfo", info);
    EXPECT_NE(valueOf(version, "dwFileFlags").find("FF_DEBUG"), std::string::npos);
    EXPECT_NE(valueOf(version, "dwFileFlags").find("FF_PRERELEASE"), std::string::npos);
    EXPECT_EQ(valueOf(version, "dwFileOS"), "OS_NT_WINDOWS32");
    std::string bitmap(40, '\0');
    // Bytes 8 to 11 make 0xFFFFFFF0. The height is signed, as top-down bitmaps store it negative,
    // so it must read -16 and not 4294967280.
    bitmap[8] = char(0xF0), bitmap[9] = char(0xFF), bitmap[10] = char(0xFF), bitmap[11] = char(0xFF);
    EXPECT_EQ(valueOf(fields("BitmapInfoHeader", bitmap), "biHeight"), "-16");
}

// A standard template with DS_SETFONT: the font is read, the controls start
// aligned; an extended template is shown through its own header.
TEST_F(ResourceModelTest, DialogTemplatesShowTheirFontAndControls) {
    std::string dialog;
    // Style, extended style and control count. The low style byte 0xC8 is 0x80 + 0x40 + 0x08:
    // DS_MODALFRAME, DS_SETFONT and DS_FIXEDSYS.
    put32(dialog, 0x80C800C8), put32(dialog, 0), put16(dialog, 1);
    for (int v : {0, 0, 100, 50}) put16(dialog, uint16_t(v));
    // No menu, the default class, the title, then point size and typeface, which are present
    // because DS_SETFONT is set.
    put16(dialog, 0), put16(dialog, 0), putText(dialog, "Hi"), put16(dialog, 8), putText(dialog, "Sans");
    while (dialog.size() % 4) dialog.push_back(0);
    // A control header starts on a four-byte boundary. The fixed part takes 18 bytes, menu and
    // class 4, the title 6 and the font 12, so this one begins at 40.
    put32(dialog, 0x50010000), put32(dialog, 0);
    for (int v : {1, 2, 30, 10}) put16(dialog, uint16_t(v));
    // 0xFFFF announces a class given by number, and 0x80 is the button class. The last zero says
    // that no creation data follows.
    put16(dialog, 7), put16(dialog, 0xFFFF), put16(dialog, 0x80), putText(dialog, "OK"), put16(dialog, 0);

    SmartObject<DialogResource> resource = over<DialogResource>(dialog, 0x409);
    EXPECT_EQ(textOf(resource.get()), std::string("Hi - ") + getLanguageName(0x409).c_str());
    std::vector<std::string> lines = dumpTexts(resource->getProperties());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "font_name = Sans"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "class_id = PUSHBUTTON"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dialog_style = DS_FIXEDSYS | DS_MODALFRAME | DS_SETFONT"),
              lines.end());
    SmartObject<VectorObject> controls = resource->getChildren();
    ASSERT_EQ(textsOf(controls), (std::vector<std::string>{"7"}));
    std::vector<std::string> control = textsOf(static_cast<DlgItemResource*>(static_cast<Object*>(controls->get(0)))->getProperties());
    // The low half of the style 0x50010000 is 0, which for a button means a plain push button.
    EXPECT_EQ(valueOf(control, "Class Style"), "BS_PUSHBUTTON");

    std::string extended;
    // The extended header puts version 1 and the mark 0xFFFF first, then help id, extended style
    // and style, so reading it as a standard header would take the mark for part of the style.
    put16(extended, 1), put16(extended, 0xFFFF), put32(extended, 0), put32(extended, 0), put32(extended, 0x80C80000);
    put16(extended, 0);
    for (int v : {0, 0, 10, 10}) put16(extended, uint16_t(v));
    // The style lacks DS_SETFONT, so the template ends with its title and no font may be read
    // after it.
    put16(extended, 0), put16(extended, 0), putText(extended, "Ex");
    SmartObject<DialogResource> ex = over<DialogResource>(extended);
    EXPECT_EQ(textOf(ex.get()), "Ex");
    std::vector<std::string> exLines = dumpTexts(ex->getProperties());
    EXPECT_NE(std::find(exLines.begin(), exLines.end(), "signature = 0xffff"), exLines.end());
    // A control count of 0 gives an empty list, not null.
    EXPECT_EQ(ex->getChildren()->size(), 0);
}

TEST_F(ResourceModelTest, BitmapAndGroupLabels) {
    std::string info(40, '\0');
    // Header size 40, width 16, height 32, one plane and 4 bits per pixel, the last four in the
    // order the label prints them.
    info[0] = 40, info[4] = 16, info[8] = 32, info[12] = 1, info[14] = 4;
    EXPECT_EQ(textOf(over<BitmapResource>(info).get()), "Bitmap 16, 32, 1, 4");
    EXPECT_EQ(textOf(over<BitmapResource>(info, 0x409).get()),
              std::string("Bitmap 16, 32, 1, 4 - ") + getLanguageName(0x409).c_str());
    // Ten bytes cannot hold the 40-byte header, so the label falls back to the language name.
    EXPECT_EQ(textOf(over<BitmapResource>(info.substr(0, 10)).get()), getLanguageName(0).c_str());

    std::string group;
    put16(group, 0), put16(group, 1), put16(group, 2);
    for (int i = 0; i < 2; ++i) {
        // The two entries are 16 and 32 pixels square, which lets the checks below tell them
        // apart.
        group += char(16 * (i + 1)), group += char(16 * (i + 1)), group += char(0), group += char(0);
        put16(group, 1), put16(group, 8), put32(group, 100), put16(group, uint16_t(i + 1));
    }
    SmartObject<IconResource> icon = over<IconResource>(group);
    // Size and bit count come from the first entry, and the closing 2 matches the header's entry
    // count.
    EXPECT_EQ(textOf(icon.get()), "Icon 16, 16, 8, 2");
    std::vector<std::string> properties = textsOf(icon->getProperties());
    // hResInfo, Size, the header's three fields, then 4 + 4 per entry.
    ASSERT_EQ(properties.size(), 2u + 3 + 2 * 8);
    // The first entry starts at index 2 + 3 = 5 and the second eight later at 13, with its id as
    // the last of its fields at 20.
    EXPECT_EQ(properties[5], "Width = 0x10");
    EXPECT_EQ(properties[13], "Width = 0x20");
    EXPECT_EQ(properties[20], "Id = 0x2");
}

TEST_F(ResourceModelTest, StringTablesNumberAndEscapeTheirTexts) {
    std::string block1 = stringBlock({"", "one", "", "three"});
    SmartObject<StringTableResource> first = over<StringTableResource>(block1);
    // The number of a string depends on the block, so m_nBlock is set before the children are
    // asked for. Slot n of block b is string (b - 1) * 16 + n.
    first->m_nBlock = 1;
    EXPECT_EQ(textsOf(first->getChildren()), (std::vector<std::string>{"1 = one", "3 = three"}));

    std::string block7 = stringBlock({"a\tb\n"});
    SmartObject<StringTableResource> seventh = over<StringTableResource>(block7);
    seventh->m_nBlock = 7;
    // Slot 0 of block 7 is (7 - 1) * 16 = 96.
    EXPECT_EQ(textsOf(seventh->getChildren()), (std::vector<std::string>{"96 = a\\tb\\n"}));

    // Quotes, backslashes and other control characters become escapes.
    std::string special = stringBlock({"say \"x\\y\"\x01"});
    SmartObject<StringTableResource> quoted = over<StringTableResource>(special);
    quoted->m_nBlock = 1;
    // The control character 1 is written as a three-digit octal escape, and the literal doubles
    // each backslash for C++.
    EXPECT_EQ(textsOf(quoted->getChildren()), (std::vector<std::string>{"0 = say \\\"x\\\\y\\\"\\001"}));

    // A count that leaves the bytes ends the block.
    std::string cut = stringBlock({"ok"});
    // A count of 500 asks for 1000 bytes where two are left. The string before it must still be
    // listed.
    put16(cut, 500);
    put16(cut, 'x');
    SmartObject<StringTableResource> truncated = over<StringTableResource>(cut);
    truncated->m_nBlock = 1;
    EXPECT_EQ(textsOf(truncated->getChildren()), (std::vector<std::string>{"0 = ok"}));
}

TEST_F(ResourceModelTest, MessageTablesStayInsideTheirBytes) {
    // 8-bit text, and a block whose HighId is the largest value: the walk
    // ends at the end of the bytes instead of wrapping.
    std::string table;
    // Two block records of 12 bytes follow the 4-byte count, so the entries start at 28, the
    // offset both records give.
    put32(table, 2);
    put32(table, 0xFFFFFFFE), put32(table, 0xFFFFFFFF), put32(table, 28);
    put32(table, 5), put32(table, 4), put32(table, 28);  // LowId above HighId: an empty block
    // An entry's length covers its 4-byte header: 8 leaves four bytes of text. The flag 0 means
    // 8-bit characters.
    put16(table, 8), put16(table, 0), table += "hi\r\n";
    put16(table, 8), put16(table, 0), table += "yo\r\n";
    put16(table, 8), put16(table, 0), table += "zz";  // cut short
    SmartObject<MessageTableResource> messages = over<MessageTableResource>(table);
    SmartObject<VectorObject> blocks = messages->getChildren();
    // The count in brackets appears only for a block that has entries.
    ASSERT_EQ(textsOf(blocks), (std::vector<std::string>{"Offset = 0x1c (2)", "Offset = 0x1c"}));
    // Message ids print as plain hex, and the line ends are escaped.
    EXPECT_EQ(childTexts(static_cast<Object*>(blocks->get(0))),
              (std::vector<std::string>{"fffffffe = hi\\r\\n", "ffffffff = yo\\r\\n"}));

    // An entry length below its header ends the block.
    std::string zero;
    // Ids 1 to 3 at offset 16, where the entry gives length 0. Stepping by that length would stay
    // on the same entry.
    put32(zero, 1), put32(zero, 1), put32(zero, 3), put32(zero, 16), put16(zero, 0), put16(zero, 0);
    SmartObject<MessageTableResource> stuck = over<MessageTableResource>(zero);
    SmartObject<VectorObject> stuckBlocks = stuck->getChildren();
    EXPECT_EQ(textsOf(stuckBlocks), (std::vector<std::string>{"Offset = 0x10"}));
}

TEST_F(ResourceModelTest, MenuEntriesLabelThemselves) {
    std::string popup, item, separator;
    // A pop-up entry has no id: its text follows the option word directly, and here it is empty.
    put16(popup, 0x10), put16(popup, 0);
    put16(item, 0), put16(item, 5), putText(item, "Go");
    // A separator is an entry whose option, id and text are all zero.
    put16(separator, 0), put16(separator, 0), put16(separator, 0);
    SmartObject<MenuResource> unnamed = over<MenuResource>(popup);
    EXPECT_EQ(textOf(unnamed.get()), "No Name");
    SmartObject<MenuItemResource> go = over<MenuItemResource>(item);
    EXPECT_EQ(textOf(go.get()), "Go");
    EXPECT_EQ(go->getId(), 5);
    SmartObject<MenuItemResource> line = over<MenuItemResource>(separator);
    EXPECT_EQ(textOf(line.get()), std::string(20, '-'));
    EXPECT_TRUE(line->isSeparator());
}

}  // namespace ResourceModelTestLocal
