// Tokens of the source code model as the code they stand for: groups
// flattened with their brackets, and a blank only where the code needs or
// reads better with one. Writers use it for what the model keeps as
// tokens (types, macro arguments, expressions it does not analyse).
#pragma once

#include "lang/String.h"

class StringBuffer;
class Token;
class TokenDictionary;

namespace codemodel {

// Appends a piece of code; two words that would meet get a blank between
// them ("struct tm", never "structtm"), so do two operators that would
// read as another ("- -x" is not "--x"), and a "," or ";" is followed by
// one.
void appendCode(StringBuffer& text, const String& piece, bool blank);
void appendTokenCode(StringBuffer& text, TokenDictionary* dictionary, const Token& token);
// The token, or a group's tokens, as code; empty without a dictionary.
String codeText(TokenDictionary* dictionary, const Token& token);

}  // namespace codemodel
