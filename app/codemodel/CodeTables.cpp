/*
 * Holds the constant data behind the keyword and operator entries: rows with an id, a text and
 * flags, plus a precedence for operators. The id ties the parts together: it picks the entry's
 * slot, and the lists below name keywords by the same ids, grouped by language and by use. As the
 * lists are bare numbers, changing a row's id means changing each list that holds it. Two
 * functions hand out the rows with their count, and the lists go out as pairs of pointer and
 * length.
 */
#include "codemodel/CodeTables.h"

namespace {

// Ids run from 0 to 109 without a gap. A further row needs a new id and a KeywordId::kCount above
// it, since that is the table's size. Flags combine where a word has several uses: final is a
// qualifier, a method modifier and a class modifier. With flags of 0, hasFlag is false for
// whatever it is asked. The last column makes the entry a PreKeyword.
const CodeKeywordRow s_keywordRows[] = {
    {0, "#define", 0, true},
    {1, "#elif", 0, true},
    {2, "#else", 0, true},
    {3, "#endif", 0, true},
    {4, "#error", 0, true},
    {5, "#if", 0, true},
    {6, "#ifdef", 0, true},
    {7, "#ifndef", 0, true},
    {8, "#include", 0, true},
    {9, "#pragma", 0, true},
    {10, "#undef", 0, true},
    {11, "abstract", keywordClassModifier, false},
    {12, "asm", 0, false},
    {13, "auto", keywordQualifier, false},
    {14, "boolean", keywordBasicType, false},
    {15, "break", keywordStatement, false},
    {16, "byte", keywordBasicType, false},
    {17, "case", 0, false},
    {18, "catch", keywordControl, false},
    {19, "char", keywordBasicType, false},
    {20, "class", keywordClassKind, false},
    {21, "const", keywordQualifier, false},
    {22, "continue", keywordStatement, false},
    {23, "default", 0, false},
    {24, "delete", keywordStatement, false},
    {25, "do", keywordControl, false},
    {26, "double", keywordBasicType, false},
    {27, "else", keywordControl, false},
    {28, "enum", keywordClassKind, false},
    {29, "extends", 0, false},
    {30, "extern", keywordQualifier | keywordMethodModifier, false},
    {31, "false", keywordConstant, false},
    {32, "final", keywordQualifier | keywordMethodModifier | keywordClassModifier, false},
    {33, "finally", keywordControl, false},
    {34, "float", keywordBasicType, false},
    {35, "for", keywordControl, false},
    {36, "friend", keywordStatement, false},
    {37, "goto", keywordStatement, false},
    {38, "if", keywordControl, false},
    {39, "implements", 0, false},
    {40, "import", keywordStatement, false},
    {41, "inline", keywordMethodModifier, false},
    {42, "instanceof", 0, false},
    {43, "int", keywordBasicType, false},
    {44, "interface", keywordClassKind, false},
    {45, "long", keywordBasicType, false},
    {46, "namespace", 0, false},
    {47, "native", keywordMethodModifier, false},
    {48, "new", keywordStatement, false},
    {49, "null", keywordConstant, false},
    {50, "operator", 0, false},
    {51, "package", keywordStatement, false},
    {52, "private", keywordAccess, false},
    {53, "protected", keywordAccess, false},
    {54, "public", keywordAccess, false},
    {55, "register", keywordQualifier, false},
    {56, "return", keywordStatement, false},
    {57, "short", keywordBasicType, false},
    {58, "signed", keywordBasicType, false},
    {59, "sizeof", 0, false},
    {60, "static", keywordQualifier | keywordMethodModifier, false},
    {61, "strictfp", keywordClassModifier | keywordMethodModifier, false},
    {62, "struct", keywordClassKind, false},
    {63, "super", 0, false},
    {64, "switch", keywordControl, false},
    {65, "synchronized", keywordMethodModifier, false},
    {66, "template", 0, false},
    {67, "this", 0, false},
    {68, "throw", keywordStatement, false},
    {69, "throws", 0, false},
    {70, "transient", keywordQualifier, false},
    {71, "true", keywordConstant, false},
    {72, "try", keywordControl, false},
    {73, "typedef", keywordStatement, false},
    {74, "union", keywordClassKind, false},
    {75, "unsigned", keywordBasicType, false},
    {76, "virtual", keywordMethodModifier, false},
    {77, "void", keywordBasicType, false},
    {78, "volatile", keywordQualifier, false},
    {79, "while", keywordControl, false},
    {80, "internal", keywordAccess, false},
    {81, "override", keywordQualifier | keywordMethodModifier | keywordClassModifier, false},
    {82, "sealed", keywordQualifier | keywordMethodModifier | keywordClassModifier, false},
    {83, "base", 0, false},
    {84, "using", keywordStatement, false},
    {85, "get", 0, false},
    {86, "set", 0, false},
    {87, "bool", keywordBasicType, false},
    {88, "string", keywordBasicType, false},
    {89, "word", keywordBasicType, false},
    {90, "dword", keywordBasicType, false},
    {91, "jchar", keywordBasicType, false},
    {92, "Date", keywordBasicType, false},
    {93, "Time", keywordBasicType, false},
    {94, "TimeStamp", keywordBasicType, false},
    {95, "Decimal", keywordBasicType, false},
    {96, "Numeric", keywordBasicType, false},
    {97, "bitfield", keywordQualifier, false},
    {98, "selector", keywordQualifier, false},
    {99, "zero", keywordConstant, false},
    {100, "primary", keywordQualifier, false},
    {101, "index", keywordQualifier, false},
    {102, "notNull", keywordQualifier, false},
    {103, "parent", keywordQualifier, false},
    {104, "unique", keywordQualifier, false},
    {105, "ascending", keywordQualifier, false},
    {106, "include", keywordQualifier, false},
    {107, "variable", keywordClassModifier, false},
    {108, "packing", keywordClassModifier, false},
    {109, "padding", 0, false},
};

// A lower precedence binds tighter: * has 12 and + has 14, so a + b * c groups as a + (b * c). A
// sign with both a unary and a binary use has one row, and its number is that of the binary use: -
// has 14, while the purely unary ! and ~ have 10. Ids start at 1, which leaves 0 free to mean no
// operator.
const CodeOperatorRow s_operatorRows[] = {
    {1, "!", operatorUnary, 10},
    {2, "!=", operatorComparison, 20},
    {3, "\"", 0, 10},
    {4, "#", 0, 40},
    {5, "##", 0, 40},
    {6, "%", operatorBinary, 12},
    {7, "%=", operatorAssignment, 34},
    {8, "&", operatorBinary | operatorUnary, 22},
    {9, "&&", operatorComparison, 28},
    {10, "&=", operatorAssignment, 34},
    {11, "'", 0, 10},
    {12, "(", operatorSeparator, 10},
    {13, ")", operatorSeparator, 10},
    {14, "*", operatorBinary | operatorUnary, 12},
    {15, "*=", operatorAssignment, 34},
    {16, "+", operatorBinary | operatorUnary, 14},
    {17, "++", operatorUnary, 10},
    {18, "+=", operatorAssignment, 34},
    {19, ",", operatorSeparator, 40},
    {20, "-", operatorBinary | operatorUnary, 14},
    {21, "--", operatorUnary, 10},
    {22, "-=", operatorAssignment, 34},
    {23, "->", operatorMember, 10},
    {24, "->*", operatorMember, 10},
    {25, ".", operatorMember, 10},
    {26, ".*", operatorMember, 10},
    {27, "...", 0, 10},
    {28, "/", operatorBinary, 12},
    {29, "/*", 0, 10},
    {30, "//", 0, 10},
    {31, "/=", operatorAssignment, 34},
    {32, ":", operatorSeparator, 32},
    {33, "::", operatorSeparator | operatorMember, 10},
    {34, ";", operatorSeparator, 40},
    {35, "<", operatorComparison, 18},
    {36, "<<", operatorBinary, 16},
    {37, "<<=", operatorAssignment, 34},
    {38, "<=", operatorComparison, 18},
    {39, "=", operatorAssignment, 34},
    {40, "==", operatorComparison, 20},
    {41, ">", operatorComparison, 18},
    {42, ">=", operatorComparison, 18},
    {43, ">>", operatorBinary, 16},
    {44, ">>=", operatorAssignment, 34},
    {45, ">>>", operatorBinary, 16},
    {46, ">>>=", operatorAssignment, 34},
    {47, "?", operatorSeparator, 32},
    {48, "[", 0, 10},
    {49, "[]", 0, 10},
    {50, "\\", 0, 10},
    {51, "]", 0, 10},
    {52, "^", operatorBinary, 24},
    {53, "^=", operatorAssignment, 34},
    {54, "{", operatorSeparator, 40},
    {55, "|", operatorBinary, 26},
    {56, "|=", operatorAssignment, 34},
    {57, "||", operatorComparison, 30},
    {58, "}", operatorSeparator, 40},
    {59, "~", operatorUnary, 10},
    {60, "*/", 0, 10},
    {61, "()", operatorSeparator, 10},
    {62, "0x", 0, 10},
};

// The same ids as the rows marked true in the last column; a new directive belongs in both places.
const uint8_t s_preprocessor[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// From if to return. Membership differs from the keywordControl flag: case, default, break,
// continue, goto and return lack the flag, while try, catch and finally have it but stand in
// s_object.
const uint8_t s_control[] = {38, 27, 35, 25, 79, 64, 17, 23, 15, 22, 37, 56};
// The last id, 60, is static, which has no basic type flag. It is listed here and in the Java
// list, not in s_c.
const uint8_t s_basicTypes[] = {19, 26, 34, 43, 45, 57, 58, 75, 77, 60};
// Java has no "signed" or "unsigned": they are names there.
const uint8_t s_javaBasicTypes[] = {19, 26, 34, 43, 45, 57, 77, 60};
const uint8_t s_c[] = {12, 41, 59, 28, 73, 62, 74, 13, 21, 30, 55, 78};
// From namespace to delete. The words class, new, this and the access words are in s_object
// instead.
const uint8_t s_cpp[] = {46, 50, 66, 76, 36, 24};
const uint8_t s_object[] = {20, 48, 52, 53, 54, 67, 68, 72, 18, 33, 69};
// Holds boolean and byte, which s_javaBasicTypes does not, so the Java type words are spread over
// both lists.
const uint8_t s_java[] = {11, 14, 16, 29, 31, 32, 39, 40, 42, 44, 49, 51, 63, 65, 47, 61, 70, 71};
// Shares ids with other lists, such as abstract and null with s_java or virtual and namespace with
// s_cpp; one entry then serves several languages.
const uint8_t s_csharp[] = {76, 11, 16, 31, 44, 49, 71, 46, 82, 83, 84, 80, 81, 85, 86, 87, 88};
// The words false, null, true and zero have the constant flag; transient, const and default are
// listed with them without it.
const uint8_t s_definitionConstants[] = {31, 49, 70, 71, 99, 21, 23};
const uint8_t s_definitionKinds[] = {46, 20, 44, 28, 62, 74};
const uint8_t s_definitionTypes[] = {19, 26, 34, 43, 45, 57, 77, 14, 16, 89, 90, 91, 88, 92, 95, 96};
// The ids from 97 to 109 except 99, which is zero and stands in s_definitionConstants.
const uint8_t s_definitionAttributes[] = {100, 101, 102, 103, 104, 105, 97, 98, 107, 108, 109, 106};

// Taking the array by reference lets N be deduced, so the length always fits the array: s_cpp
// gives 6. The list keeps only the address, which stays valid because the arrays are static.
template <int N>
constexpr CodeIdList idList(const uint8_t (&ids)[N]) {
    return CodeIdList{ids, N};
}

}  // namespace

// The count is written without a test, so the pointer must not be null. It follows from the
// array's size, 110 rows at present, and the rows stay owned here.
const CodeKeywordRow* codeKeywordRows(int* count) {
    *count = static_cast<int>(sizeof(s_keywordRows) / sizeof(s_keywordRows[0]));
    return s_keywordRows;
}

// There are 62 rows for ids 1 to 62, while the operator table has slots 0 to 65, so slots 0 and 63
// to 65 stay empty.
const CodeOperatorRow* codeOperatorRows(int* count) {
    *count = static_cast<int>(sizeof(s_operatorRows) / sizeof(s_operatorRows[0]));
    return s_operatorRows;
}

namespace CodeKeywordSets {
const CodeIdList preprocessor = idList(s_preprocessor);
const CodeIdList control = idList(s_control);
const CodeIdList basicTypes = idList(s_basicTypes);
const CodeIdList javaBasicTypes = idList(s_javaBasicTypes);
const CodeIdList c = idList(s_c);
const CodeIdList cpp = idList(s_cpp);
const CodeIdList object = idList(s_object);
const CodeIdList java = idList(s_java);
const CodeIdList csharp = idList(s_csharp);
const CodeIdList definitionConstants = idList(s_definitionConstants);
const CodeIdList definitionKinds = idList(s_definitionKinds);
const CodeIdList definitionTypes = idList(s_definitionTypes);
const CodeIdList definitionAttributes = idList(s_definitionAttributes);
}  // namespace CodeKeywordSets

// The array's size is the constant, not the number of names: too many names do not compile, but
// too few leave null pointers at the end, which getClassSystemMacroNames would pass to String. Its
// order carries over to the name list and the token array.
const char* const g_classSystemMacroNames[kClassSystemMacroCount] = {
    "Public_Interface", "Private_Interface", "Declare_Object", "Declare_Serial_Object",
    "Declare_ObjectMemory", "Declare_New_Delete", "Declare_Interface_Object", "Declare_Interface_Support",
    "Declare_Interface_Derived", "Begin_Interface_Map", "Begin_Interface_Map_Derived", "Interface",
    "InterfaceEx", "Aggregate", "End_Interface_Map",
};
