// What a written C or C++ text says, layout aside: its tokens without
// blanks, comments and line breaks, but with the end of each directive
// line (a directive ends at its line's end, a continued line and a comment
// over several lines go on). Two texts with equal sequences are the same
// program whatever their layout. Two spellings of one meaning count as
// one: ">>" closing two template lists is "> >", and a "," right before
// "}" (an initializer's or an enumeration's last) is dropped.
#pragma once

#include <string>
#include <vector>

#include "io/Stream.h"
#include "core/Class.h"

namespace codemodel {

std::vector<std::string> writtenTokens(const std::string& text);

// The tokens without the ones that only group: parentheses, braces and
// ";". A function's body is laid out by its writer, which may put an
// operand in parentheses, a branch in braces or drop a pair; its words,
// literals and operators must stay what they were, in their order.
std::vector<std::string> withoutGrouping(const std::vector<std::string>& tokens);

}  // namespace codemodel

// An output stream that keeps what is written to it, for text written to
// be compared before it goes on.
class TextOutput : public WithInterfaces<CodeObject, OutputStream> {
    LARK_DECLARE_CLASS(TextOutput)
    LARK_DECLARE_INTERFACE_MAP()
public:
    TextOutput() {}
    ~TextOutput() override {}

    void write(const unsigned char* b, int off, int len) override { m_text.append(reinterpret_cast<const char*>(b) + off, len); }
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override { m_text.push_back(static_cast<char>(b)); }
    void close() override {}
    void flush() override {}

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};
