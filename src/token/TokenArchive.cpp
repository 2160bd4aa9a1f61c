// The archived forms of tokens, token arrays, dictionaries and tokenized
// texts. They are filled in together with the archive class; until it
// exists no caller can hold an Archive, so these bodies cannot be reached.
#include "token/Tokenizer.h"

void Token::serialize(Archive&) {}
void TokenArray::serialize(Archive&) {}
void MethodsToken::serialize(void*, Archive&) {}
void KeywordDictionary::serialize(Archive&) {}
void TokenDictionary::serialize(Archive&) {}
void TokenizeObject::serialize(Archive&) {}
TokenizeObject* TokenizeObject::readObject(Archive&) { return nullptr; }
