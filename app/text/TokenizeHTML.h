// Markup text (HTML, XML, DTD, entity, XSL and CSS files) cut into tokens.
// The tokenizer brings no scanning code of its own: its vocabulary is the
// HTML 4 keyword table (element and attribute names, the words of document
// type definitions, a few CSS properties) and the markup delimiters, shared
// by every HTML tokenizer of the process. Keywords match in any letter
// case; identifiers are numbered per dictionary from 73.
#pragma once

#include "filesets/PlainArrays.h"
#include "token/Tokenizer.h"

class HtmlKeyword : public Keyword {
    LARK_DECLARE_DATA_OBJECT(HtmlKeyword)
public:
    static constexpr uint8_t kLeaf = 4;

    HtmlKeyword() : m_subTags{}, m_flags(0) { m_type = tokenKeyword; }
    ~HtmlKeyword() override;

    void setKeyword(const String& name, int id, bool leaf);
    // True for an element that never holds nested content.
    bool isLeafElement() const;

    ByteArray m_subTags;  // declared for the contained tags; never filled
    uint8_t m_flags;
};

class HTMLKeywords : public KeywordDictionary {
    LARK_DECLARE_CLASS(HTMLKeywords)
public:
    static constexpr int kKeywordCount = 213;

    HTMLKeywords() { initKeywords(); }

private:
    void initKeywords();
};

class HTMLOperators : public OperatorDictionary {
    LARK_DECLARE_CLASS(HTMLOperators)
public:
    static constexpr int kOperatorCount = 29;
    static constexpr int kLastOperatorId = 72;

    HTMLOperators() { initOperators(); }

private:
    void initOperators();
};

class HTMLTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(HTMLTokenDictionary)
public:
    static constexpr int kFirstIdentifierId = HTMLOperators::kLastOperatorId + 1;

    HTMLTokenDictionary();
};

class TokenizeHTML : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizeHTML)
public:
    TokenizeHTML();
};

// The ids of the markup words and operators the parsers compare against.
namespace HtmlId {
constexpr uint32_t kScript = 12, kStyle = 85;
constexpr uint32_t kDoctype = 187;
constexpr uint32_t kElement = 188, kAttlist = 189, kEntity = 190, kNotation = 191, kPublic = 192, kSystem = 193,
                   kCdata = 194, kId = 195, kIdref = 196, kIdrefs = 197, kEntities = 198, kNmtoken = 199,
                   kNmtokens = 200, kImplied = 201, kRequired = 202, kFixed = 203, kEmpty = 204, kAny = 205,
                   kNumber = 208;
}  // namespace HtmlId

namespace HtmlOp {
constexpr uint32_t kQuote = 3, kHash = 4, kPercent = 6, kAmpersand = 8, kApostrophe = 11, kOpenParen = 12,
                   kCloseParen = 13, kStar = 14, kPlus = 16, kComma = 19, kMinus = 20, kDot = 25, kSlash = 28,
                   kCommentStart = 29, kColon = 32, kSemicolon = 34, kLess = 35, kEquals = 39, kGreater = 41,
                   kQuestion = 47, kOpenBracket = 48, kBar = 55, kDashes = 60, kEndTagStart = 66, kPiStart = 68,
                   kPiEnd = 69, kDeclStart = 70, kSectionStart = 71, kSectionEnd = 72;
}  // namespace HtmlOp

// The tag is a keyword whose row holds no nested content; any other token
// (identifier, compound name) is no leaf.
bool isHtmlLeafTag(const TokenDictionary* dictionary, const Token& tag);

void registerTokenizeHTMLClasses();
