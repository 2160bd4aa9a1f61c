// The conditional regions of a file's raw tokens: which directive word a
// token starts ("#if", "#else", "#endif", or "#" and the word as two
// tokens), and where the region a directive opens ends. The ends are found
// in one pass over the tokens, on the first question: a parser that asks at
// each "#if" where its region ends never rescans what follows it, so a
// million nested regions cost a million steps, not a million times the
// look each would take.
#pragma once

#include <cstdint>
#include <vector>

#include "token/Token.h"
#include "core/Object.h"

class TokenDictionary;

enum class DirectiveWord { kNone, kOpens, kBranches, kEnds };

// The word of the directive that starts at raw index i; kNone for any
// other token. "#" apart from its word ("# ifndef", "#   endif") is read
// across the blanks between, as the compiler reads it.
DirectiveWord directiveWordAt(TokenDictionary* dictionary, TokenArray* raw, int32_t i);

// Raw tokens that are no code, read as the parser reads them: a line
// comment's words ("// see [expr] (4", "// #if 0") run from its "//" to
// the line's end, and a string continued over lines, which the tokenizer
// leaves as a lone '"', its words and the '"' that closes it, runs to that
// '"'. A helper that walks the raw tokens must step over both, or it
// reads a bracket, a ';' or a directive in them as the code's own.
namespace rawcode {

// The index after the text of no code that starts at i: a line comment's
// line end (which, as code's, still ends a directive), or the index after
// a continued string's closing '"'. i itself when none starts there.
int32_t textEnd(TokenArray* raw, int32_t i);

// The index of the "//" whose comment holds the token at i, or -1: found
// on i's own line, at most a bounded look back.
int32_t lineCommentHolding(TokenArray* raw, int32_t i);

// The token at i stands first on its line, blanks and comments aside:
// only there does a '#' start a directive.
bool firstOnLine(TokenArray* raw, int32_t i);

}  // namespace rawcode

class DirectiveRegions {
public:
    // The first "#endif" at or after from whose region opens at or after
    // from: the end of the region that the first "#if" from there opens,
    // or the first "#endif" when none opens before it. -1 when that region
    // never ends.
    int32_t regionEnd(TokenDictionary* dictionary, TokenArray* raw, int32_t from);

    // Raw tokens looked at to find regions' ends in this process: once per
    // token of each file asked about.
    static uint64_t scannedCount();

private:
    struct Word {
        int32_t index;    // in the raw tokens
        int32_t end;      // an opening word's "#endif", or -1; an ending word's own index
    };
    void index(TokenDictionary* dictionary, TokenArray* raw);

    SmartObject<TokenArray> m_raw;  // the tokens indexed, held so that no other takes their address
    int32_t m_rawSize = -1;
    std::vector<Word> m_words;  // the opening and ending words, in token order
};
