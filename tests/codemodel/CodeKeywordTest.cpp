// The keyword and operator tables, checked against a second listing of
// them grouped by flags and precedence rather than by id.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CodeModelTestSupport.h"
#include "util/Vector.h"

namespace CodeKeywordTestLocal {

namespace {

// Entries are pairs of id and spelling that share one exact flags value. The preprocessor mark
// tells whether the table entry must be a PreKeyword.
struct KeywordGroup {
    uint32_t flags;
    bool preprocessor;
    std::vector<std::pair<int, const char*>> entries;
};

// Groups go by the exact flags value, so a keyword with several bits sits in a group of its own:
// extern and static are under 0x060, which is 0x020 plus 0x040. A new keyword needs an entry here
// too, or the count check against kCount fails.
const std::vector<KeywordGroup>& groupedKeywords() {
    static const std::vector<KeywordGroup> groups = {
        {0, true, {{0, "#define"}, {1, "#elif"}, {2, "#else"}, {3, "#endif"}, {4, "#error"}, {5, "#if"},
                   {6, "#ifdef"}, {7, "#ifndef"}, {8, "#include"}, {9, "#pragma"}, {10, "#undef"}}},
        {0, false, {{12, "asm"}, {17, "case"}, {23, "default"}, {29, "extends"}, {39, "implements"},
                    {42, "instanceof"}, {46, "namespace"}, {50, "operator"}, {59, "sizeof"}, {63, "super"},
                    {66, "template"}, {67, "this"}, {69, "throws"}, {83, "base"}, {85, "get"}, {86, "set"},
                    {109, "padding"}}},
        {0x001, false, {{15, "break"}, {22, "continue"}, {24, "delete"}, {36, "friend"}, {37, "goto"},
                        {40, "import"}, {48, "new"}, {51, "package"}, {56, "return"}, {68, "throw"},
                        {73, "typedef"}, {84, "using"}}},
        {0x002, false, {{20, "class"}, {28, "enum"}, {44, "interface"}, {62, "struct"}, {74, "union"}}},
        {0x004, false, {{52, "private"}, {53, "protected"}, {54, "public"}, {80, "internal"}}},
        {0x008, false, {{18, "catch"}, {25, "do"}, {27, "else"}, {33, "finally"}, {35, "for"}, {38, "if"},
                        {64, "switch"}, {72, "try"}, {79, "while"}}},
        {0x010, false, {{14, "boolean"}, {16, "byte"}, {19, "char"}, {26, "double"}, {34, "float"}, {43, "int"},
                        {45, "long"}, {57, "short"}, {58, "signed"}, {75, "unsigned"}, {77, "void"},
                        {87, "bool"}, {88, "string"}, {89, "word"}, {90, "dword"}, {91, "jchar"}, {92, "Date"},
                        {93, "Time"}, {94, "TimeStamp"}, {95, "Decimal"}, {96, "Numeric"}}},
        {0x020, false, {{13, "auto"}, {21, "const"}, {55, "register"}, {70, "transient"}, {78, "volatile"},
                        {97, "bitfield"}, {98, "selector"}, {100, "primary"}, {101, "index"},
                        {102, "notNull"}, {103, "parent"}, {104, "unique"}, {105, "ascending"},
                        {106, "include"}}},
        {0x040, false, {{41, "inline"}, {47, "native"}, {65, "synchronized"}, {76, "virtual"}}},
        {0x060, false, {{30, "extern"}, {60, "static"}}},
        {0x080, false, {{11, "abstract"}, {107, "variable"}, {108, "packing"}}},
        {0x0C0, false, {{61, "strictfp"}}},
        {0x0E0, false, {{32, "final"}, {81, "override"}, {82, "sealed"}}},
        {0x100, false, {{31, "false"}, {49, "null"}, {71, "true"}, {99, "zero"}}},
    };
    return groups;
}

// Operators are grouped by precedence and flags together, so one precedence can appear in several
// groups.
struct OperatorGroup {
    uint8_t precedence;
    uint16_t flags;
    std::vector<std::pair<int, const char*>> entries;
};

// A lower precedence number binds tighter: / has 12, + has 14, && has 28 and = has 34. The value
// 0x21 is 0x20 plus 0x01, so *, +, - and & carry both the bit listed for ! and the bit listed for
// /.
const std::vector<OperatorGroup>& groupedOperators() {
    static const std::vector<OperatorGroup> groups = {
        {10, 0, {{3, "\""}, {11, "'"}, {27, "..."}, {29, "/*"}, {30, "//"}, {48, "["}, {49, "[]"}, {50, "\\"},
                 {51, "]"}, {60, "*/"}, {62, "0x"}}},
        {10, 0x08, {{12, "("}, {13, ")"}, {61, "()"}}},
        {10, 0x10, {{23, "->"}, {24, "->*"}, {25, "."}, {26, ".*"}}},
        {10, 0x18, {{33, "::"}}},
        {10, 0x20, {{1, "!"}, {17, "++"}, {21, "--"}, {59, "~"}}},
        {12, 0x01, {{6, "%"}, {28, "/"}}},
        {12, 0x21, {{14, "*"}}},
        {14, 0x21, {{16, "+"}, {20, "-"}}},
        {16, 0x01, {{36, "<<"}, {43, ">>"}, {45, ">>>"}}},
        {18, 0x04, {{35, "<"}, {38, "<="}, {41, ">"}, {42, ">="}}},
        {20, 0x04, {{2, "!="}, {40, "=="}}},
        {22, 0x21, {{8, "&"}}},
        {24, 0x01, {{52, "^"}}},
        {26, 0x01, {{55, "|"}}},
        {28, 0x04, {{9, "&&"}}},
        {30, 0x04, {{57, "||"}}},
        {32, 0x08, {{32, ":"}, {47, "?"}}},
        {34, 0x02, {{7, "%="}, {10, "&="}, {15, "*="}, {18, "+="}, {22, "-="}, {31, "/="}, {37, "<<="},
                    {39, "="}, {44, ">>="}, {46, ">>>="}, {53, "^="}, {56, "|="}}},
        {40, 0, {{4, "#"}, {5, "##"}}},
        {40, 0x08, {{19, ","}, {34, ";"}, {54, "{"}, {58, "}"}}},
    };
    return groups;
}

}  // namespace

// Looks up each listed id and compares the whole entry. Since the listing is written separately
// from the table, a changed id, spelling or flag shows up as a mismatch between the two.
TEST(CodeKeywordTest, KeywordTableMatchesTheGroupedListing) {
    CodeKeyword::initTables();
    int listed = 0;
    for (const KeywordGroup& group : groupedKeywords()) {
        // The name text is the listed spelling here and hides the text() helpers within the loop.
        for (const auto& [id, text] : group.entries) {
            ++listed;
            CodeKeyword* entry = CodeKeyword::get(id);
            ASSERT_NE(entry, nullptr) << id;
            EXPECT_STREQ(entry->m_name.c_str(), text) << id;
            EXPECT_EQ(entry->m_id, id);
            EXPECT_EQ(entry->m_flags, group.flags) << text;
            EXPECT_EQ(entry->m_type, tokenKeyword) << text;
            // Compares the class object's address, so ids 0 to 10 must be PreKeyword entries and
            // the other keywords must not be.
            EXPECT_EQ(entry->getClass() == &PreKeyword::s_class, group.preprocessor) << text;
        }
    }
    // The listing has 110 entries with ids 0 to 109, so a keyword added to the table alone is
    // noticed here. The lookups of 110 and -1 below test the ids just outside that range.
    EXPECT_EQ(listed, KeywordId::kCount);
    EXPECT_STREQ(CodeKeyword::getName(12).c_str(), "asm");
    EXPECT_STREQ(CodeKeyword::getName(88).c_str(), "string");
    EXPECT_STREQ(CodeKeyword::getName(109).c_str(), "padding");
    EXPECT_EQ(CodeKeyword::get(110), nullptr);
    EXPECT_EQ(CodeKeyword::get(-1), nullptr);
}

TEST(CodeKeywordTest, OperatorTableMatchesTheGroupedListing) {
    CodeKeyword::initTables();
    // Collects ids rather than counting entries: an id listed twice would be stored once and leave
    // the set short of 62.
    std::set<int> seen;
    for (const OperatorGroup& group : groupedOperators()) {
        for (const auto& [id, text] : group.entries) {
            seen.insert(id);
            CodeOperator* entry = CodeOperator::get(id);
            ASSERT_NE(entry, nullptr) << id;
            EXPECT_STREQ(entry->m_name.c_str(), text) << id;
            EXPECT_EQ(entry->m_id, id);
            EXPECT_EQ(entry->m_flags, group.flags) << text;
            EXPECT_EQ(entry->m_precedence, group.precedence) << text;
            // The operator entries carry tokenKeyword as their type, whereas tokens made by
            // ModelBuilder::op carry tokenOperator.
            EXPECT_EQ(entry->m_type, tokenKeyword) << text;
        }
    }
    EXPECT_EQ(seen.size(), 62u);
    // Operator ids run from 1 to 62, so 0 and the ids after 62 have no entry. For these, get gives
    // null and getName an empty string.
    for (int id : {0, 63, 64, 65}) {
        EXPECT_EQ(CodeOperator::get(id), nullptr) << id;
        EXPECT_TRUE(CodeOperator::getName(id).isEmpty()) << id;
    }
    EXPECT_STREQ(CodeOperator::getName(50).c_str(), "\\");
}

// Compares addresses, not contents: a second initTables call must leave the entries in place, so
// pointers taken earlier stay usable.
TEST(CodeKeywordTest, TablesAreBuiltOnce) {
    CodeKeyword::initTables();
    CodeKeyword* asmEntry = CodeKeyword::get(KeywordId::kAsm);
    CodeOperator* scope = CodeOperator::get(OperatorId::kScope);
    CodeKeyword::initTables();
    EXPECT_EQ(CodeKeyword::get(KeywordId::kAsm), asmEntry);
    EXPECT_EQ(CodeOperator::get(OperatorId::kScope), scope);
}

TEST(CodeKeywordTest, NegatedComparisons) {
    // The pairs run both ways: 2 (!=) with 40 (==), 35 (<) with 42 (>=), and 38 (<=) with 41 (>).
    // Ids with no opposite comparison, such as 39 (=) and 9 (&&), give 0, which is no operator's
    // id.
    const std::pair<int, int> pairs[] = {{2, 40},  {40, 2}, {35, 42}, {42, 35}, {38, 41},
                                         {41, 38}, {39, 0}, {9, 0},   {0, 0}};
    for (const auto& [id, negated] : pairs) EXPECT_EQ(CodeOperator::negateComparison(id), negated) << id;
}

// Checks each set for its exact size, an upper limit on its ids, and repeats. Adding a keyword to
// a set means changing its size here, and perhaps its highest allowed id.
TEST(CodeKeywordTest, KeywordSetsHoldKnownIdsOnly) {
    namespace Sets = CodeKeywordSets;
    const struct {
        const char* name;
        const CodeIdList* set;
        int size;
        int maxId;
    } sets[] = {
        {"preprocessor", &Sets::preprocessor, 11, 10},   {"control", &Sets::control, 12, 79},
        {"basic types", &Sets::basicTypes, 10, 79},      {"C", &Sets::c, 12, 79},
        {"C++", &Sets::cpp, 6, 79},                      {"object", &Sets::object, 11, 79},
        {"Java", &Sets::java, 18, 79},                   {"C#", &Sets::csharp, 17, 88},
        {"constants", &Sets::definitionConstants, 7, 109}, {"kinds", &Sets::definitionKinds, 6, 109},
        {"types", &Sets::definitionTypes, 16, 109},      {"attributes", &Sets::definitionAttributes, 12, 109},
    };
    for (const auto& entry : sets) {
        EXPECT_EQ(entry.set->count, entry.size) << entry.name;
        std::set<int> seen;
        for (int i = 0; i < entry.set->count; i++) {
            EXPECT_LE(entry.set->ids[i], entry.maxId) << entry.name;
            // insert reports false in second when the id was already there, which is how a repeat
            // is caught. The cast makes the message show the id as a number even if it is stored
            // in a character-sized type.
            EXPECT_TRUE(seen.insert(entry.set->ids[i]).second) << entry.name << " repeats " << int(entry.set->ids[i]);
        }
    }
    // Order matters to the dictionaries: first and last of a few sets.
    EXPECT_EQ(Sets::control.ids[0], KeywordId::kIf);
    EXPECT_EQ(Sets::control.ids[11], KeywordId::kReturn);
    EXPECT_EQ(Sets::csharp.ids[16], KeywordId::kString);
    // Index 10 is the next to last of the 12 attributes, so this pins a place inside the set
    // rather than its end.
    EXPECT_EQ(Sets::definitionAttributes.ids[10], KeywordId::kPadding);
}

// Covers the list of macro names and the tokens made from it for one dictionary. A new builder is
// used so that the dictionary has not met these names before.
TEST(CodeKeywordTest, ClassSystemMacroTokens) {
    ModelBuilder m;
    VectorString* names = getClassSystemMacroNames();
    ASSERT_EQ(names->size(), 15);
    EXPECT_STREQ(names->get(0).c_str(), "Public_Interface");
    EXPECT_STREQ(names->get(14).c_str(), "End_Interface_Map");
    // A second call returns the same list object, so the names are shared between callers.
    EXPECT_EQ(getClassSystemMacroNames(), names);

    // This lookup must come before the tokens are made. It shows that the identifier is unknown at
    // first, so finding it afterwards proves that getClassSystemMacroTokens entered it in the
    // dictionary.
    EXPECT_EQ(m.dictionary()->getIdentifiers()->findKeyword(String("Aggregate")), nullptr);
    SmartObject<TokenArray> tokens = SmartObject<TokenArray>::adopt(getClassSystemMacroTokens(m.dictionary()));
    ASSERT_EQ(tokens->size(), 15);
    EXPECT_NE(m.dictionary()->getIdentifiers()->findKeyword(String("Aggregate")), nullptr);
    // Index 13 of the tokens is the Aggregate looked up above, and it comes back as an identifier,
    // not as a keyword.
    EXPECT_TRUE(tokens->get(13).isIdentifier());
    EXPECT_STREQ(m.dictionary()->toString(tokens->get(13)).c_str(), "Aggregate");
}

}  // namespace CodeKeywordTestLocal
