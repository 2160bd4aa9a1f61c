// Big models of two languages parsed and dropped in turn, each on a thread
// of its own as the class view's worker parses: what a model took goes
// back to the heap when it is dropped, read from the heap's own counters,
// so that neither the pools of one language's nodes nor the texts of one
// file stand in the way of the next model, and the last parse succeeds as
// the first did.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../text/MarkupTestSupport.h"
#include "ParserTestSupport.h"
#include "memory/GlobalMemory.h"

namespace ModelMemoryTestLocal {

namespace {

// Siblings of one element, each with an attribute and a text.
std::string markupText(int elements) {
    std::string text = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 0; i < elements; ++i) text += "<e n=\"" + std::to_string(i) + "\">v</e>\n";
    return text + "</list>\n";
}

// Structures and functions with names of the round's own, and the numbers
// 0 to units - 1.
std::string cText(int units, int round) {
    std::string text;
    for (int i = 0; i < units; ++i) {
        std::string n = std::to_string(i) + "r" + std::to_string(round);
        text += "struct s" + n + " { int a; char b[4]; };\nint f" + n + "(int x) { int y = x * " +
                std::to_string(i) + "; return y + a" + n + "; }\n";
    }
    return text;
}

// The numbers 0 to count - 1 in one small file: the process-wide constants
// keep each number met once until the program ends.
std::string numbersText(int count) {
    std::string text = "int v[] = {";
    for (int i = 0; i < count; ++i) text += std::to_string(i) + ",";
    return text + "0};\n";
}

struct Round {
    bool parsed = false;
    int32_t held = 0;  // the heap's use while the model was alive
};

Round parseAndDrop(bool markup, const std::string& text) {
    Round round;
    std::thread worker([&] {
        if (markup) {
            SmartObject<HtmlDocument> document = markuptest::parseMarkup(text, "big.xml");
            round.parsed = document && document->getChildCount() > 0;
            round.held = globalMemory().getTotalAllocSize();
        } else {
            langtest::Parsed parsed = langtest::parseFile("LineTokenizerC", text, "big.c");
            round.parsed = parsed.file != nullptr;
            round.held = globalMemory().getTotalAllocSize();
        }
    });
    worker.join();
    return round;
}

TEST(ModelMemory, BigModelsDroppedInTurnGiveTheHeapBackWhatTheyTook) {
    constexpr int kRounds = 10;
    constexpr int kElements = 300000;
    constexpr int kUnits = 30000;
    // Pools keep an empty block for their next request and the heap's free
    // space splits a little differently each time the same rounds run again
    // in one process (seen up to 0.9 MB either way); a model kept is over
    // 50 MB, a big file's text kept each round 3 MB.
    constexpr int32_t kSlack = 2 << 20;
    GlobalMemory& heap = globalMemory();
    // The first small models of each language make what lives as long as
    // the process: classes' pools, keyword tables, the shared constants
    // (each number the big files hold) and their vocabularies.
    ASSERT_TRUE(parseAndDrop(true, markupText(100)).parsed);
    ASSERT_TRUE(parseAndDrop(false, cText(10, kRounds)).parsed);
    ASSERT_TRUE(parseAndDrop(false, numbersText(kUnits)).parsed);
    int32_t start = heap.getTotalAllocSize();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        bool markup = round % 2 == 0;
        std::string text = markup ? markupText(kElements) : cText(kUnits, round);
        Round result = parseAndDrop(markup, text);
        ASSERT_TRUE(result.parsed);
        ASSERT_GT(result.held - start, 50 << 20) << "a big model";
        // The first big model of each language sets how the pools' blocks
        // lie; from there on the heap comes back to that level each round.
        if (round == 1) start = heap.getTotalAllocSize();
        EXPECT_LE(heap.getTotalAllocSize() - start, kSlack) << "of " << (result.held - start) << " bytes held";
    }
}

}  // namespace

}  // namespace ModelMemoryTestLocal
