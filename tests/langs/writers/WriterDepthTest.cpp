// A million nested or chained constructs of every form the C family's
// readers take, written by each writer of the source model on a thread
// with the stack the program's own threads have: the Java formatter for a
// Java file, the C++ formatter for a C or C++ file (what "Format..." and
// write-back use), and the labels a tree view shows for every node. Each
// writer ends with the whole form written, never with the stack exhausted:
// every level's word is in the formatted text as often as in the source.
// Chains read in a loop ("1+1+...", "a.b.b...", "x[1][1]...") are as long
// as their source, so their writers may not take a frame per link; forms
// nested past the parser's depth are kept as tokens and written as such.
// No time is counted; a writer that does quadratic work on these shows in
// the time the test program takes. Forms whose reading alone takes minutes
// at this depth are left to the readers' own depth tests.
#include <algorithm>
#include <string>
#include <vector>

#include "CountingDouble.h"
#include "ModelLabels.h"
#include "ParamName.h"
#include "ParserTestSupport.h"
#include "StackThread.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"
#include "io/Stream.h"
#include "lang/Thread.h"

namespace {

using stacktest::kDeep;

// Counts the bytes written and how often a word occurs in them, keeping
// none: a formatted million-level form can be a gigabyte of indentation.
class WordCountingStream : public CountingDouble<OutputStream> {
public:
    explicit WordCountingStream(std::string word) : m_word(std::move(word)) {}

    void close() override {}
    void flush() override {}
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override {
        unsigned char c = static_cast<unsigned char>(b);
        write(&c, 0, 1);
    }
    void write(const unsigned char* b, int off, int len) override {
        m_bytes += static_cast<size_t>(len);
        // Occurrences do not overlap ("++++" holds two "++"): the bytes
        // after the last one, at most one fewer than the word, are carried
        // to the next write.
        std::string window = m_tail + std::string(reinterpret_cast<const char*>(b) + off, static_cast<size_t>(len));
        size_t end = 0;
        for (size_t at = window.find(m_word); at != std::string::npos; at = window.find(m_word, end)) {
            ++m_count;
            end = at + m_word.size();
        }
        m_tail = window.substr(std::max(end, window.size() - std::min(window.size(), m_word.size() - 1)));
    }

    static size_t occurrences(const std::string& text, const std::string& word) {
        size_t count = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
        return count;
    }

    std::string m_word;
    std::string m_tail;
    size_t m_count = 0;
    size_t m_bytes = 0;
};

enum Writer { kJavaFormatter = 1, kCppFormatter = 2, kLabels = 4 };

struct WrittenForm {
    stacktest::NestedForm form;
    const char* tokenizer;
    int writers;
    // A word each level's text holds, that the formatted text must hold as
    // often as the source does.
    const char* word;
};

constexpr int kJava = kJavaFormatter | kLabels;
constexpr int kCpp = kCppFormatter | kLabels;

const WrittenForm s_forms[] = {
    // Statements nested a million deep.
    {{"C while", "void f(){ ", "while(1) ", "x;", "", " }\n"}, "LineTokenizerC", kCpp, "while"},
    {{"C do", "void f(){ ", "do ", "x;", " while(1);", " }\n"}, "LineTokenizerC", kCpp, "do"},
    {{"C for", "void f(){ ", "for(;;) ", "x;", "", " }\n"}, "LineTokenizerC", kCpp, "for"},
    {{"C switch", "void f(){ ", "switch(1) ", "x;", "", " }\n"}, "LineTokenizerC", kCpp, "switch"},
    {{"Cpp braces", "void f(){ ", "{ ", "x;", " }", " }\n"}, "LineTokenizerCpp", kCpp, "{"},
    {{"Cpp namespaces", "", "namespace n { ", "int x;", " }", "\n"}, "LineTokenizerCpp", kCpp, "namespace"},
    {{"Java classes", "", "class A { ", "int x;", " }", "\n"}, "LineTokenizerJava", kJava, "class"},
    // Expressions nested a million deep.
    {{"C negations", "int x = ", "-", "1", "", ";\n"}, "LineTokenizerC", kCpp, "-"},
    {{"C assignments", "void f(){ ", "a = ", "1", "", "; }\n"}, "LineTokenizerC", kCpp, "a"},
    {{"C initializers", "int x[] = ", "{", "1", "}", ";\n"}, "LineTokenizerC", kCpp, "{"},
    {{"Java negations", "class A { boolean b = ", "!", "c", "", "; }\n"}, "LineTokenizerJava", kJava, "!"},
    // Chains a million links long, read in a loop.
    {{"C sum", "int f(){ return ", "1+", "1", "", "; }\n"}, "LineTokenizerC", kCpp, "1"},
    {{"C members", "int f(){ return a", ".b", "", "", "; }\n"}, "LineTokenizerC", kCpp, "b"},
    {{"C arrows", "int f(){ return a", "->b", "", "", "; }\n"}, "LineTokenizerC", kCpp, "b"},
    {{"C elements", "int f(){ return a", "[1]", "", "", "; }\n"}, "LineTokenizerC", kCpp, "1"},
    {{"C increments", "void f(){ a", "++", "", "", "; }\n"}, "LineTokenizerC", kCpp, "++"},
    {{"Cpp calls of calls", "int f(){ return g", "(1)", "", "", "; }\n"}, "LineTokenizerCpp", kCpp, "1"},
    {{"Cpp method chain", "int f(){ return a", ".g()", "", "", "; }\n"}, "LineTokenizerCpp", kCpp, "g"},
    {{"C joined literals", "const char* s = ", "\"x\" ", "\"x\"", "", ";\n"}, "LineTokenizerC", kCpp, "x"},
    {{"C loop steps", "void f(){ for (;; ", "i++, ", "i++", "", ") x; }\n"}, "LineTokenizerC", kCpp, "i"},
    {{"C conjunction", "int f(){ return ", "a && ", "a", "", "; }\n"}, "LineTokenizerC", kCpp, "a"},
    {{"Java sum", "class A { int f() { return ", "1+", "1", "", "; } }\n"}, "LineTokenizerJava", kJava, "1"},
    {{"Java string sum", "class A { String s = ", "\"x\" + ", "\"x\"", "", "; }\n"}, "LineTokenizerJava", kJava, "x"},
    {{"Java members", "class A { int f() { return a", ".b", "", "", "; } }\n"}, "LineTokenizerJava", kJava, "b"},
    {{"Java method chain", "class A { Object f() { return a", ".g()", "", "", "; } }\n"}, "LineTokenizerJava", kJava,
     "g"},
    {{"Java elements", "class A { int f() { return a", "[1]", "", "", "; } }\n"}, "LineTokenizerJava", kJava, "1"},
    {{"Java increments", "class A { void f() { a", "++", "", "", "; } }\n"}, "LineTokenizerJava", kJava, "++"},
    {{"Java instanceof", "class A { boolean b = a", " instanceof A", "", "", "; }\n"}, "LineTokenizerJava", kJava,
     "instanceof"},
    {{"Java loop steps", "class A { void f() { for (;; ", "i++, ", "i++", "", ") x(); } }\n"}, "LineTokenizerJava",
     kJava, "i"},
    {{"CSharp sum", "class A { int F() { return ", "1+", "1", "", "; } }\n"}, "LineTokenizerCSharp", kLabels, "1"},
    // Lists a million long.
    {{"C statements", "void f(){ ", "x; ", "", "", "}\n"}, "LineTokenizerC", kCpp, "x"},
    {{"C arguments", "int x = f(", "1, ", "1", "", ");\n"}, "LineTokenizerC", kCpp, "1"},
    {{"C values", "int x[] = {", "1, ", "1", "", "};\n"}, "LineTokenizerC", kCpp, "1"},
    {{"C enumerators", "enum E {", "a, ", "b", "", "};\n"}, "LineTokenizerC", kCpp, "a"},
    {{"Java statements", "class A { void f() { ", "x(); ", "", "", "} }\n"}, "LineTokenizerJava", kJava, "x"},
    {{"Java arguments", "class A { int x = f(", "1, ", "1", "", "); }\n"}, "LineTokenizerJava", kJava, "1"},
};

std::string formatted(const char* formaterClass, Object* root, WordCountingStream& out) {
    static const bool s_registered = (registerFormaterCppClasses(), registerFormaterJavaClasses(), true);
    (void)s_registered;
    SmartObject<Object> object = globalRuntime()->createObject(String(formaterClass));
    auto* formater = static_cast<FormaterCode*>(object.get());
    EXPECT_TRUE(formater->format(root, &out));
    formater->getWriter().setOutput(nullptr);
    return langtest::str(formater->getWriter().getLine());
}

class WriterDepth : public testing::TestWithParam<WrittenForm> {};

TEST_P(WriterDepth, AMillionLevelsAreWrittenWholeOnTheProgramsStack) {
    const WrittenForm& deep = GetParam();
    std::string text = stacktest::nestedText(deep.form);
    const size_t words = WordCountingStream::occurrences(text, deep.word);
    ASSERT_GE(words, size_t(kDeep));
    langtest::Parsed parsed;
    stacktest::runOnStack(Thread::kStackBytes, [&] { parsed = langtest::parseFile(deep.tokenizer, text); });
    text = std::string();
    ASSERT_TRUE(parsed.file);
    for (Writer writer : {kJavaFormatter, kCppFormatter}) {
        if (!(deep.writers & writer)) continue;
        SCOPED_TRACE(writer == kJavaFormatter ? "Java formatter" : "C++ formatter");
        WordCountingStream out(deep.word);
        std::string last;
        stacktest::runOnStack(Thread::kStackBytes, [&] {
            last = formatted(writer == kJavaFormatter ? "FormaterJava" : "FormaterCpp", parsed.file.get(), out);
        });
        out.write(reinterpret_cast<const unsigned char*>(last.data()), 0, static_cast<int>(last.size()));
        EXPECT_GE(out.m_count, words);
    }
    if (deep.writers & kLabels) {
        size_t labels = 0;
        stacktest::runOnStack(Thread::kStackBytes, [&] { labels = stacktest::labelEveryNode(parsed.file.get()); });
        EXPECT_GT(labels, 1u);
    }
    stacktest::runOnStack(Thread::kStackBytes, [&] { parsed = langtest::Parsed(); });
}

INSTANTIATE_TEST_SUITE_P(Forms, WriterDepth, testing::ValuesIn(s_forms),
                         [](const auto& info) { return paramName(info.param.form.name); });

}  // namespace
