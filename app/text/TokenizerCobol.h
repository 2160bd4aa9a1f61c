// COBOL source text: 87 reserved words (ids 1 to 89, matched in any letter
// case and printed in upper case) and 15 operators with the system-wide
// operator ids. Hyphenated names are single words, a run that starts with
// a digit is a number, and a quoted literal closed on its row is one token.
//
// "*" opens a comment only where COBOL puts one: as the first thing on a
// row (after blanks and an optional sequence number) or written "*>". Any
// other "*" multiplies and is the multiplication operator (14), so an
// expression such as B * C stays whole.
#pragma once

#include "token/Tokenizer.h"

// Ids of the reserved words; 24, 25 and 26 are unused.
namespace CobolId {
enum : int {
    kAdd = 1, kSubtract, kDivide, kMultiply, kGiving, kInto, kBy, kReminder, kCompute, kMove,
    kCorresponding = 11, kAnd, kOr, kEqual, kEquals, kNot, kIs, kGreater, kLess, kThan,
    kExec = 21, kSql, kEndExec,
    kBinary = 27, kOpen, kClose, kRead,
    kWrite = 31, kRewrite, kDelete, kRecord, kCopy, kDisplay, kAccept, kConsole, kCall, kUsing,
    kGo = 41, kGoTo, kGoback, kPerform, kEndPerform, kThru, kUntil, kWhile, kVarying, kWith,
    kTest = 51, kBefore, kAfter, kIf, kElse, kEndIf, kContinue, kEvaluate, kEndEvaluate, kWhen,
    kTrue = 61, kFalse, kAlso, kThen, kPic, kPointer, kValue, kOccurs, kTimes, kNull,
    kSpaces = 71, kZeros, kZero, kLowValues, kHighValues, kTo, kFrom, kOf, kDate, kTime,
    kDay = 81, kDayOfWeek, kDivision, kIdentification, kData, kProcedure, kSection, kLinkage,
    kWorkingStorage,
    kLast = 89
};
}

class CobolKeyword : public Keyword {
    LARK_DECLARE_DATA_OBJECT(CobolKeyword)
public:
    // The word begins a statement, a scope end or a header, and so also
    // ends the statement before it.
    static constexpr uint32_t kStatementStart = 1;
    static constexpr int kSlots = CobolId::kLast + 1;

    CobolKeyword() : m_flags(0) { m_type = tokenKeyword; }

    bool isStatementStart() const { return (m_flags & kStatementStart) != 0; }
    // The row of an id; null for an empty slot or an id outside 0 to 89.
    static CobolKeyword* getKeyword(int id);

    uint32_t m_flags;
};

class CobolTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(CobolTokenDictionary)
public:
    // "*" as multiplication: not in the operator table's 15 rows, but
    // entered by id so that it prints.
    static constexpr int kMultiply = 14;
    static constexpr int kLineComment = 30;
    static constexpr int kApostrophe = 11;
    static constexpr int kQuote = 3;
    static constexpr int kFirstIdentifierId = 66;

    CobolTokenDictionary();

    // The tables every COBOL dictionary shares, made on first use and never
    // destroyed.
    static KeywordDictionary* sharedKeywords();
    static OperatorDictionary* sharedOperators();
};

class TokenizerCobol : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerCobol)
public:
    TokenizerCobol();

protected:
    Token makeToken(int code) override;

private:
    Token makeLiteral(int code, char quote);
    // The "*" just scanned: the comment operator or multiplication.
    Token makeStar();
    bool starStartsComment() const;
};

// Enters CobolKeyword with its field table, then TokenizerCobol and
// CobolTokenDictionary.
void registerTokenizerCobolClasses();
