// The debug-symbol data objects: their field tables, enumerations and
// record templates as the property views see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "props/ObjectCollection.h"
#include "reflect/FixedObject.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "winbin/debug/DebugSymbols.h"

namespace DebugSymbolsTestLocal {

namespace {

// Checks what registerDebugSymbolClasses leaves behind, from two sides. One helper reads a class's
// field table directly, the other goes through FixedObject and returns the text a property view
// would show, so a field that is declared but displayed wrongly is caught as well. Registration
// state hangs on the static class objects and the global namespace, which the tests share, and no
// test clears it. The tests can therefore run in any order only as long as registering again
// changes nothing.
class DebugSymbolsTest : public testing::Test {
protected:
    // Runs before each test, so in one process the registration is repeated several times; it has
    // to accept being called when the tables and enumerations already exist.
    void SetUp() override { registerDebugSymbolClasses(); }

    static std::vector<std::string> fieldNames(IClass* cls) {
        std::vector<std::string> names;
        ObjectFields* table = cls->getFields();
        // A class without a field table gives an empty list rather than a null access.
        for (int i = 0; table && i < table->getFieldCount(); ++i) names.push_back(table->getFieldName(i).c_str());
        return names;
    }

    // The text a property view shows for one field of the object.
    static std::string propertyText(Object* object, const char* field) {
        SmartObject<VectorObject> list = makeObject<VectorObject>();
        FixedObject(object).appendProperties(list.get());
        for (int i = 0; i < list->size(); ++i) {
            // A property's text begins with its field name, so this is a prefix match and the
            // first hit wins. "m_typeBase" would also fit m_typeBaseSize, and finds the right one
            // only because m_typeBase is listed earlier.
            std::string text = static_cast<Object*>(list->get(i))->toString().c_str();
            if (text.rfind(field, 0) == 0) return text;
        }
        // An empty result fails the checks that look for a name, but would satisfy a check that a
        // name is absent.
        return std::string();
    }
};

TEST_F(DebugSymbolsTest, FlagsAndTagsShowTheirNames) {
    SmartObject<SymbolPE> symbol = makeObject<SymbolPE>();
    symbol->m_flags = SYMFLAG_EXPORT | SYMFLAG_FUNCTION;
    symbol->m_tag = TAG_PublicSymbol;
    symbol->m_typeTag = TAG_PointerType;
    std::string flags = propertyText(symbol.get(), "m_flags");
    EXPECT_NE(flags.find("SYMFLAG_EXPORT"), std::string::npos) << flags;
    EXPECT_NE(flags.find("SYMFLAG_FUNCTION"), std::string::npos) << flags;
    // Means something only after the two checks above, which show that the text was found at all.
    EXPECT_EQ(flags.find("SYMFLAG_LOCAL"), std::string::npos) << flags;
    EXPECT_NE(propertyText(symbol.get(), "m_tag").find("TAG_PublicSymbol"), std::string::npos);
    EXPECT_NE(propertyText(symbol.get(), "m_typeTag").find("TAG_PointerType"), std::string::npos);

    SmartObject<FunctionPE> function = makeObject<FunctionPE>();
    function->m_callingConvention = CV_CALL_THISCALL;
    EXPECT_NE(propertyText(function.get(), "m_callingConvention").find("CV_CALL_THISCALL"), std::string::npos);
}

TEST_F(DebugSymbolsTest, DerivedTablesListTheirBasesFieldsFirst) {
    const std::vector<std::string> object = {"m_moduleBase", "m_strFileName", "m_line", "m_disp"};
    // This list grows along with the class hierarchy: 6 names for ObjectPE and FileLinePE, 17
    // after the 11 symbol names are added, 19 with the two of FunctionPE. The comparisons must
    // stay in this order.
    std::vector<std::string> expected = {"m_moduleBase", "m_address", "m_size", "m_strFileName", "m_line", "m_disp"};
    EXPECT_EQ(fieldNames(&ObjectPE::s_class), expected);
    EXPECT_EQ(fieldNames(&FileLinePE::s_class), expected);
    for (const char* name : {"m_name", "m_flags", "m_tag", "m_scope", "m_typeIndex", "m_pointer", "m_fnIndex",
                             "m_typeTag", "m_typeBase", "m_typeBaseSize", "m_typeName"})
        expected.push_back(name);
    EXPECT_EQ(fieldNames(&SymbolPE::s_class), expected);
    EXPECT_EQ(fieldNames(&TypePE::s_class), expected);
    expected.push_back("m_module");
    expected.push_back("m_callingConvention");
    EXPECT_EQ(fieldNames(&FunctionPE::s_class), expected);
    EXPECT_EQ(fieldNames(&SourceFilePE::s_class), (std::vector<std::string>{"m_strFileName", "m_strPath"}));
    EXPECT_EQ(fieldNames(&ModulePE::s_class), (std::vector<std::string>{"m_strName", "m_base", "m_exports",
                                                                        "m_functions", "m_data", "m_files", "m_types"}));

    // The property view of a function by its own table, in that order.
    SmartObject<FunctionPE> function = makeObject<FunctionPE>();
    function->m_name = "add";
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    FixedObject(function.get()).appendProperties(list.get());
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(list->size(), static_cast<int>(expected.size()));
    for (int i = 0; i < list->size(); ++i)
        EXPECT_EQ(std::string(static_cast<Object*>(list->get(i))->toString().c_str()).rfind(expected[i], 0), 0u)
            << static_cast<Object*>(list->get(i))->toString().c_str();
}

TEST_F(DebugSymbolsTest, RegisteringTwiceBuildsNothingTwice) {
    ObjectFields* symbolTable = SymbolPE::s_class.getFields();
    int count = symbolTable->getFieldCount();
    Enum* tags = Namespace::s_global->getEnum(String("SymTag"));
    ASSERT_NE(tags, nullptr);
    registerDebugSymbolClasses();
    // Comparing addresses, not contents, shows that the second call kept the old table instead of
    // building an equal one; the count shows that it appended no fields to it.
    EXPECT_EQ(SymbolPE::s_class.getFields(), symbolTable);
    EXPECT_EQ(symbolTable->getFieldCount(), count);
    EXPECT_EQ(Namespace::s_global->getEnum(String("SymTag")), tags);
    // With 31 values the last index is 30, so the count and the last name together pin both ends
    // of the enumeration.
    EXPECT_EQ(tags->getValueCount(), 31);
    EXPECT_EQ(std::string(tags->getName(30).c_str()), "TAG_Dimension");
    Enum* conventions = Namespace::s_global->getEnum(String("CallingConvention"));
    ASSERT_NE(conventions, nullptr);
    EXPECT_EQ(conventions->getValueCount(), 22);
    EXPECT_EQ(std::string(conventions->getName(21).c_str()), "CV_CALL_M32RCALL");

    ObjectFields* line = Namespace::s_global->findRecord(String("ImageHlp_Line"));
    ObjectFields* symbol = Namespace::s_global->findRecord(String("ImageHlp_Symbol"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(line->m_size, 20);
    EXPECT_EQ(symbol->m_size, 24);
    // Address starts at 16 of 20 bytes and Name at 20 of 24, which leaves four bytes from each to
    // the end of its record.
    EXPECT_EQ(line->getFieldOffset(line->findFieldIndex(String("Address"))), 16);
    EXPECT_EQ(symbol->getFieldOffset(symbol->findFieldIndex(String("Name"))), 20);
}

TEST_F(DebugSymbolsTest, ANewModuleIsEmpty) {
    SmartObject<ModulePE> module = makeObject<ModulePE>();
    EXPECT_TRUE(module->m_strName.isEmpty());
    EXPECT_EQ(module->m_base, 0u);
    EXPECT_EQ(module->m_handler, nullptr);
    // Sizes are not negative, so a sum of 0 means that all five collections are empty.
    EXPECT_EQ(module->m_functions.size() + module->m_exports.size() + module->m_data.size() + module->m_files.size() +
                  module->m_types.size(),
              0);
}

}  // namespace

}  // namespace DebugSymbolsTestLocal
