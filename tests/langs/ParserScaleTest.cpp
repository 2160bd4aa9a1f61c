// Files of the C family made long in the ways real ones are: one class of
// thousands of one-line methods (Java, C#, C++), and a header whose whole
// text stands in a conditional region, closed at its end or never. The work
// of placing methods in their class, of finding where templates end and of
// binding names is counted (children looked at, raw tokens scanned, blocks
// walked, records filed, tried and looked at for a declaration), never
// timed: doubling the file at most doubles it, where scanning a class for
// each method added, trying every record of an open region again after each
// structure, or looking at every earlier use of a local name for each of
// its declarations, grew with the square of the length.
//
// A structure's body is judged against its model through an index made
// once for the file, so structures nested thousands deep do not each read
// the bodies inside them.
//
// Where conditional regions end is found once for a file: the raw tokens
// looked at ahead of reading grow with the file, however its regions nest,
// not once per "#if" with what follows it. A name bound when the file ends
// is put where it stands without a look through every statement of a
// block that does not hold it.
//
// A parse run inside a ParseStop ends where its flag is found set, within
// the file, and says so.
#include <atomic>
#include <string>
#include <vector>

#include "GeneratedUnits.h"
#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "langs/c/ParserMainC.h"
#include "langs/c/ResolveWorklist.h"
#include "text/ParseStop.h"

namespace ParserScaleTestLocal {

namespace {

// A class of one-line methods as C++ writes it.
std::string cppLongClass(int count) {
    std::string text = "class Long {\npublic:\n    int field;\n";
    for (int i = 0; i < count; i++) text += units::oneLineMethod(i);
    return text + "};\n";
}

// A header of structures and functions over them, each using a name the
// file never declares, inside an include guard that is closed at the end
// or, as in a header cut short, never.
std::string header(int count, bool closed) {
    std::string text = "#ifndef LONG_H\n#define LONG_H\nint shared;\n";
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        text += "struct S" + n + " { int a; struct S" + n + " *next; };\n"
                "int f" + n + "(struct S" + n + " *s) { return s->a + shared + missing" + n + "; }\n";
    }
    return closed ? text + "#endif\n" : text;
}

// Headers joined one after another, as a file made by concatenating them:
// each guarded, its declarations inside the "extern "C" { ... }" that C++
// sees, whose brace opens in one conditional region and closes in another.
std::string joinedHeaders(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        text += "#ifndef H" + n + "_H\n#define H" + n + "_H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
                "int f" + n + "(int a) { return a + " + n + "; }\n"
                "#ifdef __cplusplus\n}\n#endif\n#endif\n";
    }
    return text;
}

// Functions comparing with a template's value, as "if (i < size_v<T>)":
// the "<" compares, and what follows the statement is no template argument.
std::string comparisonsWithTemplates(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        text += "template <typename T> bool below" + n + "(int i) { if (i < size_v<T>) return true; return false; }\n";
    }
    return text;
}

// Function templates each with a line comment whose brackets do not pair,
// as in "// could be UB ([expr.add]/4.3": the comment is no code, so each
// template ends at its own "}".
std::string templatesWithComments(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        text += "template <typename T> int size" + n + "(const T& t) {\n"
                "    // the caller checks the range ([expr.add]/4.3, see (above\n"
                "    return t.size();\n}\n";
    }
    return text;
}

// Functions over the file's one structure, each declaring the same local
// names, with no structure after them: the names' only pass comes at the
// end of the file.
std::string functionsOfOnePattern(int count) {
    std::string text = "struct node { struct node* next; int value; };\n";
    for (int i = 0; i < count; i++)
        text += "static int walk" + std::to_string(i) + "(const struct node* p, int limit) {\n"
                "    int total = 0;\n"
                "    for (int i = 0; p && i < limit; ++i, p = p->next) {\n"
                "        if (p->value % 3 == 0) total += p->value;\n"
                "        else total -= i;\n"
                "    }\n"
                "    return total;\n"
                "}\n";
    return text;
}

struct ScaleCase {
    const char* name;
    const char* tokenizer;
    std::string (*text)(int units);  // with one method a unit
};

std::vector<ScaleCase> scaleCases() {
    return {
        {"Java long class", "LineTokenizerJava", [](int n) { return units::longClass(n, "java"); }},
        {"C# long class", "LineTokenizerCSharp", [](int n) { return units::longClass(n, "cs"); }},
        {"C++ long class", "LineTokenizerCpp", cppLongClass},
        {"C header", "LineTokenizerC", [](int n) { return header(n, true); }},
        {"C header cut short", "LineTokenizerC", [](int n) { return header(n, false); }},
        {"C++ header cut short", "LineTokenizerCpp", [](int n) { return header(n, false); }},
        {"C headers joined", "LineTokenizerC", joinedHeaders},
        {"C functions of one pattern", "LineTokenizerC", functionsOfOnePattern},
        {"C++ headers joined", "LineTokenizerCpp", joinedHeaders},
        {"C++ comparisons with templates", "LineTokenizerCpp", comparisonsWithTemplates},
        {"C++ templates with line comments", "LineTokenizerCpp", templatesWithComments},
    };
}

uint64_t workSoFar() {
    return BlockC::methodLookupWork() + ResolveWorklist::walkedCount() + ResolveWorklist::filedCount() +
           ResolveWorklist::triedInProcess() + ResolveWorklist::lookedAtCount();
}

// Every method of the tree, those of classes, namespaces and conditional
// regions included.
int methodsIn(ObjectBlock* block, int depth = 0) {
    int methods = 0;
    for (int i = 0; block && depth < 16 && i < block->getChildCount(); i++) {
        Object* child = block->getChild(i);
        if (asKind<MethodC>(child))
            ++methods;
        else if (auto* inner = asKind<ObjectBlock>(child))
            methods += methodsIn(inner, depth + 1);
        if (auto* directive = asKind<BlockPre>(child)) methods += methodsIn(directive->m_defBlock, depth + 1);
    }
    return methods;
}

struct Measured {
    uint64_t work = 0;
    uint64_t scanned = 0;  // raw tokens looked at to find where declarations end
    int tokens = 0;        // raw tokens of the file
    int methods = 0;
};

Measured parseCounting(const ScaleCase& c, int units) {
    std::string text = c.text(units);
    uint64_t before = workSoFar();
    uint64_t scannedBefore = ParserMainC::templateTokensScannedCount();
    langtest::Parsed parsed = langtest::parseFile(c.tokenizer, text);
    Measured measured;
    measured.work = workSoFar() - before;
    measured.scanned = ParserMainC::templateTokensScannedCount() - scannedBefore;
    measured.tokens = parsed.file ? parsed.file->getSourceTokens()->size() : -1;
    measured.methods = parsed.file ? methodsIn(parsed.file) : -1;
    return measured;
}

constexpr int kUnits = 4000;

TEST(ParserScale, WorkPerDeclarationStaysBoundedAsTheFileDoubles) {
    for (const ScaleCase& c : scaleCases()) {
        SCOPED_TRACE(c.name);
        Measured once = parseCounting(c, kUnits);
        Measured twice = parseCounting(c, 2 * kUnits);
        ASSERT_EQ(once.methods, kUnits) << "every method is in the tree";
        ASSERT_EQ(twice.methods, 2 * kUnits);
        // A handful of look-ups, walks and tries per line.
        EXPECT_LE(once.work, uint64_t(64) * kUnits);
        EXPECT_LE(twice.work, once.work * 9 / 4) << "once: " << once.work << ", twice: " << twice.work;
        // Each declaration's end is looked for over its own tokens, not
        // over the rest of the file.
        EXPECT_LE(once.scanned, uint64_t(2) * once.tokens);
        EXPECT_LE(twice.scanned, once.scanned * 9 / 4) << "once: " << once.scanned << ", twice: " << twice.scanned;
    }
}

// The same text parsed whole, and stopped by a flag set at the tenth poll
// of the token readers, after that poll read it: the parse ends at its next
// declaration, before the readers have read the tokens up to another poll,
// and reads on as if the text ended there, so what it made is a beginning
// of the whole.
TEST(ParserScale, AStopFoundSetEndsTheParseWithinTheFile) {
    constexpr int kStopAtPoll = 10;
    for (const ScaleCase& c : scaleCases()) {
        SCOPED_TRACE(c.name);
        constexpr int kWhole = 5 * kUnits / 2;
        std::string text = c.text(kWhole);
        std::atomic<bool> flag{false};
        int whole = 0, wholePolls = 0;
        {
            ParseStop stop(&flag);
            langtest::Parsed parsed = langtest::parseFile(c.tokenizer, text);
            ASSERT_TRUE(parsed.file);
            EXPECT_FALSE(stop.stopped());
            whole = methodsIn(parsed.file);
            wholePolls = stop.polls();
        }
        EXPECT_EQ(whole, kWhole);
        EXPECT_GT(wholePolls, 4 * kStopAtPoll) << "a long file is polled all along";
        ParseStop stop(&flag);
        ParseStop::setPollHook([&](int polls) {
            if (polls == kStopAtPoll) flag = true;
        });
        langtest::Parsed parsed = langtest::parseFile(c.tokenizer, text);
        ParseStop::setPollHook({});
        EXPECT_TRUE(stop.stopped());
        EXPECT_EQ(stop.polls(), kStopAtPoll) << "fewer than kPollEvery tokens read after the flag was set";
        int made = parsed.file ? methodsIn(parsed.file) : 0;
        EXPECT_GT(made, 0);
        EXPECT_LT(made, whole / 4);
    }
}

TEST(ParserScale, AStopOutsideTheParseLeavesItWhole) {
    std::atomic<bool> flag{true};
    {
        ParseStop stop(&flag);
    }
    ScaleCase c = scaleCases()[0];
    langtest::Parsed parsed = langtest::parseFile(c.tokenizer, c.text(kUnits));
    ASSERT_TRUE(parsed.file);
    EXPECT_EQ(methodsIn(parsed.file), kUnits);
    EXPECT_FALSE(ParseStop::isStopped());
}

// Regions nested one in another, each with a declaration before the next.
std::string nestedRegions(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "#if 1\nint a" + std::to_string(i) + ";\n";
    for (int i = 0; i < count; i++) text += "#endif\nint b" + std::to_string(i) + ";\n";
    return text;
}

// Functions whose heads old and new stand in the branches of a region,
// one after another.
std::string regionHeads(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        text += "#ifdef __STDC__\nint f" + n + "(int a)\n#else\nint f" + n + "(a)\nint a;\n#endif\n{\n  return a;\n}\n";
    }
    return text;
}

// "# if" with the word apart, lines of them ending at one "#endif" whose
// line goes on, then a body that never closes; again and again.
std::string looseHashRuns(int count) {
    std::string text;
    for (int i = 0; i < count; i += 16) {
        for (int j = 0; j < 16; j++) text += "# if A\n";
        text += "#endif";
        for (int j = 0; j < 64; j++) text += " x";
        text += "\n{ (\n";
    }
    return text;
}

// Macros on lines of their own with no ";" anywhere, then one "=" and a
// region: each line's head is looked at for a directive once.
std::string macroLines(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "M(x" + std::to_string(i) + ")\n";
    return text + "int v =\n#if A\n1;\n#else\n2;\n#endif\n";
}

// Empty regions each followed by a brace and a parenthesis never closed.
std::string unclosedAfterRegions(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "#if A\n#endif\n{ (\n";
    return text;
}

// After an unfinished statement, "if (x) { x()" again and again: past the
// nesting cap the statements follow one another in one block, and the name
// of each condition, bound when the file ends, stands in no block.
std::string bracedIfsAfterUnfinished(int count) {
    std::string text = "void f(){ i ";
    for (int i = 0; i < count; i++) text += "if(x){x()";
    return text + " x; }\n";
}

// The same with blocks a word names, each holding a statement.
std::string namedBlocksAfterUnfinished(int count) {
    std::string text = "void f(){ i ";
    for (int i = 0; i < count; i++) text += "if(x)try{x();";
    return text + "\n";
}

// Structures nested one in another, the innermost with a field.
std::string nestedStructures(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "struct S { ";
    text += "int x;";
    for (int i = 0; i < count; i++) text += " };";
    return text + "\n";
}

struct CountedCase {
    const char* name;
    const char* tokenizer;
    std::string (*text)(int units);
};

uint64_t countParsing(const CountedCase& c, int units, uint64_t (*counter)()) {
    std::string text = c.text(units);
    uint64_t before = counter();
    langtest::Parsed parsed = langtest::parseFile(c.tokenizer, text);
    EXPECT_TRUE(parsed.file);
    return counter() - before;
}

// The work of a unit stays bounded as the file doubles.
void expectBoundedPerUnit(const CountedCase& c, uint64_t (*counter)()) {
    SCOPED_TRACE(c.name);
    uint64_t once = countParsing(c, kUnits, counter);
    uint64_t twice = countParsing(c, 2 * kUnits, counter);
    // The tokens of a unit, each looked at a few times.
    EXPECT_LE(once, uint64_t(96) * kUnits);
    EXPECT_LE(twice, once * 9 / 4) << "once: " << once << ", twice: " << twice;
}

TEST(ParserScale, RegionsEndsAreFoundOnceForTheFile) {
    const CountedCase cases[] = {
        {"C nested regions", "LineTokenizerC", nestedRegions},
        {"C++ nested regions", "LineTokenizerCpp", nestedRegions},
        {"C++ heads in regions", "LineTokenizerCpp", regionHeads},
        {"C++ loose hash runs", "LineTokenizerCpp", looseHashRuns},
        {"C++ unclosed after regions", "LineTokenizerCpp", unclosedAfterRegions},
        {"C named blocks after an unfinished statement", "LineTokenizerC", namedBlocksAfterUnfinished},
        {"C lines of macros", "LineTokenizerC", macroLines},
        {"C++ lines of macros", "LineTokenizerCpp", macroLines},
    };
    for (const CountedCase& c : cases) expectBoundedPerUnit(c, ParserMainC::lookAheadCount);
}

// A C++ declaration's source is judged against its model by a read of its
// head and by the file's index of its raw tokens, not by a read of its
// body: the structures around a nested one do not read it again.
TEST(ParserScale, NestedStructuresAreJudgedOnceForTheFile) {
    expectBoundedPerUnit({"C++ nested structures", "LineTokenizerCpp", nestedStructures},
                         ParserMainC::declarationsJudgedCount);
}

// A name bound where it stands is looked for only in a block that holds
// it: the statements scanned, and the lookups and tries of binding, grow
// with the file.
TEST(ParserScale, NamesBoundLateAreNotLookedForInEveryStatement) {
    const CountedCase cases[] = {
        {"C# braced ifs after an unfinished statement", "LineTokenizerCSharp", bracedIfsAfterUnfinished},
        {"C braced ifs after an unfinished statement", "LineTokenizerC", bracedIfsAfterUnfinished},
    };
    auto work = [] { return workSoFar() + ParserHelperC::statementsScannedCount(); };
    for (const CountedCase& c : cases) expectBoundedPerUnit(c, work);
}

}  // namespace

}  // namespace ParserScaleTestLocal
