/*
 * Turns the code model's tokens, types and scopes into plain strings that tests can compare,
 * whatever blanks the dictionary puts between tokens. Text passes from a String through str and
 * tidyBlanks; shapeOf then peels the marks off a type's text and describe puts them back. The
 * model's classes must be registered before a dictionary is created, so registration runs both
 * from a test environment and from makeCppDictionary.
 */
#include "DemanglerTestSupport.h"

#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "text/TokenizerCode.h"

#include <cctype>

namespace demanglertest {

namespace {

class DemanglerEnvironment : public testing::Environment {
public:
    void SetUp() override { registerDemanglerTestClasses(); }
};

const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new DemanglerEnvironment);

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Blanks survive only between two words ("enum E", "unsigned int").
std::string tidyBlanks(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != ' ') {
            result += text[i];
            continue;
        }
        size_t nextWord = text.find_first_not_of(' ', i);
        if (nextWord == std::string::npos) break;
        if (!result.empty() && isWordChar(result.back()) && isWordChar(text[nextWord])) result += ' ';
        // The loop's own increment then lands on the word. A run of blanks is handled in one step,
        // so "enum   E" keeps one blank, and leading blanks vanish because the result is still
        // empty.
        i = nextWord - 1;
    }
    return result;
}

namespace {

}  // namespace

void registerDemanglerTestClasses() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
}

SmartObject<TokenDictionary> makeCppDictionary() {
    registerDemanglerTestClasses();
    return createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"));
}

std::string str(const String& value) { return std::string(value.c_str(), value.length()); }

std::string tokenText(const MethodC* method, const Token& token) {
    return tidyBlanks(str(method->getDictionary()->toString(token)));
}

TypeShape shapeOf(const TypeBase* type) {
    TypeShape shape;
    if (!type) return shape;
    std::string text = tidyBlanks(str(type->toString()));
    for (;;) {
        // Marks come off from the right until none is left: "char*&" gives a reference, then one
        // pointer, then base "char". An array mark counts as a pointer level too, so "int[][]"
        // gives arrays 2 and pointers 2.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "[]") == 0) {
            shape.arrays++;
            shape.pointers++;
            text.resize(text.size() - 2);
        } else if (!text.empty() && text.back() == '&') {
            shape.reference = true;
            text.pop_back();
        } else if (!text.empty() && text.back() == '*') {
            shape.pointers++;
            text.pop_back();
        } else {
            break;
        }
    }
    shape.base = text;
    return shape;
}

std::string describe(const TypeShape& shape) {
    // Needs pointers to be at least arrays, which shapeOf ensures by raising both; a negative
    // count would become a huge string length.
    std::string text = shape.base + std::string(shape.pointers - shape.arrays, '*') + (shape.reference ? "&" : "");
    for (int i = 0; i < shape.arrays; i++) text += "[]";
    return text;
}

std::vector<std::string> scopeNames(const CppDemangler& demangler, const MethodC* method) {
    std::vector<std::string> names;
    const TokenGroup& scope = demangler.getScope();
    for (int i = 0; i < scope.getCount(); i++) names.push_back(tokenText(method, scope.get(i)));
    return names;
}

}  // namespace demanglertest
