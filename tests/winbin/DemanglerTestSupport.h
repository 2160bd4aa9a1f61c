// Shared pieces of the demangler's tests: the classes the code model needs,
// a C++ dictionary, and a method's parts as plain text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codemodel/MethodC.h"
#include "codemodel/VariableC.h"
#include "winbin/CppDemangler.h"

namespace demanglertest {

// Registers the code model's and the C++ dictionary's classes once.
void registerDemanglerTestClasses();

SmartObject<TokenDictionary> makeCppDictionary();

std::string str(const String& value);
// Blanks only between two words: "N :: B < char * >" is "N::B<char*>".
std::string tidyBlanks(const std::string& text);
// The text of a token in the method's dictionary, blanks tidied.
std::string tokenText(const MethodC* method, const Token& token);

// A type as its bare name, pointer levels (array marks count as levels),
// reference mark and array marks, read from the type's text.
struct TypeShape {
    std::string base;
    int pointers = 0;
    bool reference = false;
    int arrays = 0;
};
TypeShape shapeOf(const TypeBase* type);
std::string describe(const TypeShape& shape);

// The scope of the last name read, innermost first.
std::vector<std::string> scopeNames(const CppDemangler& demangler, const MethodC* method);

}  // namespace demanglertest
