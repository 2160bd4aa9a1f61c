// The C-family keyword and operator tables as data. Keyword and operator
// tokens carry these ids, so the ids are the same in every dictionary, in
// stored token streams, in the code model and in generated text; the
// CodeKeyword and CodeOperator objects are built from these rows.
#pragma once

#include <cstdint>

// Keyword ids: 0-10 the preprocessor directives, then the C-family
// keywords (alphabetical up to "while"), C#'s and the object-definition
// language's.
namespace KeywordId {
enum : int {
    kPreDefine = 0, kPreElif, kPreElse, kPreEndif, kPreError, kPreIf, kPreIfdef, kPreIfndef, kPreInclude,
    kPrePragma, kPreUndef,
    kAbstract = 11, kAsm, kAuto, kBoolean, kBreak, kByte, kCase, kCatch, kChar, kClass,
    kConst = 21, kContinue, kDefault, kDelete, kDo, kDouble, kElse, kEnum, kExtends, kExtern,
    kFalse = 31, kFinal, kFinally, kFloat, kFor, kFriend, kGoto, kIf, kImplements, kImport,
    kInline = 41, kInstanceof, kInt, kInterface, kLong, kNamespace, kNative, kNew, kNull, kOperator,
    kPackage = 51, kPrivate, kProtected, kPublic, kRegister, kReturn, kShort, kSigned, kSizeof, kStatic,
    kStrictfp = 61, kStruct, kSuper, kSwitch, kSynchronized, kTemplate, kThis, kThrow, kThrows, kTransient,
    kTrue = 71, kTry, kTypedef, kUnion, kUnsigned, kVirtual, kVoid, kVolatile, kWhile,
    kInternal = 80, kOverride, kSealed, kBase, kUsing, kGet, kSet, kBool, kString,
    kWord = 89, kDword, kJchar, kDate, kTime, kTimeStamp, kDecimal, kNumeric,
    kBitfield = 97, kSelector, kZero, kPrimary, kIndex, kNotNull, kParent, kUnique, kAscending, kInclude,
    kVariable = 107, kPacking, kPadding,
    kCount = 110
};
}

namespace OperatorId {
enum : int {
    kNot = 1, kNotEqual, kQuote, kHash, kHashHash, kModulo, kModuloAssign, kAnd, kLogicalAnd, kAndAssign,
    kApostrophe = 11, kOpenParen, kCloseParen, kStar, kMultiplyAssign, kPlus, kIncrement, kPlusAssign,
    kComma, kMinus,
    kDecrement = 21, kMinusAssign, kArrow, kArrowStar, kDot, kDotStar, kEllipsis, kSlash, kCommentStart,
    kLineComment,
    kDivideAssign = 31, kColon, kScope, kSemicolon, kLess, kShiftLeft, kShiftLeftAssign, kLessEqual,
    kAssign, kEqual,
    kGreater = 41, kGreaterEqual, kShiftRight, kShiftRightAssign, kUnsignedShiftRight,
    kUnsignedShiftRightAssign, kQuestion, kOpenBracket, kBrackets, kBackslash,
    kCloseBracket = 51, kXor, kXorAssign, kOpenBrace, kOr, kOrAssign, kLogicalOr, kCloseBrace, kTilde,
    kCommentEnd,
    kParens = 61, kHexPrefix,
    kCount = 66
};
}

// Keyword flags (CodeKeyword::m_flags).
enum : uint32_t {
    keywordStatement = 0x001,
    keywordClassKind = 0x002,
    keywordAccess = 0x004,
    keywordControl = 0x008,
    keywordBasicType = 0x010,
    keywordQualifier = 0x020,
    keywordMethodModifier = 0x040,
    keywordClassModifier = 0x080,
    keywordConstant = 0x100,
};

// Operator flags (CodeOperator::m_flags).
enum : uint16_t {
    operatorBinary = 0x01,
    operatorAssignment = 0x02,
    operatorComparison = 0x04,
    operatorSeparator = 0x08,
    operatorMember = 0x10,
    operatorUnary = 0x20,
};

struct CodeKeywordRow {
    int id;
    const char* text;
    uint32_t flags;
    bool preprocessor;  // made as a PreKeyword
};

struct CodeOperatorRow {
    int id;
    const char* text;
    uint16_t flags;
    uint8_t precedence;  // lower binds tighter
};

struct CodeIdList {
    const uint8_t* ids;
    int count;
};

// Every keyword (ids 0 to 109, each once) and every operator (ids 1 to 62).
const CodeKeywordRow* codeKeywordRows(int* count);
const CodeOperatorRow* codeOperatorRows(int* count);

// The keyword sets the language dictionaries are assembled from, each in
// the order its entries are added.
namespace CodeKeywordSets {
extern const CodeIdList preprocessor;
extern const CodeIdList control;
extern const CodeIdList basicTypes;
extern const CodeIdList javaBasicTypes;
extern const CodeIdList c;
extern const CodeIdList cpp;
extern const CodeIdList object;
extern const CodeIdList java;
extern const CodeIdList csharp;
extern const CodeIdList definitionConstants;
extern const CodeIdList definitionKinds;
extern const CodeIdList definitionTypes;
extern const CodeIdList definitionAttributes;
}  // namespace CodeKeywordSets

// The class-system macro names in their fixed order.
constexpr int kClassSystemMacroCount = 15;
extern const char* const g_classSystemMacroNames[kClassSystemMacroCount];
