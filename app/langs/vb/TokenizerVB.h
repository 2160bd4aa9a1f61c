// Visual Basic source files (".bas", ".frm", ".cls", ".ctl", ".dsr"): the
// language's vocabulary and the tokenizer that cuts such files into tokens.
// Keywords carry flag words that tell the parser how each behaves; operator
// ids follow the system-wide numbering, so "<>" shares the not-equal id of
// the other languages and the apostrophe the line-comment id. Keyword
// lookup is exact: "For" is a keyword, "for" and "FOR" are identifiers.
// A doubled quote stands for one quote inside a string literal, "&H" and
// the letters and digits after it make one number, and '_' at the end of
// a row continues the line.
#pragma once

#include "codemodel/CodeKeyword.h"
#include "token/Tokenizer.h"

class VectorString;

namespace VBKeywordId {
enum : int {
    kFor = 1, kEach, kIn, kTo, kStep, kNext, kIf, kThen, kElse, kDo,
    kWhile = 11, kUntil, kLoop, kElseIf, kGoTo, kExit, kSelect, kCase, kWith, kWend,
    kAnd = 21, kOr, kXor, kEqv, kImp, kNot, kIs, kLike, kMod, kAddressOf,
    kTrue = 31, kFalse, kNull, kNothing, kMe, kPublic, kPrivate, kFriend, kStatic, kWithEvents,
    kOn = 41, kError, kLocal, kResume, kSub, kFunction, kEvent, kEnum, kType, kDeclare,
    kLib = 51, kAlias, kEnd, kImplements, kAs, kByVal, kByRef, kParamArray, kDim, kOptional,
    kReDim = 61, kPreserve, kConst, kByte, kInteger, kLong, kBoolean, kString, kVariant, kSingle,
    kDouble = 71, kCurrency, kDecimal, kDate, kOption, kExplicit, kAttribute, kBegin, kBeginProperty,
    kEndProperty,
    kVersion = 81, kBeginHeader, kEndHeader, kProperty, kSet, kGet, kLet, kNew,
    kCall = 91, kOpen, kBinary, kInput, kOutput, kAppend, kRandom, kAccess, kLen, kRead,
    kWrite = 101, kLock, kShared, kLine, kPrint, kClose,
    kTableSize = 108
};
}

// The bits of VBKeyword::m_flags.
enum : uint32_t {
    vbStatementStart = 0x0001,  // ends the expression or list being read
    vbModifier = 0x0004,        // scope and declaration modifiers
    vbControlWord = 0x0008,
    vbTypeName = 0x0010,
    vbConstWord = 0x0020,
    vbConstantValue = 0x0100,  // True, False, Null, Nothing
    vbCallee = 0x0200,         // may stand where a called name stands
    vbBuiltInFunction = 0x0400,
    vbNameInExpression = 0x0800,
    vbFileMode = 0x1000,
    vbFileAccess = 0x2000,
};

class VBKeyword : public Keyword {
    LARK_DECLARE_DATA_OBJECT(VBKeyword)
public:
    VBKeyword() : m_flags(0) { m_type = tokenKeyword; }
    ~VBKeyword() override;

    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }

    // The entry of a keyword id, or null for 89, 90 and ids outside 1 to 106.
    static VBKeyword* get(int id);
    // The operator entry of an id, or null for an id without one.
    static CodeOperator* getOperator(int id);
    // The keyword table and its dictionary, then the operator table and
    // its dictionary, each built once.
    static void initTables();
    // Whether the token is a keyword or operator carrying the flag.
    static bool keywordHas(const Token& token, uint32_t flag);
    static bool operatorHas(const Token& token, uint16_t flag);

    static KeywordDictionary* keywords();
    static OperatorDictionary* operators();

    uint32_t m_flags;
};

class VBTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(VBTokenDictionary)
public:
    VBTokenDictionary();
};

class TokenizerVB : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerVB)
public:
    TokenizerVB();

    bool isLineCommentStart(const Token& token) override;

protected:
    Token makeToken(int code) override;

private:
    Token makeStringToken();
    Token makeHexNumberToken();
};

// The form and control words the live form preview looks up, in their
// fixed order (0 "init", 1 "Form", ... 34 "BorderStyle").
namespace VBWord {
enum : int {
    kInit = 0, kForm, kCommandButton, kLabel, kTextBox, kCheckBox, kOptionButton, kListBox, kFrame,
    kPictureBox, kCaption, kLeft, kTop, kWidth, kHeight, kTabIndex, kBackColor, kEnabled, kClientLeft,
    kClientTop, kClientWidth, kClientHeight, kScaleWidth, kScaleHeight, kName, kSize, kCharset, kWeight,
    kUnderline, kItalic, kStrikethrough, kMaxLength, kMultiLine, kScrollBars, kBorderStyle,
    kCount = 35
};
}

VectorString* vbControlPropertyNames();
// A new array (the caller owns one reference) of the dictionary's token for
// each word of the list; a word the dictionary does not know is entered.
TokenArray* vbControlPropertyTokens(TokenDictionary* dictionary);

void registerTokenizerVBClasses();
