// The words and punctuation of Visual C++ 6 project (".dsp") and workspace
// (".dsw") files. Keywords are matched with their case ("Source" and
// "SOURCE" differ); the minus sign and the underscore belong to words;
// quotation marks stay operators, so the parsers put quoted texts together
// themselves. One keyword table and one operator table serve every file.
#pragma once

#include "token/Tokenizer.h"

// Keyword ids 0 to 30.
namespace DspKeywords {
enum : uint32_t {
    kIf = 0, kElse, kElseIf, kEndIf, kBegin, kEnd, kTarget, kGroup, kSource, kFile, kCustom, kBuild, kProject,
    kName, kDependency, kProjectDepName, kGlobal, kPackage, kCfg, kMessage, kProp, kBase, kAdd, kSubtract,
    kSourceAssign, kCpp, kMtl, kRsc, kLib32, kLink32, kBsc32,
};
constexpr int kCount = 31;
}  // namespace DspKeywords

// Operator ids 1 to 67: the ids every language table gives these
// characters, and "{{{" and "}}}" of their own.
class DspOperators : public OperatorDictionary {
    LARK_DECLARE_CLASS(DspOperators)
public:
    static constexpr uint32_t kExclamation = 1;
    static constexpr uint32_t kNotEqual = 2;
    static constexpr uint32_t kQuote = 3;
    static constexpr uint32_t kHash = 4;
    static constexpr uint32_t kApostrophe = 11;
    static constexpr uint32_t kOpenParen = 12;
    static constexpr uint32_t kCloseParen = 13;
    static constexpr uint32_t kComma = 19;
    static constexpr uint32_t kDot = 25;
    static constexpr uint32_t kSlash = 28;
    static constexpr uint32_t kColon = 32;
    static constexpr uint32_t kLess = 35;
    static constexpr uint32_t kAssign = 39;
    static constexpr uint32_t kEqual = 40;
    static constexpr uint32_t kGreater = 41;
    static constexpr uint32_t kBackslash = 50;
    static constexpr uint32_t kDollar = 63;
    static constexpr uint32_t kOpenBlock = 66;
    static constexpr uint32_t kCloseBlock = 67;
    static constexpr int32_t kFirstIdentifierId = 68;

    DspOperators();
};

// The vocabulary of one file over the shared tables; identifiers take the
// ids from 68 up.
class DspTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(DspTokenDictionary)
public:
    DspTokenDictionary();
};

class TokenizeDspDsw : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizeDspDsw)
public:
    TokenizeDspDsw();
};
