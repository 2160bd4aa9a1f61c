// The language dictionaries assembled from the C-family keyword sets: which
// keywords each language knows, under their fixed ids, and the operators.
#include <gtest/gtest.h>

#include <vector>

#include "text/TokenizerCode.h"
#include "text/TokenizerTavrel.h"

namespace TokenDictionaryCodeTestLocal {

namespace {

// Checks for five languages which words their token dictionaries know as keywords and under which
// ids. The parameterized tests take a row of s_languages, make the dictionary by its class name
// and compare its tables with the shared CodeKeyword and CodeOperator entries, then with those of
// a second dictionary of the same class. A last test looks at the tokens that a C++ dictionary
// makes from single words. The classes must be registered before a dictionary can be made by name,
// so the tests begin with registerOnce().
struct LanguageCase {
    // Also names the test case through languageName(), so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* dictionaryClass;
    // The highest id, not a count: C, C++ and Java all end at 79 although they know different
    // words.
    int lastKeywordId;
    std::vector<const char*> known;
    std::vector<const char*> unknown;
};

const LanguageCase s_languages[] = {
    {"TokenDictionaryC", 79, {"if", "return", "char", "static", "#define", "asm", "volatile", "typedef"},
     {"class", "super", "namespace", "boolean"}},
    {"TokenDictionaryCpp", 79, {"namespace", "operator", "delete", "volatile", "asm", "class", "this", "throws"},
     {"super", "boolean", "string"}},
    {"TokenDictionaryJava", 79, {"class", "super", "boolean", "strictfp", "throws", "synchronized"},
     {"volatile", "asm", "#define", "namespace", "delete"}},
    {"TokenDictionaryCSharp", 88, {"namespace", "sealed", "override", "string", "bool", "get", "internal"},
     {"volatile", "super", "boolean", "asm"}},
    {"TokenDictionaryTavrel", 109, {"padding", "notNull", "dword", "Date", "zero", "transient", "include"},
     {"if", "return", "public", "Time"}},
};

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
}

class LanguageDictionaryTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageDictionaryTest, KnowsItsKeywordsUnderTheirIds) {
    registerOnce();
    const LanguageCase& language = GetParam();
    SmartObject<TokenDictionary> d = createObjectAs<TokenDictionary>(String(language.dictionaryClass));
    ASSERT_TRUE(d);
    KeywordDictionary* keywords = d->getKeywords();
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(keywords->getFirstId(), 0);
    EXPECT_EQ(keywords->getLastId(), language.lastKeywordId);
    for (const char* word : language.known) {
        // The checks below compare this pointer by identity, so a copy with the same spelling and
        // id would not pass.
        Keyword* entry = keywords->findKeyword(String(word));
        ASSERT_NE(entry, nullptr) << word;
        // The shared table's entry itself, under its own id.
        EXPECT_EQ(entry, CodeKeyword::get(entry->m_id)) << word;
        EXPECT_EQ(keywords->getKeyword(entry->m_id), entry) << word;
    }
    // A word can be in the shared table and still be unknown here: "volatile" is a keyword for C,
    // but not for Java or C#.
    for (const char* word : language.unknown) EXPECT_EQ(keywords->findKeyword(String(word)), nullptr) << word;

    // Every operator, each under its own id, in every language.
    OperatorDictionary* operators = d->getOperators();
    ASSERT_NE(operators, nullptr);
    // Operator ids start at 1, while the keyword ids above start at 0.
    for (int id = 1; id <= 62; id++) {
        CodeOperator* entry = CodeOperator::get(id);
        EXPECT_EQ(operators->getKeyword(id), entry) << id;
    }
    Operator* longest = operators->findOperator(String(">>>="));
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->m_id, OperatorId::kUnsignedShiftRightAssign);
}

TEST_P(LanguageDictionaryTest, DictionariesOfALanguageShareItsTables) {
    registerOnce();
    SmartObject<TokenDictionary> first = createObjectAs<TokenDictionary>(String(GetParam().dictionaryClass));
    SmartObject<TokenDictionary> second = createObjectAs<TokenDictionary>(String(GetParam().dictionaryClass));
    // Pointers again: both dictionaries must hold the very same table, not equal ones.
    EXPECT_EQ(first->getKeywords(), second->getKeywords());
    EXPECT_EQ(first->getOperators(), second->getOperators());
    // Words a text adds stay with that text.
    first->getToken(String("onlyHere"));
    EXPECT_EQ(second->getIdentifiers()->findKeyword(String("onlyHere")), nullptr);
}

std::string languageName(const testing::TestParamInfo<LanguageCase>& info) { return info.param.dictionaryClass; }

INSTANTIATE_TEST_SUITE_P(Languages, LanguageDictionaryTest, testing::ValuesIn(s_languages), languageName);

// A plain TEST does not use the fixture class of the same name. The parameterized suite is
// registered with the prefix "Languages/", so the two suites stay apart.
TEST(LanguageDictionaryTest, WordsBecomeKeywordOrOperatorTokens) {
    registerOnce();
    SmartObject<TokenDictionary> d = createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"));
    Token asmToken = d->getToken(String("asm"));
    EXPECT_TRUE(asmToken.isKeyword(KeywordId::kAsm));
    EXPECT_STREQ(d->toString(asmToken).c_str(), "asm");
    Token scope = d->getToken(String("::"));
    EXPECT_TRUE(scope.isOperator(OperatorId::kScope));
    // A word that is neither keyword nor operator becomes an identifier.
    EXPECT_TRUE(d->getToken(String("Point")).isIdentifier());
}

}  // namespace

}  // namespace TokenDictionaryCodeTestLocal
