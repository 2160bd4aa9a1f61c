// The code analysis over small images laid out by hand.
#include <gtest/gtest.h>

#include "larkwin/IntegerSet.h"
#include "x86/analysis/CodeAnalyzer.h"
#include "x86/analysis/MethodTracer.h"
#include "x86/model/ModelTestSupport.h"

namespace {

TEST(CodeAnalysisTest, StdcallFunctionWithPadding) {
    SmallImage image;
    image.put(0x1000, {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x5D, 0xC2, 0x04, 0x00, 0xCC, 0xCC, 0xCC});
    image.model->setTextSection(image.section(0x1000, 13));
    image.model->analyze();
    MethodPE* method = image.model->findMethodAt(0x1000);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->m_size, 10u);
    EXPECT_EQ(method->getParameterCount(), 1);
    EXPECT_EQ(method->m_callType, 0u);
    EXPECT_EQ(image.model->m_nPaddingBytes, 3);
    // A second analysis does nothing.
    image.model->analyze();
    EXPECT_EQ(image.model->m_nPaddingBytes, 3);
}

TEST(CodeAnalysisTest, FiveIndirectJumpsMakeOneThunkTable) {
    SmallImage image;
    for (uint32_t i = 0; i < 5; ++i) {
        image.put(0x1000 + 6 * i, {0xFF, 0x25});
        image.putDword(0x1002 + 6 * i, 0x403000 + 4 * i);
    }
    image.model->setTextSection(image.section(0x1000, 30));
    image.model->analyze();
    ASSERT_NE(image.model->m_vecJumpTables, nullptr);
    ASSERT_EQ(image.model->m_vecJumpTables->size(), 1);
    JumpTable* table = static_cast<JumpTable*>(image.model->m_vecJumpTables->getObject(0));
    EXPECT_EQ(table->m_nSize, 30u);
    EXPECT_EQ(table->m_nEntrySize, 6u);
}

TEST(CodeAnalysisTest, StringMeasures) {
    struct Case { std::vector<uint8_t> bytes; int32_t expected; };
    const Case cases[] = {
        {{0x61, 0x62, 0x63, 0x00}, 4},
        {{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, -6},
        {{0x61, 0x62, 0x01, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0x01, 0x61}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeAnalyzer::measureString(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.expected);
}

TEST(CodeAnalysisTest, ZeroBytesArePaddingNotAFunction) {
    SmallImage image;
    image.put(0x1000, {0xC3});
    image.model->setTextSection(image.section(0x1000, 8));
    image.model->analyze();
    EXPECT_EQ(image.model->m_nPaddingBytes, 7);
}

}  // namespace
