// Files of one expression or type a hundred thousand terms long, in each
// language of the C family: each parses (on the parser's own thread) and
// its model is then dropped on a thread with a 1 MB stack, ten bytes a
// term. A call takes sixteen bytes of stack at the least, so a chain whose
// owners were freed by a destructor nested per link overflows it, as a
// chain of a million would overflow a program's 8 MB main thread. A
// viewer's labels of the model are made on such a stack too. The
// look-aheads that tell a template or a generic from a comparison must not
// read the rest of the file once per "<".
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "codemodel/Operators.h"

namespace ParserCChainTestLocal {

namespace {

constexpr int kTerms = 100000;
constexpr size_t kFreeingStack = size_t(1) << 20;
static_assert(kFreeingStack / kTerms < 16, "a destructor nested per term must overflow the stack");

// Runs the work on a new thread with the given stack size and waits for it.
void runOnStack(size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* job) -> void* {
        (*static_cast<const std::function<void()>*>(job))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}

std::string repeated(const std::string& piece, int count, const std::string& between = "") {
    std::string text;
    text.reserve((piece.size() + between.size()) * count);
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += between;
        text += piece;
    }
    return text;
}

struct ChainCase {
    const char* name;
    const char* tokenizer;
    std::string text;
    // The class whose objects make up the chain, or null where the parser
    // keeps the nesting as one token group.
    ClassHelper* links;
};

std::vector<ChainCase> chainCases() {
    std::string sum = repeated("1", kTerms, "+");
    std::string nested = repeated("A<", kTerms) + "int" + repeated(">", kTerms);
    return {
        {"C sum", "LineTokenizerC", "int f(){ return " + sum + "; }\n", &ArithmeticExpressionC::s_class},
        {"C sum assigned", "LineTokenizerC", "void f(int t){ t = " + sum + "; }\n", &ArithmeticExpressionC::s_class},
        {"C sum as an initial value", "LineTokenizerC", "void f(){ int t = " + sum + "; }\n",
         &ArithmeticExpressionC::s_class},
        {"C negated sum in parentheses", "LineTokenizerC", "void f(int t){ t = -(" + sum + "); }\n",
         &ArithmeticExpressionC::s_class},
        {"C comparisons", "LineTokenizerC", "int f(){ return " + repeated("a", kTerms, "<") + "; }\n",
         &LogicalExpressionC::s_class},
        {"C conjunction", "LineTokenizerC", "int f(){ return " + repeated("a", kTerms, "&&") + "; }\n",
         &LogicalExpressionC::s_class},
        {"C joined string literals", "LineTokenizerC", "const char* s = " + repeated("\"x\"", kTerms, " ") + ";\n",
         &BinaryExpressionC::s_class},
        {"C++ nested template at file level", "LineTokenizerCpp", nested + " x;\n", &LogicalExpressionC::s_class},
        {"C++ nested template parameter", "LineTokenizerCpp", "void f(" + nested + " x);\n", nullptr},
        {"C++ nested template member", "LineTokenizerCpp", "struct S { " + nested + " x; };\n", nullptr},
        {"Java sum", "LineTokenizerJava", "class A { int f(){ return " + sum + "; } }\n",
         &ArithmeticExpressionC::s_class},
        {"Java nested generic field", "LineTokenizerJava",
         "class A { " + repeated("A<", kTerms) + "B" + repeated(">", kTerms) + " x; }\n", nullptr},
        {"C# sum", "LineTokenizerCSharp", "class A { int f(){ return " + sum + "; } }\n",
         &ArithmeticExpressionC::s_class},
        {"C# nested generic parameter", "LineTokenizerCSharp", "class A { void f(" + nested + " x) {} }\n", nullptr},
    };
}

TEST(ParserCChains, LongChainsParseAndAreFreedInUnderSixteenBytesOfStackATerm) {
    for (ChainCase& c : chainCases()) {
        SCOPED_TRACE(c.name);
        int before = c.links ? c.links->getObjectCount() : 0;
        langtest::Parsed parsed = langtest::parseFile(c.tokenizer, c.text);
        c.text = std::string();
        ASSERT_TRUE(parsed.file);
        if (c.links) {
            EXPECT_GE(c.links->getObjectCount() - before, kTerms - 1);
        }
        runOnStack(kFreeingStack, [&] { parsed = langtest::Parsed(); });
        if (c.links) {
            EXPECT_EQ(c.links->getObjectCount(), before);
        }
    }
}

// A dictionary handed to a chain reaches its farthest link in little
// stack, whichever side the chain grows on ("a + b + c", "a = b = c").
TEST(ParserCChains, LongChainsTakeTheirDictionaryInUnderSixteenBytesOfStackATerm) {
    langtest::Parsed small = langtest::parseFile("LineTokenizerC", "int x;\n");
    ASSERT_TRUE(small.file);
    SmartObject<TokenDictionary> dictionary(small.file->getDictionary());
    ASSERT_TRUE(dictionary);
    for (bool leftward : {true, false}) {
        SCOPED_TRACE(leftward ? "grows to the left" : "grows to the right");
        SmartObject<ArithmeticExpressionC> root = makeObject<ArithmeticExpressionC>();
        BinaryExpressionC* last = root.get();
        for (int i = 1; i < kTerms; ++i) {
            SmartObject<ArithmeticExpressionC> link = makeObject<ArithmeticExpressionC>();
            if (leftward)
                last->setLeft(link.get());
            else
                last->setRight(link.get());
            last = link.get();
        }
        runOnStack(kFreeingStack, [&] { root->setDictionary(dictionary.get()); });
        EXPECT_EQ(root->getDictionary(), dictionary.get());
        EXPECT_EQ(last->getDictionary(), dictionary.get());
        runOnStack(kFreeingStack, [&] { root = nullptr; });
    }
}

// The longest label of the model's nodes, read as a viewer expanding
// everything would.
size_t longestLabel(Object* root) {
    size_t longest = 0;
    std::vector<SmartObject<Object>> pending{SmartObject<Object>(root)};
    while (!pending.empty()) {
        SmartObject<Object> node = pending.back();
        pending.pop_back();
        longest = std::max(longest, static_cast<size_t>(node->toString().length()));
        auto* collection = dynamic_cast<ObjectCollection*>(node.get());
        if (!collection || !collection->hasChildren()) continue;
        SmartObject<VectorObject> children = collection->getChildren();
        for (int i = 0; children && i < children->size(); i++)
            pending.push_back(SmartObject<Object>(static_cast<Object*>(children->get(i))));
    }
    return longest;
}

TEST(ParserCChains, LongChainsAreLabelledWholeInUnderSixteenBytesOfStackATerm) {
    for (ChainCase& c : chainCases()) {
        if (!c.links) continue;
        SCOPED_TRACE(c.name);
        langtest::Parsed parsed = langtest::parseFile(c.tokenizer, c.text);
        ASSERT_TRUE(parsed.file);
        size_t longest = 0;
        runOnStack(kFreeingStack, [&] { longest = longestLabel(parsed.file.get()); });
        // Every term and the operator or blank after it; a sum's links
        // each parenthesise what stands before them: "((1 + 1) + 1)".
        EXPECT_GE(longest, size_t(2) * kTerms - 1);
        if (c.links == &ArithmeticExpressionC::s_class) {
            EXPECT_GE(longest, size_t(6) * kTerms - 5);
        }
        runOnStack(kFreeingStack, [&] { parsed = langtest::Parsed(); });
    }
}

}  // namespace

}  // namespace ParserCChainTestLocal
