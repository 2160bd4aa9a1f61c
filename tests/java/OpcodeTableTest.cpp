/*
 * Pins down the table of JVM instruction entries that InstructionType::get hands out by opcode.
 * Rows written out by hand are compared field by field; later tests cast an entry to the class
 * expected for its opcode and read the field that class adds, such as a constant, a local number,
 * a condition or an operator. Those casts are unchecked, so they lean on the class names that the
 * row test confirms for a sample of opcodes. The remaining tests cover the array element codes,
 * the registration of the classes with the runtime, and a library comparer.
 */
#include <gtest/gtest.h>

#include <set>

#include "codemodel/CodeTables.h"
#include "java/Instruction.h"
#include "lang/Number.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "util/OrderedVector.h"

namespace OpcodeTableTestLocal {

namespace {

// Copies by length rather than up to the first NUL, so an embedded NUL would show up as a
// difference. The std::string result also lets gtest compare by content with a literal and print
// both sides.
std::string text(const String& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

// One expected table entry, with the columns in the order the test below reads them.
struct Row {
    int opcode;
    const char* name;
    const char* cls;
    // size counts the bytes after the opcode: 1 for bipush, 4 for goto_w, but 0 for the two
    // switches, whose length varies. operands and results count values, not stack slots, so drem
    // has 2 and 1 although a double fills two slots. The invoke rows hold 0 for both, since the
    // real counts depend on the method called.
    int size, operands, results;
    // pool marks an operand that indexes the constant pool. local is set for iload, istore and
    // iinc, which name their local in an operand byte, and clear for aload_3, whose local is part
    // of the opcode. It is clear for ret as well.
    bool pool, local;
    // Data type code, 0 where the row gives none. The rows show 1 for references, 4 for double, 5
    // for float, 6 for int, 7 for long and 8 for short. A conversion carries its source type, so
    // i2l has 6 and not 7.
    int type;
};

// Rows with every column, including those where the counts or the data type
// depart from the JVM's stack effects or the mnemonic's first letter.
const Row kRows[] = {
    {0, "nop", "InstructionType", 0, 0, 0, false, false, 0},
    {1, "aconst_null", "PushConstType", 0, 0, 1, false, false, 1},
    {2, "iconst_m1", "PushConstType", 0, 0, 1, false, false, 6},
    {16, "bipush", "PushByteType", 1, 0, 1, false, false, 2},
    {17, "sipush", "PushShortType", 2, 0, 1, false, false, 8},
    {18, "ldc", "PushConstantType", 1, 0, 1, true, false, 0},
    {19, "ldc_w", "PushWideConstantType", 2, 0, 1, true, false, 0},
    {20, "ldc2_w", "PushWideConstantType", 2, 0, 1, true, false, 0},
    {21, "iload", "PushLocalExType", 1, 0, 1, false, true, 6},
    {45, "aload_3", "PushLocalType", 0, 0, 1, false, false, 1},
    {46, "iaload", "PushLocalArrayType", 0, 0, 1, false, false, 6},
    {54, "istore", "PopLocalExType", 1, 1, 0, false, true, 6},
    {78, "astore_3", "PopLocalType", 0, 1, 0, false, false, 1},
    {79, "iastore", "PopLocalArrayType", 0, 3, 0, false, false, 6},
    {88, "pop2", "PopType", 0, 1, 0, false, false, 0},
    {89, "dup", "DupType", 0, 1, 2, false, false, 0},
    {94, "dup2_x2", "DupType", 0, 1, 2, false, false, 0},
    {95, "swap", "SwapType", 0, 2, 2, false, false, 0},
    {96, "iadd", "ArithmeticType", 0, 2, 1, false, false, 6},
    {115, "drem", "ArithmeticType", 0, 2, 1, false, false, 4},
    {116, "ineg", "UnaryOpType", 0, 1, 1, false, false, 6},
    {120, "ishl", "ShiftType", 0, 2, 1, false, false, 6},
    {126, "iand", "LogicalType", 0, 2, 1, false, false, 6},
    {132, "iinc", "IncType", 2, 0, 0, false, true, 6},
    {133, "i2l", "ConvertType", 0, 1, 1, false, false, 6},
    {146, "i2c", "ConvertType", 0, 1, 1, false, false, 6},
    {148, "lcmp", "CompareType", 0, 2, 1, false, false, 7},
    {150, "fcmpg", "CompareType", 0, 2, 1, false, false, 5},
    {153, "ifeq", "IfZeroType", 2, 1, 0, false, false, 6},
    {159, "if_icmpeq", "IfIntType", 2, 2, 0, false, false, 6},
    {165, "if_acmpeq", "IfRefType", 2, 2, 0, false, false, 1},
    {167, "goto", "GotoType", 2, 0, 0, false, false, 0},
    {168, "jsr", "BranchType", 2, 0, 0, false, false, 0},
    {169, "ret", "ReturnVoidType", 1, 0, 0, false, false, 0},
    {170, "tableswitch", "TableSwitchType", 0, 1, 0, false, false, 0},
    {171, "lookupswitch", "LookupSwitchType", 0, 1, 0, false, false, 0},
    {172, "ireturn", "ReturnType", 0, 1, 0, false, false, 6},
    {177, "return", "ReturnVoidType", 0, 0, 0, false, false, 0},
    {178, "getstatic", "GetStaticFieldType", 2, 0, 1, true, false, 0},
    {179, "putstatic", "SetStaticFieldType", 2, 0, 0, true, false, 0},
    {180, "getfield", "GetFieldType", 2, 1, 1, true, false, 0},
    {181, "putfield", "SetFieldType", 2, 1, 0, true, false, 0},
    {182, "invokevirtual", "InvokeVirtualType", 2, 0, 0, true, false, 0},
    {185, "invokeinterface", "InvokeInterfaceType", 4, 0, 0, true, false, 0},
    {186, "invokedynamic", "InstructionType", 4, 0, 0, true, false, 0},
    {187, "new", "NewType", 2, 0, 1, true, false, 0},
    {188, "newarray", "NewPrimitiveArrayType", 1, 1, 1, false, false, 0},
    {189, "anewarray", "NewArrayType", 2, 1, 1, true, false, 1},
    {190, "arraylength", "UnaryOpType", 0, 1, 1, false, false, 0},
    {191, "athrow", "ThrowType", 0, 1, 0, false, false, 1},
    {192, "checkcast", "CheckCastType", 2, 1, 1, true, false, 0},
    {193, "instanceof", "InstanceofType", 2, 1, 1, true, false, 0},
    {194, "monitorenter", "InstructionType", 0, 0, 0, false, false, 0},
    {196, "wide", "InstructionType", 0, 0, 0, false, false, 0},
    {197, "multianewarray", "NewObjectArrayType", 3, 0, 0, false, false, 0},
    {198, "ifnull", "IfNullType", 2, 1, 0, false, false, 0},
    {200, "goto_w", "WideBranchType", 4, 0, 0, false, false, 0},
    {201, "jsr_w", "WideBranchType", 4, 0, 0, false, false, 0},
};

TEST(OpcodeTable, RowsCarryTheirClassSizesCountsFlagsAndType) {
    for (const Row& row : kRows) {
        // Adds the mnemonic to a failure message, since all rows share the same assertions.
        SCOPED_TRACE(row.name);
        InstructionType* entry = InstructionType::get(row.opcode);
        // Has to be fatal, because the lines below dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(text(entry->m_name), row.name);
        EXPECT_EQ(entry->m_opcode, row.opcode);
        // Asks the object for its run-time class, so an entry built from a base class fails here
        // even when its numbers are right. The casts in the later tests depend on this.
        EXPECT_EQ(text(entry->getClass()->getClassName()), row.cls);
        EXPECT_EQ(entry->m_size, row.size);
        EXPECT_EQ(entry->m_operandCount, row.operands);
        EXPECT_EQ(entry->m_resultCount, row.results);
        EXPECT_EQ(entry->m_usesConstantPool, row.pool);
        EXPECT_EQ(entry->m_usesLocal, row.local);
        EXPECT_EQ(entry->m_dataType, row.type);
    }
}

// Walks opcodes 0 to 201 without a gap, then probes both sides of that range.
TEST(OpcodeTable, LookupAnswersTheStandardOpcodesOnly) {
    std::set<std::string> names;
    InstructionType* first = InstructionType::get(0);
    for (int opcode = 0; opcode <= 201; ++opcode) {
        InstructionType* entry = InstructionType::get(opcode);
        ASSERT_NE(entry, nullptr) << opcode;
        // Compares pointers: two lookups must give the very same entry, not an equal copy.
        EXPECT_EQ(entry, InstructionType::get(opcode));
        EXPECT_EQ(entry->m_opcode, opcode);
        names.insert(text(entry->m_name));
    }
    // A set drops duplicates, so 202 names for 202 opcodes means that no mnemonic is used twice.
    EXPECT_EQ(names.size(), 202u);
    // The pointer was taken before the loop, so this fails if any lookup in between rebuilt the
    // table.
    EXPECT_EQ(first, InstructionType::get(0));
    EXPECT_EQ(text(InstructionType::get(201)->m_name), "jsr_w");
    // The opcodes the JVM reserves (202, 254 and 255) get null like the unassigned 203 and 253 and
    // the out-of-range -1 and 256. Code that reads raw bytes must therefore test for null.
    for (int opcode : {-1, 202, 203, 253, 254, 255, 256}) EXPECT_EQ(InstructionType::get(opcode), nullptr) << opcode;
}

TEST(OpcodeTable, CommentsKeepTheirExactText) {
    // The double blanks in "int <  zero" and the blank at the end of two texts belong to the
    // expected value. Tidying them here would break the comparison.
    const std::pair<int, const char*> comments[] = {
        {153, "Branch if int == zero "}, {154, "Branch if int != zero"}, {155, "Branch if int <  zero"},
        {157, "Branch if int >  zero"},  {194, "Enter monitor for object "}, {195, "Exit monitor for object"},
        {121, "Shift left"},             {120, "Shift left int"},        {150, "Compare float"},
        {27, "Load int from local variable"}, {75, "Store reference into local variable"},
        {51, "Load byte or boolean from array"}, {84, "Store into byte or boolean array"},
        {186, "Invoke a dynamically-computed call site"},
        {183, "Invoke instance method; special handling for superclass, private, and instance initialization "
              "method invocations"},
        {94, "Duplicate the top one or two operand stack values and insert two, three, or four values down"},
        {201, "Jump subroutine (wide index)"}};
    for (const auto& [opcode, comment] : comments) EXPECT_EQ(text(InstructionType::get(opcode)->m_comment), comment);
    // Only the two rows above end with a blank.
    int trailing = 0;
    // Looks at the whole table rather than the sample above, so a trailing blank on an unlisted
    // opcode also changes the count.
    for (int opcode = 0; opcode <= 201; ++opcode) {
        const String& comment = InstructionType::get(opcode)->m_comment;
        // Must stop the test on an empty comment, since charAt below would otherwise be asked for
        // index -1.
        ASSERT_GT(comment.length(), 0) << opcode;
        if (comment.charAt(comment.length() - 1) == ' ') ++trailing;
    }
    EXPECT_EQ(trailing, 2);
}

// The short constant instructions keep their value as a boxed object whose class matches the type
// pushed.
TEST(OpcodeTable, PushedConstantsAreBoxedNumbers) {
    // aconst_null stores a null pointer, so code that reads m_constant has to expect null.
    EXPECT_EQ(static_cast<PushConstType*>(InstructionType::get(1))->m_constant, nullptr);
    // Opcodes 2 to 8 run from iconst_m1 to iconst_5, hence opcode - 3: 2 gives -1, 3 gives 0 and 8
    // gives 5.
    for (int opcode = 2; opcode <= 8; ++opcode) {
        Object* constant = static_cast<PushConstType*>(InstructionType::get(opcode))->m_constant;
        // The class is checked first because the static_cast after it is not checked at run time.
        ASSERT_TRUE(Integer::s_class.isKindOf(constant));
        EXPECT_EQ(static_cast<Integer*>(constant)->intValue(), opcode - 3);
    }
    Object* lconst1 = static_cast<PushConstType*>(InstructionType::get(10))->m_constant;
    ASSERT_TRUE(Long::s_class.isKindOf(lconst1));
    EXPECT_EQ(static_cast<int64_t>(*static_cast<Long*>(lconst1)), 1);
    Object* fconst2 = static_cast<PushConstType*>(InstructionType::get(13))->m_constant;
    ASSERT_TRUE(Float::s_class.isKindOf(fconst2));
    // Compares the printed forms, so the expected text comes from Float itself and no number
    // format is spelled out here.
    EXPECT_EQ(text(fconst2->toString()), text(Float(2.0f).toString()));
    EXPECT_TRUE(Double::s_class.isKindOf(static_cast<PushConstType*>(InstructionType::get(15))->m_constant));
}

TEST(OpcodeTable, LocalNumbersOfTheShortForms) {
    // Five types with four locals each: 26 is iload_0 and gives 0, 45 is aload_3 and gives (45 -
    // 26) % 4 = 3.
    for (int opcode = 26; opcode <= 45; ++opcode)
        EXPECT_EQ(static_cast<PushLocalType*>(InstructionType::get(opcode))->m_localVar, (opcode - 26) % 4);
    // The stores repeat the pattern from 59, istore_0, to 78, astore_3.
    for (int opcode = 59; opcode <= 78; ++opcode)
        EXPECT_EQ(static_cast<PopLocalType*>(InstructionType::get(opcode))->m_localVar, (opcode - 59) % 4);
    // In the long forms the local comes from the operand byte, so the table can only hold a
    // filler. It differs by family: -1 for the load, 0 for the store.
    EXPECT_EQ(static_cast<PushLocalType*>(InstructionType::get(21))->m_localVar, -1);
    EXPECT_EQ(static_cast<PopLocalType*>(InstructionType::get(54))->m_localVar, 0);
}

TEST(OpcodeTable, ConditionsFollowTheJvmOrder) {
    // Codes 1 to 6 mean eq, ne, lt, ge, gt, le, the order of the opcodes from ifeq. So 153 gives
    // 1, 158 gives 6, and counting restarts at 159 and 165. The null tests and the unconditional
    // jumps hold 0, so 0 alone does not tell ifnull from goto.
    const std::pair<int, int> conditions[] = {{153, 1}, {154, 2}, {155, 3}, {156, 4}, {157, 5}, {158, 6},
                                              {159, 1}, {164, 6}, {165, 1}, {166, 2}, {198, 0}, {199, 0},
                                              {167, 0}, {168, 0}, {200, 0}, {201, 0}};
    for (const auto& [opcode, condition] : conditions)
        EXPECT_EQ(static_cast<BranchType*>(InstructionType::get(opcode))->m_condition, condition) << opcode;
}

TEST(OpcodeTable, OperatorsAndTypesOfArithmeticLogicAndConversions) {
    struct Case {
        int opcode, op;
        // Name of the expected operand type, or null where the entry must have none.
        const String* type;
    };
    const Case cases[] = {{96, OperatorId::kPlus, &TypeInteger::s_name},   {101, OperatorId::kMinus, &TypeLong::s_name},
                          {106, OperatorId::kStar, &TypeFloat::s_name},    {111, OperatorId::kSlash, &TypeDouble::s_name},
                          {115, OperatorId::kModulo, &TypeDouble::s_name}, {126, 9, &TypeInteger::s_name},
                          {129, 57, &TypeLong::s_name},                    {130, 52, &TypeInteger::s_name},
                          {120, 0, nullptr},                               {148, 0, nullptr}};
    for (const Case& c : cases) {
        // Shift and compare entries are read through BinaryOpType too, but hold operator 0 and no
        // operand type: see ishl (120) and lcmp (148).
        BinaryOpType* entry = static_cast<BinaryOpType*>(InstructionType::get(c.opcode));
        EXPECT_EQ(entry->m_operator, c.op) << c.opcode;
        // The entry's type is compared by address, which works only while getBasicType returns the
        // same object for a given name.
        if (c.type)
            EXPECT_EQ(entry->m_operandType, TypeBase::getBasicType(*c.type).get()) << c.opcode;
        else
            EXPECT_EQ(entry->m_operandType, nullptr) << c.opcode;
    }
    // m_targetType is the type converted to, while m_dataType in the rows above is the source: i2l
    // (133) has long here and int there.
    const std::pair<int, const String*> targets[] = {{133, &TypeLong::s_name},  {139, &TypeInteger::s_name},
                                                      {144, &TypeFloat::s_name}, {145, &TypeByte::s_name},
                                                      {146, &TypeChar::s_name},  {147, &TypeShort::s_name}};
    for (const auto& [opcode, name] : targets)
        EXPECT_EQ(static_cast<ConvertType*>(InstructionType::get(opcode))->m_targetType,
                  TypeBase::getBasicType(*name).get())
            << opcode;
}

TEST(OpcodeTable, NewArrayElementCodes) {
    // These are the operand codes the JVM defines for newarray, 4 for boolean up to 11 for long.
    const std::pair<int, const String*> codes[] = {{4, &TypeBoolean::s_name}, {5, &TypeChar::s_name},
                                                   {6, &TypeFloat::s_name},   {7, &TypeDouble::s_name},
                                                   {8, &TypeByte::s_name},    {9, &TypeShort::s_name},
                                                   {10, &TypeInteger::s_name}, {11, &TypeLong::s_name}};
    for (const auto& [code, name] : codes)
        EXPECT_EQ(getNewArrayElementType(code).get(), TypeBase::getBasicType(*name).get()) << code;
    // Codes outside 4 to 11 give an empty pointer. 3 and 12 test the two edges.
    for (int code : {-1, 0, 3, 12, 255}) EXPECT_FALSE(getNewArrayElementType(code)) << code;
}

TEST(OpcodeTable, ClassesRegisterOnceWithTheirFieldLists) {
    // The first call makes sure the classes are registered whatever ran earlier, so the count
    // taken next is stable. The second call must then add nothing.
    registerInstructionClasses();
    const int before = globalRuntime()->getClassCount();
    registerInstructionClasses();
    EXPECT_EQ(globalRuntime()->getClassCount(), before);
    for (const char* name : {"InstructionType", "PushConstType", "IfNullType", "ThrowType", "Instruction",
                             "LookupSwitch", "TableSwitch", "Constant"})
        EXPECT_NE(globalRuntime()->findClass(String(name)), nullptr) << name;
    ObjectFields* fields = InstructionType::s_class.getFields();
    ASSERT_NE(fields, nullptr);
    const char* names[] = {"m_name", "m_opcode", "m_size", "m_operandCount", "m_resultCount",
                           "m_comment", "m_usesConstantPool", "m_usesLocal", "m_dataType"};
    // Fatal, because the loop below indexes nine names. The order is checked as well as the names.
    ASSERT_EQ(fields->getFieldCount(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(text(fields->getFieldName(i)), names[i]);
    EXPECT_EQ(text(PushConstType::s_class.getFields()->getFieldName(0)), "m_constant");
    EXPECT_EQ(text(PushLocalType::s_class.getFields()->getFieldName(0)), "m_localVar");
    EXPECT_EQ(text(BranchType::s_class.getFields()->getFieldName(0)), "m_condition");
    // PopLocalType has an m_localVar, read in a test above, but publishes no field list. Callers
    // of getFields must allow for null.
    EXPECT_EQ(PopLocalType::s_class.getFields(), nullptr);
    // The families are told apart by the class chain.
    EXPECT_TRUE(IfType::s_class.isKindOf(InstructionType::get(198)));
    // ldc2_w has the class PushWideConstantType in the rows, so this shows that the wide form also
    // counts as a PushConstantType.
    EXPECT_TRUE(PushConstantType::s_class.isKindOf(InstructionType::get(20)));
    // goto belongs to the branches but not to the IfType family, which ifnull above does belong
    // to.
    EXPECT_FALSE(IfType::s_class.isKindOf(InstructionType::get(167)));
}

}  // namespace

// The library's default comparer shares its name with the JVM's compare
// family; in one program each must still run its own code.
TEST(OpcodeTableTest, LibraryComparerBesideCompareFamily) {
    OrderedVector v;
    // The smart pointers hold the three numbers until the test ends, after the last findIndex.
    SmartObject<Integer> a = makeObject<Integer>(3), b = makeObject<Integer>(1), c = makeObject<Integer>(2);
    // Added as 3, 1, 2, so neither rising nor falling input can hide a comparer that does not
    // order them.
    for (Integer* n : {a.get(), b.get(), c.get()}) v.add(n);
    ASSERT_EQ(v.size(), 3);
    // Asks only that each number is found, not at which index.
    for (Integer* n : {a.get(), b.get(), c.get()}) EXPECT_GE(v.findIndex(n), 0);
}

}  // namespace OpcodeTableTestLocal
