// Functions of megabytes of code, made of one instruction pattern: the
// translation's work (its steps, the instructions its scans decode and the
// statements its searches look back at) stays within a bound set by its
// step limit, the same for 1 MB as for 4 MB, and a translation cut short
// says so in its last line.
#include <cstring>
#include <string>
#include <vector>

#include "TranslateTestSupport.h"

namespace BigFunctionTranslateTestLocal {

namespace {

// An image whose text section holds the code at 0x1000 and nothing else.
struct CodeOnlyImage {
    static constexpr uint32_t kBase = 0x400000;
    static constexpr uint32_t kText = 0x1000;
    std::vector<uint8_t> bytes;
    SmartObject<ObjectFilePE> model;
    uint32_t textSize;

    explicit CodeOnlyImage(const std::vector<uint8_t>& code) {
        registerModelTestClasses();
        textSize = (static_cast<uint32_t>(code.size()) + 0xFFF) & ~0xFFFu;
        bytes.assign(0x400 + textSize, 0);
        std::memcpy(&bytes[0x400], code.data(), code.size());
        model = makeObject<ObjectFilePE>();
        model->setImageRange(kBase, kText + textSize);
        model->setTextSection(SectionPE::make(bytes.data(), bytes.size(), 0x400, kText, textSize, textSize));
    }
    MethodPE* function(uint32_t size) {
        SmartObject<MethodPE> method = model->newMethod(String(), kText);
        method->m_size = size;
        model->addToCodePage(method);
        return method.get();
    }
};

struct Pattern {
    const char* name;
    std::vector<uint8_t> unit;
};

const Pattern kPatterns[] = {
    {"IncrementsOnly", {0x40}},                    // inc eax
    {"JumpsWithoutFlagsSetter", {0x74, 0x00}},     // jz next: every jump searches back for a setter
    {"PushesBeforeEachJump", {0x50, 0x74, 0x00}},  // push eax; jz next: every branch copies a deeper stack
    {"ComparesAndJumps", {0x39, 0xD8, 0x74, 0x00}},  // cmp eax,ebx; jz next
};

void PrintTo(const Pattern& pattern, std::ostream* out) { *out << pattern.name; }

std::vector<uint8_t> repeated(const Pattern& pattern, size_t size) {
    std::vector<uint8_t> code;
    code.reserve(size);
    while (code.size() + pattern.unit.size() < size) code.insert(code.end(), pattern.unit.begin(), pattern.unit.end());
    code.push_back(0xC3);  // ret
    return code;
}

struct Work {
    int64_t steps = 0;
    int64_t scanned = 0;
    std::string lastLine;
};

Work translated(const Pattern& pattern, size_t size) {
    std::vector<uint8_t> code = repeated(pattern, size);
    CodeOnlyImage image(code);
    MethodPE* method = image.function(static_cast<uint32_t>(code.size()));
    Work work;
    work.steps = translateMethod(method, true, &work.scanned);
    EXPECT_NE(method->m_pCBlock, nullptr);
    if (!method->m_pCBlock) return work;
    std::string text = writeCpp(method->m_pCBlock);
    text.erase(text.find_last_not_of("\r\n}\t") + 1);
    work.lastLine = text.substr(text.rfind('\n') + 1);
    work.lastLine.erase(0, work.lastLine.find_first_not_of('\t'));
    return work;
}

class BigFunctionTranslateTest : public testing::TestWithParam<Pattern> {};

TEST_P(BigFunctionTranslateTest, WorkIsBoundedByTheStepLimitAndACutTranslationSaysSo) {
    const int64_t limit = Parser_IntelVM::kWorkCeiling;
    const Work one = translated(GetParam(), 1u << 20);
    const Work four = translated(GetParam(), 4u << 20);
    // Each pass stops at its limit; a statement the C pass passes over
    // once it has stopped still counts one.
    EXPECT_LE(one.steps, 4 * limit);
    // The scans decode what the walk can reach, each search looks back a
    // bounded way.
    EXPECT_LE(one.scanned, 2 * limit + Parser_IntelVM::kFlagsSetterReach * one.steps);
    EXPECT_EQ(four.steps, one.steps) << "four times the code, the same work";
    EXPECT_EQ(four.scanned, one.scanned);
    const std::string note = "// The translation stops here: the rest would take more than " +
                             std::to_string(limit) + " steps";
    EXPECT_EQ(one.lastLine, note);
    EXPECT_EQ(four.lastLine, note);
}

INSTANTIATE_TEST_SUITE_P(Patterns, BigFunctionTranslateTest, testing::ValuesIn(kPatterns),
                         [](const testing::TestParamInfo<Pattern>& info) { return std::string(info.param.name); });

// A small function of the same patterns is translated whole, with no note.
TEST(SmallFunctionTranslateTest, IsTranslatedWhole) {
    for (const Pattern& pattern : kPatterns) {
        const Work work = translated(pattern, 256);
        EXPECT_LT(work.steps, Parser_IntelVM::workLimit(256)) << pattern.name;
        EXPECT_EQ(work.lastLine.find("translation stops"), std::string::npos) << pattern.name << ": " << work.lastLine;
    }
}

}  // namespace

}  // namespace BigFunctionTranslateTestLocal
