/*
 * Checks how numbers turn into display text: language ids, the style bits of a control class, and
 * lookups in tables of named values and of flags. The first two tests run a list of cases through
 * one function each and print the failing id or style in hex. The last one reads the shared table
 * of control classes, then fills small tables of its own to reach the unset and out-of-range
 * entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "winbin/dialogs/ResourceNameTables.h"

namespace ResourceNameTablesTestLocal {

namespace {

std::string text(const String& s) { return s.c_str(); }

TEST(ResourceNameTables, LanguageNames) {
    // The low 10 bits are the language, the rest its variant. 0x500A is language 0x0A with variant
    // 0x14, Puerto Rico; 0x540A has variant 0x15, which has no name, so the language stands alone.
    struct Case {
        uint16_t id;
        const char* name;
    } cases[] = {
        {0x0409, "English - USA-Default"}, {0x0809, "English - UK"},   {0x0C0A, "Spanish - Modern"},
        {0x040A, "Spanish - Castilian"},   {0x500A, "Spanish - Puerto Rico"}, {0x540A, "Spanish"},
        {0x0407, "German"},                {0x0000, "Neutral"},         {0x0017, ""},
        {0x0062, "Unknown"},               {0x03FF, "Unknown"},         {0x3C09, "English"},
        {0x3409, "English - Philippines"}, {0x0022, "Unkrainian"},      {0x0061, "Nepali"},
        {0x0436, "Afrikaans"},             {0x0419, "Russian"},         {0x0012, "Korean"},
        {0x0001, "Arabic"},                {0x0060, "Kashmiri"},        {0x0028, ""}, {0x0018, "Romanian"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(getLanguageName(c.id)), c.name) << std::hex << c.id;
}

TEST(ResourceNameTables, ItemStyles) {
    // A named type comes first and the flags follow a dash: 0x2003 is type 3 plus flag 0x2000.
    // Edit styles show flags alone. A button type without a name gives the whole style in unsigned
    // decimal, while a list box or an unknown class gives the low 16 bits in hex.
    struct Case {
        const char* cls;
        uint32_t style;
        const char* expected;
    } cases[] = {
        {"Button", 0x50010001, "BS_DEFPUSHBUTTON"},
        {"Button", 0x00002003, "BS_AUTOCHECKBOX - BS_MULTILINE"},
        {"Button", 0x5000000A, "1342177290"},
        {"Button", 0x00000300, "BS_PUSHBUTTON - BS_LEFT|BS_RIGHT"},
        {"Button", 0x0000000B, "BS_OWNERDRAW"},
        {"Button", 0x0000C007, "BS_GROUPBOX - BS_NOTIFY|BS_FLAT"},
        {"Button", 0x8000000A, "2147483658"},
        {"Edit", 0x00800080, "ES_AUTOHSCROLL"},
        {"Edit", 0x50000000, ""},
        {"Edit", 0x00002803, "ES_CENTER|ES_RIGHT|ES_READONLY|ES_NUMBER"},
        {"Combo box", 0x00200003, "CBS_DROPDOWNLIST"},
        {"Combo box", 0x00200103, "CBS_DROPDOWNLIST - CBS_SORT"},
        {"Combo box", 0x00000000, "0"},
        {"Combo box", 0x00006002, "CBS_DROPDOWN - CBS_UPPERCASE|CBS_LOWERCASE"},
        {"Static", 0x50000000, "SS_LEFT"},
        {"Static", 0x00001201, "SS_CENTER - SS_CENTERIMAGE|SS_SUNKEN"},
        {"Static", 0x00000013, "19"},
        {"Static", 0x00008012, "SS_ETCHEDFRAME - SS_PATHELLIPSIS"},
        {"List box", 0x50A100A1, "a1"},
        {"Scroll bar", 0x00000000, "0"},
        {"MyControl", 0x1234ABCD, "abcd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(getItemStyleText(String(c.cls), c.style)), c.expected) << c.cls << " " << std::hex << c.style;
}

TEST(ResourceNameTables, ControlClassesAndTables) {
    const EnumNameTable& classes = globalControlClassNames();
    EXPECT_EQ(text(classes.getText(0x85)), "Combo box");
    EXPECT_EQ(text(classes.getText(0x80)), "Button");
    EXPECT_EQ(text(classes.getText(0x86)), "134");
    EXPECT_EQ(text(classes.getText(0x01)), "1");
    ASSERT_NE(classes.find(0x83), nullptr);
    EXPECT_EQ(text(classes.find(0x83)->m_strName), "LISTBOX");
    EXPECT_EQ(classes.find(0x7F), nullptr);

    // An entry without a display text shows its name; an unset one is empty.
    NameTableEntry entry;
    EXPECT_EQ(entry.m_nValue, 0u);
    entry.set("", "IDOK", 1);
    EXPECT_EQ(text(entry.m_strDisplay), "IDOK");
    // Three entries for the values 10 to 12, looked up after the mask: 0x10B & 0xFF is 11, so
    // entry 1 answers.
    EnumNameTable table(3, 0xFF, 10);
    table.entry(1).set("Eleven", "ELEVEN", 11);
    EXPECT_EQ(text(table.getText(0x10B)), "Eleven");
    // Entry 0 is unset, so the number itself is the text.
    EXPECT_EQ(text(table.getText(10)), "10");
    EXPECT_EQ(table.find(9), nullptr);
    // 10 + 3 is the first value past the table.
    EXPECT_EQ(table.find(13), nullptr);
    FlagNameTable flags;
    // The null display text falls back to the name. The slots before this one stay unset and must
    // add nothing.
    flags.m_slots[3].set(nullptr, "F8", 8);
    EXPECT_EQ(text(flags.getText(0xFFFFFFFF)), "F8");
    EXPECT_EQ(text(flags.getText(7)), "");
}

}  // namespace

}  // namespace ResourceNameTablesTestLocal
