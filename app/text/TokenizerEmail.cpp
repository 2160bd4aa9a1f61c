/*
 * Splits mail messages into tokens, with known header field names as keywords. The scanning is the
 * base Tokenizer's; what is added here is a dictionary and the set of characters that may stand
 * inside a word. The keyword and operator tables are filled by the first dictionary and shared by
 * later ones, while identifiers stay with each dictionary.
 */
#include "text/TokenizerEmail.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(EmailTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerEmail, Tokenizer)

namespace {

struct Entry {
    int id;
    const char* text;
};

// "sent" stands under two ids; both are handled alike.
const Entry s_headers[] = {
    {1, "return-path"},       {2, "received"},           {3, "message-id"},
    {4, "date"},              {5, "from"},               {6, "subject"},
    {7, "to"},                {8, "cc"},                 {9, "in-reply-to"},
    {10, "reply-to"},         {11, "references"},        {12, "errors-to"},
    {13, "organization"},     {14, "mime-version"},      {15, "content-type"},
    {16, "content-length"},   {17, "content-transfer-encoding"}, {18, "content-disposition"},
    {19, "sent"},             {20, "sent"},              {21, "user-agent"},
    {22, "importance"},       {23, "x-em-version"},      {24, "x-em-registration"},
    {25, "x-priority"},       {26, "x-antiabuse"},       {27, "x-msmail-priority"},
    {28, "x-mailer"},         {29, "x-mimeole"},         {30, "x-fid"},
    {31, "x-authentication-info"}, {32, "x-accept-language"}, {33, "x-originalarrivaltime"},
    {34, "x-virus-scanned"},  {35, "vmcode"},
};

// The ids are not in order, so each is written beside its text. They agree with the log and SQL
// tables: "+" is 16 in all three.
const Entry s_mailOperators[] = {
    {16, "+"}, {20, "-"}, {14, "*"}, {28, "/"}, {6, "%"},  {12, "("}, {13, ")"}, {48, "["},
    {51, "]"}, {35, "<"}, {41, ">"}, {39, "="}, {32, ":"}, {34, ";"}, {25, "."},
};

}  // namespace

EmailTokenDictionary::EmailTokenDictionary() {
    // Shared by every mail's dictionary, made once and never destroyed.
    static LifelongObject<KeywordDictionary> s_keywords([](KeywordDictionary& keywords) {
        keywords.setIdRange(1, 100);
        for (const Entry& entry : s_headers) keywords.addKeyword(String(entry.text), entry.id, tokenKeyword);
    });
    static LifelongObject<OperatorDictionary> s_operators([](OperatorDictionary& operators) {
        operators.setIdRange(1, 65);
        for (const Entry& entry : s_mailOperators) operators.addKeyword(String(entry.text), entry.id, tokenOperator);
    });
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    // The operator range above ends at 65, so identifiers start right behind it.
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
    // Words are folded to lower case for the look-up, so "Message-ID" finds "message-id", id 3.
    // The header texts above therefore have to be in lower case.
    m_flags = kFoldCase | kFoldToLower;
}

TokenizerEmail::TokenizerEmail() {
    // The hyphen has to count as part of a word. Otherwise "Reply-To" would fall apart into
    // "Reply", "-" and "To", and no hyphenated header name would be found.
    m_rowTokenizer.m_specialChars = String::borrowConstant("_-$");
    setDictionary(makeObject<EmailTokenDictionary>());
}

void registerTokenizerEmailClasses() {
    EmailTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizerEmail::s_class.setElementsPerBlock(32);
    EmailTokenDictionary::registerClass();
    TokenizerEmail::registerClass();
}
