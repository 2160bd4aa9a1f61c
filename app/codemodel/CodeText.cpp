/*
 * Rebuilds source text from a token or a tree of token groups and decides at each joint whether a
 * blank belongs there. codeText makes the buffer, appendTokenCode walks down through nested
 * groups, and the pieces pass through appendCode. That decision looks only at the end of the text
 * so far and at the new piece, so the pieces must arrive in source order.
 */
#include "codemodel/CodeText.h"

#include <cstring>

#include "lang/StringBuffer.h"
#include "token/Token.h"
#include "token/TokenDictionary.h"

namespace codemodel {

namespace {

// Bytes from 0x80 up count as word bytes, so names with non-ASCII letters are kept apart too.
bool isWordByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
           u >= 0x80;
}

// strchr also finds the terminating zero, so without the first test the 0 that stands for an empty
// buffer would pass as an operator.
bool isOperatorByte(char c) { return c != 0 && std::strchr("+-*/%&|^<>=!:.#", c) != nullptr; }

// Characters that close what a separator would otherwise be followed by.
bool isClosing(char c) { return c == ')' || c == ']' || c == ';' || c == ','; }

}  // namespace

void appendCode(StringBuffer& text, const String& piece, bool blank) {
    if (piece.isEmpty()) return;
    char last = text.length() > 0 ? text.data()[text.length() - 1] : 0;
    char first = piece.data()[0];
    bool wordsMeet = isWordByte(last) && isWordByte(first);
    // "<>" of a diamond reads as itself.
    bool operatorsMeet = isOperatorByte(last) && isOperatorByte(first) && !(last == '<' && first == '>');
    // "? super E" keeps its blank, and a ":" of its own stands between
    // two ("String s : names", "c ? a : b").
    bool lone = piece.length() == 1 && first == ':';
    // After "::" no blank follows, because the character before the last is a colon too: "a::" and
    // "b" give "a::b", while "c ? a :" and "b" give "c ? a : b".
    bool afterColon = last == ':' && text.length() > 1 && text.data()[text.length() - 2] != ':' && !isClosing(first);
    bool afterSeparator = ((last == ',' || last == ';') && !isClosing(first)) || (last == '?' && isWordByte(first)) ||
                          lone || afterColon;
    if (text.length() > 0 && (blank || wordsMeet || operatorsMeet || afterSeparator) && last != ' ') text.append(' ');
    text.append(piece);
}

void appendTokenCode(StringBuffer& text, TokenDictionary* dictionary, const Token& token) {
    // A plain token and a string group are written whole by the dictionary; other groups are taken
    // apart below, and those that are neither parentheses nor square brackets add no brackets of
    // their own.
    TokenArray* group = token.getTokenGroup();
    if (!group || token.isGroupType(tokenGroupString)) {
        appendCode(text, dictionary->toString(token), false);
        return;
    }
    bool parenthesis = group->getType() == tokenParenthesis;
    bool brackets = group->getType() == tokenSquareBrackets;
    if (parenthesis) appendCode(text, String::borrowConstant("("), false);
    if (brackets) appendCode(text, String::borrowConstant("["), false);
    for (int i = 0; i < group->size(); ++i) appendTokenCode(text, dictionary, group->at(i));
    if (parenthesis) text.append(')');
    if (brackets) text.append(']');
}

String codeText(TokenDictionary* dictionary, const Token& token) {
    if (!dictionary || !token.isValid()) return String();
    StringBuffer text(64);
    appendTokenCode(text, dictionary, token);
    return text.toString();
}

}  // namespace codemodel
