// Calls with their arguments and results, the return-size rule, and the
// C pass's carried register values, over hand-assembled functions.
#include "TranslateTestSupport.h"
#include "ParamName.h"

#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "reflect/Type.h"
#include "x86/decoder/X86OpcodeTable.h"
#include "x86/model/StaticObjectPE.h"

namespace CallAndStateTestLocal {

using codemodel::asKind;

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// A callee at 0x1100 named f, and a caller at 0x1000 of the bytes.
struct CallImage : CodeImage {
    MethodPE* callee;
    explicit CallImage(int parameters, int callType, bool settled = true) {
        callee = code(0x1100, {0xC3});
        callee->m_name = model->makeToken(String("f"));
        callee->ensureParameters(parameters);
        callee->m_callType = static_cast<uint32_t>(callType);
        if (settled) callee->m_flagsPE |= MethodPE::kParametersSettled;
    }
    // push 2; push 1; call f; ...
    MethodPE* caller(Bytes after = {0xC3}) {
        Bytes bytes = {0x6A, 0x02, 0x6A, 0x01, 0xE8, 0xF7, 0x00, 0x00, 0x00};
        bytes.insert(bytes.end(), after.begin(), after.end());
        return code(0x1000, bytes);
    }
};

struct CallCase {
    const char* name;
    int parameters;
    int callType;
    bool settled;
    bool returnsInt;
    int hidden;
    Texts parsed;
    int stackAfter;
};

const CallCase kCallCases[] = {
    {"stdcall", 2, 0, true, false, 0, {"PUSH 2", "PUSH 1", "::f(1, 2)", "return"}, 0},
    {"cdecl keeps the values", 2, 1, true, false, 0, {"PUSH 2", "PUSH 1", "::f(1, 2)", "return"}, 2},
    {"too few values", 3, 0, true, false, 0, {"PUSH 2", "PUSH 1", "::f(1, 2, Uninitialized)", "return"}, 0},
    {"unknown count", 2, 0, false, false, 0, {"PUSH 2", "PUSH 1", "::f()", "return"}, 2},
    {"returns int", 2, 0, true, true, 0, {"PUSH 2", "PUSH 1", "EAX = ::f(1, 2)", "return"}, 0},
    {"one hidden word is the destination", 1, 0, true, true, 1, {"PUSH 2", "PUSH 1", "1 = ::f(2)", "return"}, 0},
    {"two hidden words", 0, 0, true, true, 2, {"PUSH 2", "PUSH 1", "stackReturn_1 = ::f()", "return"}, 0},
};

class CallCaseTest : public testing::TestWithParam<CallCase> {};

TEST_P(CallCaseTest, ArgumentsAndResult) {
    const CallCase& c = GetParam();
    CallImage image(c.parameters, c.callType, c.settled);
    if (c.returnsInt) image.callee->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
    image.callee->m_flagsPE |= static_cast<uint32_t>(c.hidden);
    MethodPE* m = image.caller();
    Parser_IntelVM pass(m);
    pass.parseAsm();
    EXPECT_EQ(image.parsed(m), c.parsed) << c.name;
    EXPECT_EQ(pass.getStack().size(), c.stackAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Calls, CallCaseTest, testing::ValuesIn(kCallCases), NameByMember<&CallCase::name>());

TEST(CallTest, VoidCallForgetsTheScratchRegisters) {
    CallImage image(2, 0);
    image.callee->setReturnType(TypeBase::getBasicType(TypeVoid::s_name));
    MethodPE* m = image.caller();
    Parser_IntelVM pass(m);
    pass.parseAsm();
    EXPECT_EQ(pass.getRegister(x86EAX), nullptr);
    EXPECT_EQ(pass.getRegister(x86ECX), nullptr);
    EXPECT_EQ(pass.getRegister(x86EDX), nullptr);
    EXPECT_NE(pass.getRegister(x86EBX), nullptr);
}

TEST(CallTest, UnresolvedRegisterCallLosesTheStack) {
    CodeImage image;
    MethodPE* m = image.code(0x1000, {0xFF, 0xD0, 0xC3});
    Parser_IntelVM pass(m);
    EXPECT_FALSE(pass.m_bEspLost);
    pass.parseAsm();
    EXPECT_TRUE(pass.m_bEspLost);
    EXPECT_EQ(image.parsed(m), (Texts{"EAX()", "return"}));
}

TEST(CallTest, CPassNamesResults) {
    CallImage image(1, 0);
    image.callee->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
    // mov eax,7; push eax; call f; mov esi,eax; push esi; call f; ret
    MethodPE* m = image.code(0x1000, {0xB8, 0x07, 0x00, 0x00, 0x00, 0x50, 0xE8, 0xF5, 0x00, 0x00, 0x00, 0x8B, 0xF0,
                                      0x56, 0xE8, 0xED, 0x00, 0x00, 0x00, 0xC3});
    m->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
    // Each result is declared, typed as the callee returns, before it is set.
    EXPECT_EQ(image.translated(m), (Texts{"int ret_0", "ret_0 = ::f(7)", "int ret_1", "ret_1 = ::f(ret_0)", "return ret_1"}));
}

TEST(CPassTest, StoresThroughRegistersAndReturns) {
    CodeImage image;
    // push ebp; mov ebp,esp; mov eax,[ebp+8]; add eax,1; mov [ecx+4],eax;
    // mov eax,1; pop ebp; ret
    MethodPE* m = image.code(0x1000, {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x83, 0xC0, 0x01, 0x89, 0x41, 0x04, 0xB8,
                                      0x01, 0x00, 0x00, 0x00, 0x5D, 0xC3});
    m->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
    EXPECT_EQ(image.translated(m), (Texts{"Uninitialized->member_4 = param_1 + 1", "return 1"}));
    // Never written, EAX returns its entry value.
    MethodPE* n = image.code(0x1100, {0xC3});
    n->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
    EXPECT_EQ(image.translated(n), (Texts{"return Uninitialized"}));
}

TEST(CPassTest, StackAdjustmentsAndCompoundOperators) {
    CodeImage image;
    // sub esp,0x10; imul eax,ecx; and esp,-8; ret
    MethodPE* m = image.code(0x1000, {0x83, 0xEC, 0x10, 0x0F, 0xAF, 0xC1, 0x83, 0xE4, 0xF8, 0xC3});
    EXPECT_EQ(image.translated(m), (Texts{"EAX *= Uninitialized", "ESP &= 0xfffffff8", "return EAX"}));
}

TEST(CPassTest, RepeatedArithmeticStaysBounded) {
    CodeImage image;
    Bytes bytes;
    for (int i = 0; i < 64; ++i) bytes.insert(bytes.end(), {0x01, 0xC0});  // add eax,eax
    bytes.push_back(0xC3);
    MethodPE* m = image.code(0x1000, bytes);
    m->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
    Texts texts = image.translated(m);
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts) EXPECT_LT(text.size(), 4000u);
}

// ---------------------------------------------------------------------------
// The machine state

struct StateRun {
    CodeImage image;
    MethodPE* method;
    Parser_IntelVM pass;
    StateRun(const Bytes& bytes) : method(image.code(0x1000, bytes)), pass(method) { pass.parseAsm(); }
};

TEST(MachineStateTest, FramePointerOffsets) {
    StateRun run({0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08, 0x83, 0xEC, 0x07, 0x90});
    EXPECT_EQ(run.pass.getStack().size(), 1);
    EXPECT_EQ(run.pass.m_ebpWords, 1);
    EXPECT_EQ(run.pass.m_espWords, 3);
    EXPECT_FALSE(run.pass.m_bEbpLost);
    // ESP keeps the value it had: "stack".
    EXPECT_EQ(str(run.pass.getRegister(x86ESP)->toString()), "stack");
}

TEST(MachineStateTest, UnabsorbedOperatorForgetsTheStackRegister) {
    StateRun run({0x83, 0xE4, 0xF8, 0x90});
    EXPECT_EQ(run.pass.getRegister(x86ESP), nullptr);
    EXPECT_EQ(run.pass.m_espWords, 0);
}

TEST(MachineStateTest, NarrowRegistersForgetTheirRegister) {
    StateRun run({0xB4, 0x01, 0x66, 0xB9, 0x01, 0x00, 0x8E, 0xDA, 0x90});
    EXPECT_EQ(run.pass.getRegister(x86EAX), nullptr);
    EXPECT_EQ(run.pass.getRegister(x86ECX), nullptr);
    EXPECT_NE(run.pass.getRegister(x86EDX), nullptr);
    EXPECT_NE(run.pass.getRegister(x86ESP), nullptr);
}

TEST(MachineStateTest, ReturnSizeSettlesTheParameters) {
    StateRun stdcall({0xC2, 0x08, 0x00});
    EXPECT_EQ(stdcall.method->getParameterCount(), 2);
    EXPECT_EQ(static_cast<int>(stdcall.method->m_callType), 0);
    EXPECT_TRUE(stdcall.method->m_flagsPE & MethodPE::kParametersSettled);

    CodeImage image;
    MethodPE* cdecl = image.code(0x1000, {0x8B, 0x44, 0x24, 0x04, 0xC3});  // mov eax,[esp+4]; ret
    EXPECT_EQ(image.parsed(cdecl), (Texts{"EAX = param_1", "return EAX"}));
    EXPECT_EQ(static_cast<int>(cdecl->m_callType), 1);

    // With the stack offset lost nothing is settled.
    MethodPE* lost = image.code(0x1100, {0xFF, 0xD0, 0xC2, 0x08, 0x00});
    image.parsed(lost);
    EXPECT_EQ(lost->getParameterCount(), 0);
    EXPECT_EQ(static_cast<int>(lost->m_callType), 4);
}

TEST(MachineStateTest, StoresRecordSlotValues) {
    // push ebp; mov ebp,esp; mov [ebp-4],eax; mov ecx,[ebp-4]... only stack
    // identifiers record: the slot lies below ESP.
    StateRun run({0x55, 0x8B, 0xEC, 0xB8, 0x05, 0x00, 0x00, 0x00, 0x89, 0x45, 0xFC, 0xB8, 0x06, 0x00, 0x00, 0x00,
                  0x89, 0x45, 0xFC, 0x90});
    Parser_IntelVM_State* state = run.pass.getState();
    ASSERT_EQ(state->m_localValues.size(), 2);
    EXPECT_EQ(str(state->m_localValues.get(1)->toString()), "6");
}

TEST(MachineStateTest, ThisAndHiddenWordsOnTheStack) {
    CodeImage image;
    MethodPE* member = image.code(0x1000, {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x4C, 0x24, 0x08, 0xC3});
    member->m_static = 0;
    member->setNamespace(image.model->findOrCreateClass(image.model->makeToken(String("C"))));
    EXPECT_EQ(image.parsed(member), (Texts{"EAX = this", "ECX = param_1", "return EAX"}));

    MethodPE* hidden = image.code(0x1100, {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x4C, 0x24, 0x08, 0x8B, 0x54, 0x24, 0x06, 0xC3});
    hidden->m_flagsPE |= 1;
    hidden->setReturnType(TypeBase::getBasicType(TypeDouble::s_name));
    EXPECT_EQ(image.parsed(hidden),
              (Texts{"EAX = stackReturn_1", "ECX = param_1", "EDX = ESP[6]", "return stackReturn_1"}));
}

}  // namespace

namespace {

TEST(CallTest, ThisCallMakesTheCallerAMember) {
    CodeImage image;
    SmartObject<ClassC> owner = image.model->findOrCreateClass(image.model->makeToken(String("C")));
    MethodPE* callee = image.code(0x1100, {0xC3});
    callee->m_name = image.model->makeToken(String("g"));
    callee->m_callType = 3;
    callee->m_static = 0;
    owner->add(callee);
    callee->m_flagsPE |= MethodPE::kParametersSettled;
    // call g; ret, in an objectcall function of no class: ECX is its this.
    MethodPE* caller = image.code(0x1000, {0xE8, 0xFB, 0x00, 0x00, 0x00, 0xC3});
    caller->m_callType = 3;
    ASSERT_EQ(caller->m_namespace, nullptr);
    EXPECT_EQ(image.parsed(caller), (Texts{"ECX -> g()", "return"}));
    EXPECT_EQ(caller->m_namespace, owner.get());
}

TEST(CallTest, CallsThroughFunctionPointersAndVirtualSlots) {
    CodeImage image;
    StaticObjectPE* pointer = image.model->addStaticObject(0x3000, 4);
    VariablePE* variable = image.model->createVariableFor(pointer);
    ASSERT_NE(variable, nullptr);
    // call [0x403000]; call [eax+8]; ret
    MethodPE* m = image.code(0x1000, {0xFF, 0x15, 0x00, 0x30, 0x40, 0x00, 0xFF, 0x50, 0x08, 0xC3});
    Parser_IntelVM pass(m);
    pass.parseAsm();
    EXPECT_TRUE(pass.m_bEspLost);
    Texts parsed = image.parsed(m);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1], "ECX -> EAX[8]()");
    EXPECT_EQ(variable->m_type, image.model->getFunctionPointerType().get());
}

}  // namespace

namespace {

// Where paths meet the C pass knows a register's value only when every
// path brings the same one: a body that returns leaves the register as the
// block found it; a body that runs on forgets what it changed.
TEST(CPassTest, RegistersAfterAnIfBlockAreThoseOfThePathsThatReachThere) {
    struct Case {
        const char* name;
        Bytes body;  // between "test eax,eax; jne past the body" and the store of EAX into [param_2]
        Texts expected;
    };
    const Case cases[] = {
        // mov eax,-1; ret: the path past the block still has param_1 in EAX,
        // which both RETs return.
        {"returns", {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0xC3},
         {"if ( param_1 == 0 ) {{return 0xffffffff}}", "e :", "param_2->member_0 = param_1", "return param_1"}},
        // mov eax,-1 and on: EAX is -1 on one path, param_1 on the other.
        {"runs on", {0xB8, 0xFF, 0xFF, 0xFF, 0xFF}, {"if ( param_1 == 0 ) {{}}", "d :", "param_2->member_0 = EAX", "return EAX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = {0x8B, 0x44, 0x24, 0x04, 0x85, 0xC0, 0x75, static_cast<uint8_t>(c.body.size())};
        bytes.insert(bytes.end(), c.body.begin(), c.body.end());
        bytes.insert(bytes.end(), {0x8B, 0x4C, 0x24, 0x08, 0x89, 0x01, 0xC3});
        CodeImage image;
        MethodPE* method = image.code(0x1000, bytes);
        method->ensureParameters(2);
        EXPECT_EQ(image.translated(method), c.expected);
    }
}

}  // namespace

}  // namespace CallAndStateTestLocal
