/*
 * Pins the constant tables of the executable-file code to literal texts: directory names, single
 * texts by id, debug and subsection names, variant type classes and record templates. Each test
 * calls an accessor by index, id or name and compares what comes back, including the empty string
 * or null pointer for keys without an entry. The templates are shared slots, so the last test
 * depends on which records this test program has declared.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Class.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "winbin/PERecords.h"
#include "winbin/WinBinConstants.h"

namespace WinBinConstantsTestLocal {

namespace {

std::string text(const String& s) { return s.c_str(); }

TEST(WinBinConstants, DirectoryNamesAndTheirCopies) {
    const char* expected[] = {"Exports",   "Imports",        "Resources",      "Exceptions",
                              "Security",  "Base Relocation", "Debug",          "Architecture",
                              "Global Pointer", "TLS",        "Load Config",    "Bound Import",
                              "IAT",       "Delay Import",   "Com Descriptor", "Reserved"};
    // The list must have as many entries as kDataDirectoryCount, since the loop reads it by the
    // same index.
    for (int i = 0; i < kDataDirectoryCount; ++i) EXPECT_EQ(text(getDataDirectoryNames()[i]), expected[i]);
    EXPECT_EQ(text(getWinBinText(WinBinText::imports)), "Imports");
    EXPECT_EQ(text(getWinBinText(WinBinText::resources)), "Resources");
    EXPECT_EQ(text(getWinBinText(WinBinText::debug)), "Debug");
}

TEST(WinBinConstants, Texts) {
    struct Case {
        WinBinText id;
        const char* text;
    } cases[] = {
        {WinBinText::helpFile, "Help File"},        {WinBinText::memberDoubleSlash, "//"},
        {WinBinText::lineNumbers, "Line Numbers"},  {WinBinText::nameValueSeparator, " = "},
        {WinBinText::eightBlanks, "        "},      {WinBinText::sectionDebugT, ".debug$T"},
        {WinBinText::hResInfo, "hResInfo"},         {WinBinText::scrollBar, "Scroll bar"},
        {WinBinText::accelShift, "shift"},          {WinBinText::baseSourceFile, "Base Source File"},
        {WinBinText::vftable, "vftable"},           {WinBinText::importPrefix, "__imp_"},
        {WinBinText::guid, "guid"},                 {WinBinText::codeView, "CV"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(getWinBinText(c.id)), c.text);
    // count_ has no text of its own and is expected to give an empty string.
    EXPECT_EQ(text(getWinBinText(WinBinText::count_)), "");
}

TEST(WinBinConstants, NameTables) {
    EXPECT_EQ(text(getDebugTypeNames()[0]), "Unknown");
    EXPECT_EQ(text(getDebugTypeNames()[10]), "Reserved10");
    EXPECT_EQ(text(getSubsectionNames()[0]), "sstModule");
    // The table is indexed by subsection code less 0x120: 0x12E is entry 14, and entry 20 is code
    // 0x134.
    EXPECT_EQ(text(getSubsectionNames()[0x12E - 0x120]), "sstSegName");
    EXPECT_EQ(text(getSubsectionNames()[20]), "sstStaticSym");
    const char* basic[] = {"char", "byte", "short", "word", "int", "dword", "int",
                           "dword", "unknown", "float", "double", "void", "long", "long"};
    // Names repeat in this table, so the index is printed on failure to tell equal texts apart.
    for (int i = 0; i < kDemangledBasicTypeCount; ++i)
        EXPECT_EQ(text(getDemangledBasicTypeNames()[i]), basic[i]) << i;
}

TEST(WinBinConstants, VariantTypeClasses) {
    registerDataObjectClasses();
    EXPECT_EQ(getVariantTypeClass(3), &TypeInteger::s_class);    // VT_I4
    EXPECT_EQ(getVariantTypeClass(22), &TypeInteger::s_class);   // VT_INT
    EXPECT_EQ(getVariantTypeClass(8), &TypeString::s_class);     // VT_BSTR
    EXPECT_EQ(getVariantTypeClass(21), &TypeLong::s_class);      // VT_UI8
    EXPECT_EQ(getVariantTypeClass(65), &TypeBinary::s_class);    // VT_BLOB
    // Numbers without a class give null, both gaps such as 26 and numbers outside the table such
    // as -1.
    EXPECT_EQ(getVariantTypeClass(0), nullptr);
    EXPECT_EQ(getVariantTypeClass(26), nullptr);                 // VT_PTR
    EXPECT_EQ(getVariantTypeClass(37), nullptr);
    EXPECT_EQ(getVariantTypeClass(73), nullptr);
    EXPECT_EQ(getVariantTypeClass(-1), nullptr);
    EXPECT_STREQ(getVariantTypeClassName(25), "TypeHRESULT");
    // A type can have a class name and still no class: 37 gives null above but a name here.
    EXPECT_STREQ(getVariantTypeClassName(37), "TypeWinNTFiletime");
    EXPECT_STREQ(getVariantTypeClassName(39), "TypeInterface");
    EXPECT_EQ(getVariantTypeClassName(46), nullptr);
}

// Templates stay empty until their format declares them; the executable
// records, declared in this test program, fill theirs.
TEST(WinBinConstants, RecordTemplatesStartEmpty) {
    // The result is the address of the slot, not the record in it, so a null result means an
    // unknown name while an empty slot means a known template that nothing has filled.
    SmartObject<ObjectFields>* coff = findRecordTemplate("COFFHeader");
    ASSERT_NE(coff, nullptr);
    EXPECT_EQ(coff->get(), PERecords::s_COFFHeader.get());
    for (const char* name : {"TlibAttr", "ImageHlp_Line", "DialogTemplateEx", "CVProcSymbol32"}) {
        SmartObject<ObjectFields>* slot = findRecordTemplate(name);
        ASSERT_NE(slot, nullptr) << name;
        EXPECT_FALSE(*slot) << name;
        EXPECT_EQ(findRecordTemplate(name), slot);
    }
    EXPECT_EQ(findRecordTemplate("NoSuchRecord"), nullptr);
    EXPECT_EQ(findRecordTemplate(nullptr), nullptr);
}

}  // namespace

}  // namespace WinBinConstantsTestLocal
