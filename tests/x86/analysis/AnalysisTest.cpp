// The code analysis over small images laid out by hand.
#include <gtest/gtest.h>
#include "ParamName.h"

#include "larkwin/IntegerSet.h"
#include "x86/analysis/CodeAnalyzer.h"
#include "x86/analysis/MethodTracer.h"
#include "x86/model/ModelTestSupport.h"

namespace AnalysisTestLocal {

namespace {

// The thirteen bytes are push ebp, mov ebp,esp, mov eax,[ebp+8], pop ebp and ret 4, then three
// int3. The instruction lengths 1+2+3+1+3 give the expected size of 10, and ret 4 removes one
// dword, hence one parameter and call type 0, the stdcall value in the TracerCases table too. The
// three 0xCC bytes must be counted as padding and not added to the function.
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

// Each FF 25 jump takes six bytes, two of opcode and four of operand, which is why the operands go
// to 0x1002 + 6 * i. The five adjoining jumps fill the section exactly, 5 * 6 = 30 bytes, and must
// be merged into a single table rather than reported as five functions.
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

// The sign of the result carries the character width: "abc" with its terminator gives 4, while the
// two wide characters with their wide terminator give -6, a count of bytes and not of characters.
// A control byte such as 0x01 makes the result 0, whether it comes first or after readable
// letters.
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

// One ret at 0x1000 is followed by zeros up to the section length of 8, so 8 - 1 = 7 bytes must be
// padding. Zero bytes also decode as valid add instructions, so decoding alone would not tell them
// from code.
TEST(CodeAnalysisTest, ZeroBytesArePaddingNotAFunction) {
    SmallImage image;
    image.put(0x1000, {0xC3});
    image.model->setTextSection(image.section(0x1000, 8));
    image.model->analyze();
    EXPECT_EQ(image.model->m_nPaddingBytes, 7);
}

}  // namespace

namespace {

// Call types are compared as plain numbers. The table below uses 0 for stdcall, 1 for a C
// function, 3 for an object call through ECX, 4 where nothing shows a convention and 6 for a stack
// popped past its entry depth.
struct TraceCase {
    const char* what;
    std::vector<uint8_t> code;
    uint32_t size;      // after the trace; 0 for no function
    int callType;
    int parameters;
};

class TracerCases : public testing::TestWithParam<TraceCase> {};

// The method starts with a size of 0x40, larger than any code in the table, so a matching size
// shows that the trace itself found the end. When the expected size is 0 the test stops after the
// size check, so the call type and parameter count of such a row are not compared.
TEST_P(TracerCases, SizeCallTypeAndParameters) {
    const TraceCase& c = GetParam();
    SmallImage image;
    std::memcpy(&image.bytes[SmallImage::fileOffset(0x1000)], c.code.data(), c.code.size());
    SmartObject<MethodPE> method = image.model->newMethod(String(), 0x1000);
    method->m_size = 0x40;
    MethodTracer tracer(method.get());
    tracer.run(false);
    EXPECT_EQ(method->m_size, c.size) << c.what;
    if (c.size == 0) return;
    EXPECT_EQ(static_cast<int>(method->m_callType), c.callType) << c.what;
    EXPECT_EQ(method->getParameterCount(), c.parameters) << c.what;
}

// Sizes are sums of instruction lengths. In the object call 1+2+2+1+3 = 9, and ret 8 gives two
// parameters without counting ECX. In the branch case the je at offset 2 ends at 4 and jumps 5
// ahead to the ret at 9, so the size is 10 only if the trace goes on to the branch target.
INSTANTIATE_TEST_SUITE_P(
    CodeAnalysisTest, TracerCases,
    testing::Values(
        TraceCase{"C function reading its first argument", {0x8B, 0x44, 0x24, 0x04, 0xC3}, 5, 1, 1},
        TraceCase{"object call: ECX read, ret 8", {0x55, 0x8B, 0xEC, 0x8B, 0x01, 0x5D, 0xC2, 0x08, 0x00}, 9, 3, 2},
        TraceCase{"stdcall with a frame", {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x5D, 0xC2, 0x04, 0x00}, 10, 0, 1},
        TraceCase{"branch over a move", {0x85, 0xC0, 0x74, 0x05, 0xB8, 0x01, 0, 0, 0, 0xC3}, 10, 4, 0},
        TraceCase{"zero bytes without evidence", {0x00, 0x00, 0x00, 0x00}, 0, 4, 0},
        TraceCase{"pop beyond the entry depth", {0x58, 0x58, 0xC3}, 3, 6, 0}),
    NameByMember<&TraceCase::what>());

// The call ends at 0x1005 and its displacement is 0x0B, so it lands on 0x1010, where the test has
// registered no method; the callee comes from the trace. Reading EAX right after the call is the
// evidence that the callee returns a value, which gives it the type "dword". The caller's size is
// 5+2+1 = 8.
TEST(CodeAnalysisTest, ResultRegisterReadAfterACallTypesTheCallee) {
    SmallImage image;
    // call 0x1010; mov ecx, eax; cdq (reads EAX, defined again after the
    // callee got its return type); ret. At 0x1010: xor eax, eax; ret.
    image.put(0x1000, {0xE8, 0x0B, 0x00, 0x00, 0x00, 0x8B, 0xC8, 0xC3});
    image.put(0x1010, {0x33, 0xC0, 0xC3});
    SmartObject<MethodPE> method = image.model->newMethod(String(), 0x1000);
    method->m_size = 0x10;
    MethodTracer tracer(method.get());
    tracer.run(true);
    EXPECT_EQ(method->m_size, 8u);
    ASSERT_EQ(tracer.calls.size(), 1);
    MethodCallData* call = static_cast<MethodCallData*>(tracer.calls.get(0));
    ASSERT_NE(call->callee, nullptr);
    EXPECT_EQ(call->callee->m_offset, 0x1010u);
    ASSERT_NE(call->callee->m_returnType, nullptr);
    EXPECT_EQ(str(call->callee->m_returnType->m_name), "dword");
}

TEST(CodeAnalysisTest, JumpIntoTableOfFiveRelocatedPointers) {
    SmallImage image;
    // jmp [eax*4 + 0x401007], then five pointers to the ret at 0x101B.
    image.put(0x1000, {0xFF, 0x24, 0x85});
    image.putDword(0x1003, 0x401007);
    for (uint32_t i = 0; i < 5; ++i) image.putDword(0x1007 + 4 * i, 0x40101B);
    image.put(0x101B, {0xC3});
    uint16_t entries[5];
    // A base relocation entry holds its type in the top four bits, 3 for a full 32-bit address,
    // and the offset within the page in the low twelve. The loop yields 0x3007, 0x300B and so on
    // to 0x3017, one for each table slot.
    for (uint16_t i = 0; i < 5; ++i) entries[i] = static_cast<uint16_t>(0x3000 | (0x007 + 4 * i));
    image.model->addRelocations(0x1000, entries, 5);
    SmartObject<MethodPE> method = image.model->newMethod(String(), 0x1000);
    method->m_size = 0x1C;
    MethodTracer tracer(method.get());
    tracer.trusted = 1;
    tracer.trace();
    EXPECT_TRUE(tracer.ended);
    // The jump is seven bytes long and the table follows it directly, so code must stop at offset
    // 7 or the pointers would be decoded as instructions. The table covers 5 * 4 = 20 bytes, up to
    // the ret at 0x101B, whose offset 0x1B must be among the recorded targets.
    EXPECT_EQ(tracer.limit, 7u);
    StaticObjectPE* table = image.model->findStaticObject(SmallImage::kBase + 0x1007);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_nAddress, 0x1007u);
    EXPECT_EQ(table->m_nSize, 20u);
    ASSERT_NE(tracer.offsets, nullptr);
    EXPECT_TRUE(tracer.offsets->contains(0x1B));
}

TEST(CodeAnalysisTest, DataPassSizesObjectsBetweenRelocationTargets) {
    SmallImage image;
    image.putDword(0x3100, 0x403000);
    image.putDword(0x3104, 0x403008);
    image.putDword(0x3108, 0x40300C);
    // These are relocation entries and not addresses: type 3 with page offsets 0x100, 0x104 and
    // 0x108, which on page 0x3000 mark the three pointers written above.
    const uint16_t entries[] = {0x3100, 0x3104, 0x3108};
    image.model->addRelocations(0x3000, entries, 3);
    image.model->setTextSection(image.section(0x1000, 0));
    image.model->analyze();
    StaticObjectPE* first = image.model->findStaticObject(SmallImage::kBase + 0x3000);
    StaticObjectPE* second = image.model->findStaticObject(SmallImage::kBase + 0x3008);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_nAddress, 0x3000u);
    // An object reaches to the next relocation target: 0x3008 - 0x3000 = 8 and 0x300C - 0x3008 =
    // 4. The third pointer is there to give the second object its end.
    EXPECT_EQ(first->m_nSize, 8u);
    EXPECT_EQ(second->m_nAddress, 0x3008u);
    EXPECT_EQ(second->m_nSize, 4u);
    EXPECT_EQ(image.model->m_nPaddingBytes, 0);
}

// A function descriptor of C++ exception handling, found through the
// handler thunk that loads its address: the frame, the thunk and the unwind
// table it points to share the number 1, and the unwind action is named
// after its table.
TEST(CodeAnalysisTest, ExceptionFrameNamesHandlerAndUnwindTable) {
    SmallImage image;
    image.put(0x1000, {0xB8, 0x00, 0x30, 0x40, 0x00, 0xC3});  // mov eax, frame; ret
    image.put(0x1020, {0xC3});                                // the unwind action
    image.putDword(0x3000, 0x19930520);                       // magic
    image.putDword(0x3004, 1);                                // states
    image.putDword(0x3008, 0x403100);                         // unwind table
    image.putDword(0x3100, 0xFFFFFFFF);                       // to state -1
    image.putDword(0x3104, 0x401020);                         // action
    // The entries mark the fields that hold addresses: the operand of the mov at 0x1001, the
    // unwind table pointer at 0x3008 and the action pointer at 0x3104. The state count and the -1
    // are plain numbers and get no entry.
    const uint16_t code[] = {0x3001};
    const uint16_t data[] = {0x3008, 0x3104};
    image.model->addRelocations(0x1000, code, 1);
    image.model->addRelocations(0x3000, data, 2);
    // With a relocation section, only relocated operands point at data.
    std::vector<uint8_t> relocations(0x100, 0);
    image.model->setRelocSection(SectionPE::make(relocations.data(), relocations.size(), 0, 0x4000, 0x100, 0x100));
    // No text section is set in this test, so both functions are registered by hand, with the
    // sizes of the bytes written above, before the analysis runs.
    MethodPE* thunk = image.function(0x1000, 6);
    image.function(0x1020, 1);
    image.model->analyze();

    StaticObjectPE* frame = image.model->findStaticObject(SmallImage::kBase + 0x3000);
    ASSERT_NE(frame, nullptr);
    VariablePE* frameVariable = dynamic_cast<VariablePE*>(frame->m_pTyped);
    ASSERT_NE(frameVariable, nullptr);
    EXPECT_EQ(str(frameVariable->m_name), "exception_frame_1");
    EXPECT_EQ(str(image.model->getDictionary()->toString(thunk->m_name)), "exception_handler_1");
    EXPECT_EQ(static_cast<int>(thunk->m_callType), 5);
    StaticObjectPE* unwind = image.model->findStaticObject(SmallImage::kBase + 0x3100);
    ASSERT_NE(unwind, nullptr);
    VariablePE* unwindVariable = dynamic_cast<VariablePE*>(unwind->m_pTyped);
    ASSERT_NE(unwindVariable, nullptr);
    EXPECT_EQ(str(unwindVariable->m_name), "exception_block_1");
    MethodPE* action = dynamic_cast<MethodPE*>(image.model->findMethod(0x1020));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(str(image.model->getDictionary()->toString(action->m_name)), "exception_block_1_1");
    EXPECT_EQ(static_cast<int>(action->m_callType), 5);
}

}  // namespace

}  // namespace AnalysisTestLocal
