// A file's raw tokens read once from its start as the parser reads them
// (rawcode::textEnd steps over a line comment's words and a continued
// string): each token's part (inside such text, starting it, a blank, or
// a word of code), and the words where a body says more than the C model
// holds. A question about a declaration's tokens is answered from the
// index, not by a walk over them: a structure nested in a thousand others
// is not walked again for each of them. A read from a token the file's
// read meets as code meets the same words as the file's from there on; a
// read from any other token walks its tokens as before.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Object.h"
#include "token/Token.h"

class RawCodeIndex {
public:
    // The last word of code in first..end, read from first; -1 when none.
    int32_t lastCodeWord(TokenArray* raw, int32_t first, int32_t end);

    // The body whose "{" is at open, read to end, holds what the C model
    // does not: a string continued over lines, a directive or a continued
    // line; with fields, a bit-field without a name ("int :32;") or one of
    // several in a declaration ("unsigned :4, b:2;").
    bool bodySaysMore(TokenArray* raw, int32_t open, int32_t end, bool fields);

    // Raw tokens the indexes of this process read: once per token of each
    // file asked about, and those walked over to answer.
    static uint64_t readCount();

    enum class Part : uint8_t { kInText, kTextStart, kBlank, kWord };

private:
    bool readAsCode(TokenArray* raw, int32_t i);
    void index(TokenArray* raw);

    SmartObject<TokenArray> m_raw;  // the tokens indexed, held so that no other takes their address
    int32_t m_rawSize = -1;
    std::vector<Part> m_parts;          // each raw token's
    std::vector<int32_t> m_textForms;   // continued strings, directives and continued lines, in order
    std::vector<int32_t> m_fieldForms;  // bit-fields the model does not hold, in order
};
