// The model's classes are registered in their fixed order and can be made
// by name; those that describe fields have their tables.
#include <algorithm>
#include <vector>

#include "CodeModelTestSupport.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "memory/GlobalMemory.h"

namespace RegistrationTestLocal {

namespace {

// In registration order; true where the class has a field table of its own.
const std::pair<const char*, bool> s_modelClasses[] = {
    {"StatementC", false},           {"BlockC", true},
    {"NamespaceC", true},            {"ExpressionC", false},
    {"DataTypeC", true},             {"VariableC", true},
    {"ParametersC", true},           {"MethodC", true},
    {"ConstantExpressionC", true},   {"FieldIdentifierC", true},
    {"NamespaceIdentifierC", true},  {"IdentifierExpressionC", true},
    {"ConstantC", false},            {"ConstantIntegerC", true},
    {"ConstantDoubleC", true},       {"ConstantIdentifierC", true},
    {"ConstantKeywordC", false},     {"KeywordStatementC", false},
    {"ScopeStatementC", true},       {"KeywordExpressionStatementC", true},
    {"FriendStatementC", false},     {"PackageStatementC", true},
    {"ImportStatementC", true},      {"TypedefStatementC", true},
    {"VariableStatementC", true},    {"VariableInitializerC", true},
    {"VariableConstructorC", true},  {"VariableBitfieldC", false},
    {"OperatorMethodC", false},      {"TemplateArgumentC", true},
    {"TemplateArgumentsC", true},    {"TemplateMethodC", true},
    {"EnumC", true},                 {"ClassInterfaceC", true},
    {"ClassC", true},                {"InterfaceC", false},
    {"StructC", true},               {"UnionC", false},
    {"TemplateClassC", true},        {"SynchronizedBlockC", true},
    {"UnnamedBlockC", false},        {"StaticBlockC", false},
    {"StatementsBlockC", false},     {"ExternCBlockC", false},
    {"AsmBlockC", false},            {"StatementAsm", false},
    {"UnknownAsm", true},            {"UnresolvedObjectC", true},
    {"ObjectPoolC", true},           {"ObjectFileC", true},
};

// Finds the class by pointer in a linear scan. The result -1 for an unregistered class equals the
// starting value of previous in the tests, so such a class fails the order check even when it
// comes first.
int registrationIndex(IClass* cls) {
    IRuntime* runtime = globalRuntime();
    for (int i = 0; i < runtime->getClassCount(); i++)
        if (runtime->getClassAt(i) == cls) return i;
    return -1;
}

TEST(RegistrationTest, ModelClassesInOrderAndCreatableByName) {
    // Registration has to come first, since the lookups by name below depend on it.
    registerCodeModelTestClasses();
    int previous = -1;
    for (const auto& [name, hasTable] : s_modelClasses) {
        IClass* cls = globalRuntime()->findClass(String(name));
        ASSERT_NE(cls, nullptr) << name;
        int index = registrationIndex(cls);
        // Only a rising index is asked for, not consecutive ones, so other classes may be
        // registered in between.
        EXPECT_GT(index, previous) << name << " out of order";
        previous = index;
        // An entry marked false expects null, so a class without a table of its own must not hand
        // out that of a base.
        EXPECT_EQ(cls->getFields() != nullptr, hasTable) << name;
        SmartObject<Object> object = globalRuntime()->createObject(String(name));
        ASSERT_TRUE(object) << name;
        // The object must be of exactly the named class; one of a base class would not do.
        EXPECT_EQ(object->getClass(), cls) << name;
    }
}

TEST(RegistrationTest, TokenNodeAndKeywordClasses) {
    registerCodeModelTestClasses();
    const char* names[] = {"ObjectTokenized", "ObjectTokenArray", "ObjectComment", "ObjectBlock", "ObjectNamedBlock",
                           "ObjectFileBlock", "CodeKeyword", "CodeOperator", "PreKeyword"};
    int previous = -1;
    // The first six names are node classes, checked for a field table and for their order; the
    // last three are keyword classes and need only be found.
    for (int i = 0; i < 6; i++) {
        IClass* cls = globalRuntime()->findClass(String(names[i]));
        ASSERT_NE(cls, nullptr) << names[i];
        EXPECT_NE(cls->getFields(), nullptr) << names[i];
        EXPECT_GT(registrationIndex(cls), previous) << names[i];
        previous = registrationIndex(cls);
    }
    for (int i = 6; i < 9; i++) EXPECT_NE(globalRuntime()->findClass(String(names[i])), nullptr) << names[i];
    // Made directly by the text parsers, never by name.
    EXPECT_EQ(globalRuntime()->findClass(String("ObjectTokenProp")), nullptr);
    // This class has a block count of its own, which differs from the 32 expected of ObjectBlock
    // below.
    EXPECT_EQ(ObjectComment::s_class.getElementsPerBlock(), 256);
}

TEST(RegistrationTest, FieldTablesNameTheMembers) {
    registerCodeModelTestClasses();
    const struct {
        IClass* cls;
        std::vector<const char*> fields;
    } tables[] = {
        {&ObjectTokenized::s_class, {"m_d", "m_parent"}},
        {&ObjectBlock::s_class, {"m_objects", "m_lineFirst", "m_lineLast"}},
        {&ClassC::s_class,
         {"m_qualifiers", "m_other", "m_baseClass", "m_fields", "m_interfaces", "m_friends", "m_flags",
          "m_flagsExtra"}},
        {&MethodC::s_class,
         {"m_namespace", "m_returnType", "m_params", "m_exceptions", "m_initializers", "m_other", "m_flags"}},
        {&VariableC::s_class, {"m_namespace", "m_flags", "m_lineNumber"}},
        {&DataTypeC::s_class, {"m_type", "m_arrays", "m_flags"}},
        {&ObjectPoolC::s_class,
         {"m_namespaces", "m_methods", "m_fields", "m_dataTypes", "m_identifiers", "m_nsMap", "m_constants",
          "m_constantsInt", "m_constantsDword", "m_expressions", "m_unresolved", "m_autoDataType"}},
        {&CodeOperator::s_class, {"m_flags", "m_precedence"}},
    };
    for (const auto& table : tables) {
        ObjectFields* fields = table.cls->getFields();
        ASSERT_NE(fields, nullptr) << text(table.cls->getClassName());
        // The count is asserted before the names are read, so every index in the loop is valid and
        // a field added to a class without an entry here fails. Names are compared by position, so
        // the order of a table counts too.
        ASSERT_EQ(fields->getFieldCount(), static_cast<int>(table.fields.size())) << text(table.cls->getClassName());
        for (size_t i = 0; i < table.fields.size(); i++)
            EXPECT_EQ(text(fields->getFieldName(static_cast<int>(i))), table.fields[i]);
    }
    // Transient parts of the pool are not archived.
    ObjectFields* pool = ObjectPoolC::s_class.getFields();
    // Being listed in a field table does not mean being saved: the flag decides, and the table of
    // the pool holds fields of both kinds.
    for (const char* name : {"m_namespaces", "m_methods", "m_fields", "m_unresolved"})
        EXPECT_TRUE(pool->getField(String(name))->hasFlag(ClassFieldInfo::kSerializable)) << name;
    for (const char* name : {"m_dataTypes", "m_identifiers", "m_autoDataType"})
        EXPECT_FALSE(pool->getField(String(name))->hasFlag(ClassFieldInfo::kSerializable)) << name;
}

// A model class's pool takes as many objects a block as fill the heap
// room a block of 32 takes: blocks of that count, taken from the heap one
// after another, lie one slot apart, never two (a block that left a rest
// too small for a free section would push the next one a slot further).
TEST(RegistrationTest, ModelPoolBlocksFillTheirHeapSlots) {
    registerCodeModelTestClasses();
    for (int objectSize : {24, 40, 48, 56, 64, 72, 88, 104, 112, 120, 152, 200, 264}) {
        int count = codemodel::fittedBlockCount(objectSize);
        // Fitting may only raise the count; 32 is the least a block holds.
        EXPECT_GE(count, 32) << objectSize;
        size_t stride = alignUp(static_cast<size_t>(objectSize), kObjectAlignment);
        size_t bytes = MemoryBlock::getSize(count, stride);
        size_t slot = blockAlignment(MemoryBlock::getSize(32, stride));
        // The fitted block rounds up to the same slot as one of 32 objects, so the additional
        // objects take no more heap room.
        EXPECT_EQ(blockAlignment(bytes), slot) << objectSize;
        std::vector<char*> blocks;
        // All 64 blocks are held at once, so each request has to find new room and the distances
        // between neighbours can be measured.
        for (int i = 0; i < 64; i++) blocks.push_back(static_cast<char*>(globalMemory().allocBlock(bytes)));
        int oneSlotApart = 0;
        for (size_t i = 1; i < blocks.size(); i++)
            if (blocks[i] && blocks[i - 1] && blocks[i] - blocks[i - 1] == static_cast<ptrdiff_t>(slot)) ++oneSlotApart;
        // 64 blocks give 63 neighbouring pairs, and 48 of them must lie exactly one slot apart in
        // rising order. The other 15 may be jumps to another place in the heap.
        EXPECT_GE(oneSlotApart, 48) << objectSize;
        // The checks above are EXPECT, which do not leave the test, so the blocks are given back
        // even after a failure.
        for (char* block : blocks) globalMemory().freeBlock(block);
    }
    // A size of zero gives nothing to fit, and the count stays at the plain 32.
    EXPECT_EQ(codemodel::fittedBlockCount(0), 32);
    // The classes of the model have the count; those of the token nodes
    // keep theirs.
    EXPECT_EQ(AssignmentExpressionC::s_class.getElementsPerBlock(),
              codemodel::fittedBlockCount(sizeof(AssignmentExpressionC)));
    // Equality with the helper would also hold if it returned 32 for everything; this shows that
    // fitting really raises the count for a class of the model.
    EXPECT_GT(AssignmentExpressionC::s_class.getElementsPerBlock(), 32);
    EXPECT_EQ(MethodC::s_class.getElementsPerBlock(), codemodel::fittedBlockCount(sizeof(MethodC)));
    EXPECT_EQ(ObjectBlock::s_class.getElementsPerBlock(), 32);
}

}  // namespace

}  // namespace RegistrationTestLocal
