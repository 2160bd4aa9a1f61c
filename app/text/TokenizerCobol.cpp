#include "text/TokenizerCobol.h"

#include "core/Lifelong.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(CobolKeyword, Keyword)
LARK_IMPLEMENT_CLASS(CobolTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerCobol, Tokenizer)

namespace TokenizerCobolLocal {
namespace {

struct WordRow {
    int id;
    const char* text;
    bool statementStart;
};

// CORRESPONDING before CORR: both are id 11, whose text is then "CORR".
const WordRow s_cobolWords[] = {
    {1, "ADD", true},          {2, "SUBTRACT", true},      {3, "DIVIDE", true},
    {4, "MULTIPLY", true},     {5, "GIVING", false},       {6, "INTO", false},
    {7, "BY", false},          {8, "REMINDER", false},     {9, "COMPUTE", true},
    {10, "MOVE", true},        {11, "CORRESPONDING", false}, {11, "CORR", false},
    {12, "AND", false},        {13, "OR", false},          {14, "EQUAL", false},
    {15, "EQUALS", false},     {16, "NOT", false},         {17, "IS", false},
    {18, "GREATER", false},    {19, "LESS", false},        {20, "THAN", false},
    {21, "EXEC", true},        {22, "SQL", false},         {23, "END-EXEC", true},
    {27, "BINARY", false},     {28, "OPEN", true},         {29, "CLOSE", true},
    {30, "READ", true},        {31, "WRITE", true},        {32, "REWRITE", true},
    {33, "DELETE", true},      {34, "RECORD", false},      {35, "COPY", true},
    {36, "DISPLAY", true},     {37, "ACCEPT", true},       {38, "CONSOLE", false},
    {39, "CALL", true},        {40, "USING", false},       {41, "GO", true},
    {42, "GO TO", true},       {43, "GOBACK", true},       {44, "PERFORM", true},
    {45, "END-PERFORM", true}, {46, "THRU", false},        {47, "UNTIL", false},
    {48, "WHILE", false},      {49, "VARYING", false},     {50, "WITH", false},
    {51, "TEST", false},       {52, "BEFORE", false},      {53, "AFTER", false},
    {54, "IF", true},          {55, "ELSE", true},         {56, "END-IF", true},
    {57, "CONTINUE", false},   {58, "EVALUATE", true},     {59, "END-EVALUATE", true},
    {60, "WHEN", false},       {61, "TRUE", false},        {62, "FALSE", false},
    {63, "ALSO", false},       {64, "THEN", false},        {65, "PIC", false},
    {66, "POINTER", false},    {67, "VALUE", false},       {68, "OCCURS", false},
    {69, "TIMES", false},      {70, "NULL", false},        {71, "SPACES", false},
    {72, "ZEROS", false},      {73, "ZERO", false},        {74, "LOW-VALUES", false},
    {75, "HIGH-VALUES", false}, {76, "TO", false},         {77, "FROM", false},
    {78, "OF", false},         {79, "DATE", false},        {80, "TIME", false},
    {81, "DAY", false},        {82, "DAY-OF-WEEK", false}, {83, "DIVISION", false},
    {84, "IDENTIFICATION", true}, {85, "DATA", true},      {86, "PROCEDURE", true},
    {87, "SECTION", false},    {88, "LINKAGE", true},      {89, "WORKING-STORAGE", true},
};

struct OperatorRow {
    const char* text;
    int id;
};

// In the order added. "==" shares id 3 with the double quote, which is
// added after it and so gives the id its text; makeToken makes "==" a word. The last row is no operator
// of the scanner's own: "*" scans as 30, and makeToken turns a "*" that is
// no comment into 14.
const OperatorRow s_cobolOperators[] = {
    {"(", 12}, {")", 13}, {"=", 40}, {">", 41}, {">=", 42}, {"<", 35}, {"<=", 38}, {"<>", 2},
    {",", 19}, {".", 25}, {":", 32}, {"==", 3}, {"*", 30}, {"'", 11}, {"\"", 3},
    {"*", CobolTokenDictionary::kMultiply},
};

// The rows by id, filled with the shared keyword table and kept until the
// program ends; the two spellings of id 11 keep CORRESPONDING in a slot of
// its own.
SmartObject<CobolKeyword> s_slots[CobolKeyword::kSlots];
SmartObject<CobolKeyword> s_corresponding;

void makeRow(const WordRow& row) {
    SmartObject<CobolKeyword> entry = makeObject<CobolKeyword>();
    entry->m_name = String(row.text);
    entry->m_id = row.id;
    entry->m_flags = row.statementStart ? CobolKeyword::kStatementStart : 0;
    if (s_slots[row.id]) s_corresponding = s_slots[row.id];
    s_slots[row.id] = entry;
}

// In id order; id 11 takes CORRESPONDING first, then CORR.
void fillKeywords(KeywordDictionary& keywords) {
    for (const WordRow& row : s_cobolWords) makeRow(row);
    keywords.setIdRange(1, CobolId::kLast);
    for (int id = 1; id < CobolKeyword::kSlots; id++) {
        if (id == CobolId::kCorresponding && s_corresponding) keywords.addKeyword(s_corresponding.get());
        if (s_slots[id]) keywords.addKeyword(s_slots[id].get());
    }
}

void fillOperators(OperatorDictionary& operators) {
    operators.setIdRange(1, 65);
    for (const OperatorRow& row : s_cobolOperators) operators.addKeyword(String(row.text), row.id);
}

}  // namespace
}  // namespace TokenizerCobolLocal

void CobolKeyword::getFields(ObjectFields* table) {
    FieldTable<CobolKeyword>(table).addDword("m_flags", &CobolKeyword::m_flags);
}

// The slots are read only once the keyword table that fills them is made.
CobolKeyword* CobolKeyword::getKeyword(int id) {
    if (id < 0 || id >= kSlots) return nullptr;
    CobolTokenDictionary::sharedKeywords();
    return TokenizerCobolLocal::s_slots[id].get();
}

KeywordDictionary* CobolTokenDictionary::sharedKeywords() {
    static LifelongObject<KeywordDictionary> s_keywords(TokenizerCobolLocal::fillKeywords);
    return s_keywords.get();
}

OperatorDictionary* CobolTokenDictionary::sharedOperators() {
    static LifelongObject<OperatorDictionary> s_operators(TokenizerCobolLocal::fillOperators);
    return s_operators.get();
}

CobolTokenDictionary::CobolTokenDictionary() {
    setKeywords(sharedKeywords());
    setOperators(sharedOperators());
    m_flags = kFoldCase;
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

TokenizerCobol::TokenizerCobol() {
    setDictionary(makeObject<CobolTokenDictionary>());
    m_rowTokenizer.m_specialChars = String::borrowConstant("_-");
}

Token TokenizerCobol::makeToken(int code) {
    if (code == CobolTokenDictionary::kApostrophe) return makeLiteral(code, '\'');
    if (code == CobolTokenDictionary::kQuote) {
        if (getTokenLength() == 1) return makeLiteral(code, '"');
        // "==" (a pseudo-text delimiter) shares the quote's id, which prints
        // as the quote: it is a word of its own instead, like "+" and "/".
        Token word = dictionary().getIdentifierToken(getNextToken());
        skipToken();
        return word;
    }
    if (code == CobolTokenDictionary::kLineComment || code == CobolTokenDictionary::kMultiply) return makeStar();
    return Tokenizer::makeToken(code);
}

// No doubling or escape: the first closing quote on the row ends it; a
// literal not closed on its row leaves the quote an operator.
Token TokenizerCobol::makeLiteral(int code, char quote) {
    if (m_rowTokenizer.findCharacter(quote) < 0) return Tokenizer::makeToken(code);
    Token literal = dictionary().getStringToken(getNextToken());
    skipToken();
    return literal;
}

Token TokenizerCobol::makeStar() {
    int code = starStartsComment() ? CobolTokenDictionary::kLineComment : CobolTokenDictionary::kMultiply;
    return Tokenizer::makeToken(code);
}

// "*>" anywhere; a lone "*" only after blanks and an optional sequence
// number (a run starting with a digit) at the start of the row.
bool TokenizerCobol::starStartsComment() const {
    const char* row = m_rowTokenizer.getRowChars();
    int position = m_rowTokenizer.getPosition();
    if (position < m_rowTokenizer.getRowLength() && row[position] == '>') return true;
    int start = m_rowTokenizer.getTokenStart();
    int i = 0;
    while (i < start && AsciiChar::isWhiteSpace(row[i])) i++;
    if (i < start && AsciiChar::isDigit(row[i])) {
        while (i < start && m_rowTokenizer.isIdentifierCharacter(static_cast<unsigned char>(row[i]))) i++;
        while (i < start && AsciiChar::isWhiteSpace(row[i])) i++;
    }
    return i == start;
}

void registerTokenizerCobolClasses() {
    CobolKeyword::s_class.setElementsPerBlock(64);
    CobolTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizerCobol::s_class.setElementsPerBlock(32);
    CobolKeyword::registerDataObject();
    TokenizerCobol::registerClass();
    CobolTokenDictionary::registerClass();
}
