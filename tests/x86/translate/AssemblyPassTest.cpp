// The assembly pass and the C pass over hand-assembled functions:
// statements, groups, labels, gotos, conditions, calls and the machine
// state they leave.
#include "TranslateTestSupport.h"
#include "ParamName.h"

#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "larkwin/IntegerSet.h"
#include "reflect/Type.h"
#include "x86/model/StaticObjectPE.h"

namespace AssemblyPassTestLocal {

using codemodel::asKind;

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Hand-assembled bytes become a method in a CodeImage, are parsed into a list of statements, and
// that list is compared as text; some tests go on to the translated list. Table cases share one
// parameterised test, while the others build their own image to check object identity, labels,
// relocations or jump tables. Labels, relocations and return types are set before the first parse,
// because the expected statements depend on them. A label is given as an offset from the
// function's start and printed in hex, so label(m, 0xb) shows up as "b :".
void label(MethodPE* m, int32_t offset) {
    if (!m->m_setLabels) m->m_setLabels = new IntegerSet();
    m->m_setLabels->addRange(offset, offset);
}

void returnsInt(MethodPE* m) { m->setReturnType(TypeBase::getBasicType(TypeInteger::s_name)); }

struct Case {
    const char* name;
    Bytes bytes;
    Texts parsed;
    Texts translated;  // not checked when empty
};

// Straight-line functions of a static function of unknown call type,
// entered by a call, without a return type: one that sets EAX before its
// RET returns it.
const Case kCases[] = {
    {"xor clears", {0x33, 0xC0, 0xC3}, {"EAX = 0", "return EAX"}, {"return 0"}},
    {"sub stays", {0x2B, 0xC0, 0xC3}, {"EAX -= EAX", "return EAX"}, {}},
    {"move and add", {0x8B, 0xC1, 0x83, 0xC0, 0x04, 0xC3}, {"EAX = ECX", "EAX += 4", "return EAX"}, {"return Uninitialized + 4"}},
    {"unary", {0x40, 0xF7, 0xD8, 0xF7, 0xD0, 0xC3}, {"++EAX", "EAX = -EAX", "EAX = ~EAX", "return EAX"}, {}},
    {"frame and parameter",
     {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x8B, 0xE5, 0x5D, 0xC3},
     {"Save ESP{PUSH EBP; EBP = ESP}", "EAX = param_1", "Restore ESP{ESP = EBP; POP EBP}", "return EAX"},
     {"return param_1"}},
    {"local below esp", {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0xFC, 0x5D, 0xC3},
     {"Save ESP{PUSH EBP; EBP = ESP}", "EAX = EBP[-4]", "POP EBP", "return EAX"}, {}},
    {"locals after sub",
     {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08, 0x8B, 0x45, 0xF8, 0x89, 0x45, 0xFC, 0xC9, 0xC3},
     {"Save ESP{PUSH EBP; EBP = ESP}", "ESP -= 8", "dword var_2", "EAX = var_2", "dword var_1", "var_1 = EAX",
      "Restore ESP{0x000c    LEAVE                 }", "return EAX"},
     {}},
    {"esp move without pop", {0x8B, 0xE5, 0x59, 0xC3}, {"ESP = EBP", "POP ECX", "return"}, {}},
    {"enter and leave", {0xC8, 0x08, 0x00, 0x00, 0xC9, 0xC3}, {"Save ESP{0x0000    ENTER     0x0008,0x0  }", "Restore ESP{0x0004    LEAVE                 }", "return"}, {}},
    {"nop", {0x90, 0xC3}, {"return"}, {}},
    {"lea", {0x55, 0x8B, 0xEC, 0x8D, 0x45, 0x08, 0x8D, 0x48, 0x04, 0x5D, 0xC3},
     {"Save ESP{PUSH EBP; EBP = ESP}", "EAX = &param_1", "ECX = &EAX[4]", "POP EBP", "return"}, {}},
    {"compare consumed by a forward jump",
     {0x83, 0xF8, 0x05, 0x7D, 0x01, 0x41, 0xC3},
     {"if ( EAX < 5 ) {++ECX}", "6 :", "return"}, {}},
    {"subtraction stays before a condition",
     {0x83, 0xE8, 0x01, 0x75, 0x01, 0x41, 0xC3},
     {"EAX -= 1", "if ( EAX == 0 ) {++ECX}", "6 :", "return EAX"}, {}},
    {"test of one register", {0x85, 0xC0, 0x74, 0x01, 0x41, 0xC3}, {"if ( EAX != 0 ) {++ECX}", "5 :", "return"}, {}},
    {"test of two registers", {0x85, 0xC8, 0x74, 0x01, 0x41, 0xC3}, {"if ( (ECX & EAX) != 0 ) {++ECX}", "5 :", "return"}, {}},
    {"overflow jump keeps its instruction", {0x85, 0xC0, 0x70, 0x01, 0x41, 0xC3},
     {"EAX & EAX", "0x0002    JO        rel 0x1      {++ECX}", "5 :", "return"}, {}},
    {"setl", {0x3B, 0xC1, 0x0F, 0x9C, 0xC0, 0xC3}, {"AL = EAX < ECX", "return EAX"}, {}},
    {"conversions", {0x99, 0x98, 0x0F, 0xBE, 0x01, 0x0F, 0xBF, 0xC1, 0xC3},
     {"EDX = EAX", "EAX = ( short ) AX", "EAX = ( char ) ECX[0]", "EAX = ( short ) CX", "return EAX"}, {}},
    {"string store group",
     {0xB9, 0x0A, 0x00, 0x00, 0x00, 0x33, 0xC0, 0x8B, 0xFE, 0xF3, 0xAB, 0xC3},
     {"StringStore{ECX = 0xa; EAX = 0; EDI = ESI; 0x0009    REPE                  ; StringStore(EDI, EAX, ECX)}",
      "return EAX"},
     {"StringStore(Uninitialized, 0, 0xa)", "return 0"}},
    {"thread block", {0x64, 0xA1, 0x00, 0x00, 0x00, 0x00, 0x8B, 0x46, 0xFC, 0x8B, 0x04, 0x8B, 0xC3},
     {"EAX = FS:[0x0]", "EAX = ESI[-4]", "EAX = DS:[EBX + ECX*4]", "return EAX"}, {}},
    {"and on esp", {0x83, 0xE4, 0xF8, 0xC3}, {"ESP &= 0xfffffff8", "return"}, {"ESP &= 0xfffffff8", "return"}},
    {"falls through", {0x41}, {"++ECX", "goto 1001"}, {}},
};

class StatementCase : public testing::TestWithParam<Case> {};

// A forward conditional jump becomes an if around the code it skips, with the condition inverted.
// In 83 F8 05 7D 01 41 C3 the JGE ends at offset 5 and skips one byte to 6, so the INC ECX at 5
// runs when EAX < 5, and "6 :" follows the block.
TEST_P(StatementCase, ParsedAndTranslated) {
    const Case& c = GetParam();
    CodeImage image;
    // The load address shows in one expectation: the single byte of "falls through" ends at
    // 0x1001, which gives "goto 1001".
    MethodPE* m = image.code(0x1000, c.bytes);
    EXPECT_EQ(image.parsed(m), c.parsed) << c.name;
    if (!c.translated.empty()) { EXPECT_EQ(image.translated(m), c.translated) << c.name; }
}

INSTANTIATE_TEST_SUITE_P(Rules, StatementCase, testing::ValuesIn(kCases), NameByMember<&Case::name>());

}  // namespace

namespace {

// Reads the parsed block directly, so the method must have been parsed before this is called.
AssignmentExpressionC* assignmentAt(MethodPE* m, int i) {
    return asKind<AssignmentExpressionC>(m->m_pParsedAsm->getChild(i));
}

TEST(AssemblyPassTest, XorGivesThePooledZero) {
    CodeImage image;
    MethodPE* m = image.code(0x1000, {0x33, 0xC0, 0x33, 0xC9, 0xC3});
    image.parsed(m);
    AssignmentExpressionC* first = assignmentAt(m, 0);
    ASSERT_NE(first, nullptr);
    // This compares pointers: a separately allocated zero of the same value would fail. Both XORs
    // must assign the very object the pool hands out.
    EXPECT_EQ(first->m_right, image.model->getObjectPool()->getConstantInteger(0).get());
    EXPECT_EQ(assignmentAt(m, 1)->m_right, first->m_right);
    // One register identifier per register and file.
    EXPECT_EQ(first->m_left, static_cast<AssignmentExpressionC*>(m->m_pParsedAsm->getChild(0))->m_left);
    EXPECT_EQ(str(first->m_left->toString()), "EAX");
    EXPECT_NE(first->m_left, assignmentAt(m, 1)->m_left);
}

TEST(AssemblyPassTest, TwoEpiloguesShareOneGroup) {
    CodeImage image;
    // push ebp; mov ebp,esp; test eax,eax; je 0xb; mov esp,ebp; pop ebp; ret;
    // 0xb: mov esp,ebp; pop ebp; ret
    MethodPE* m = image.code(0x1000, {0x55, 0x8B, 0xEC, 0x85, 0xC0, 0x74, 0x04, 0x8B, 0xE5, 0x5D, 0xC3, 0x8B, 0xE5, 0x5D,
                                      0xC3});
    // The JE ends at offset 7 and adds 4, so it lands on 0xb, where the second epilogue starts.
    label(m, 0xb);
    // Nothing in this code sets EAX, so it is the int return type that makes both RETs read
    // "return EAX"; the "test of one register" case, without a type, ends in a plain "return".
    returnsInt(m);
    EXPECT_EQ(image.parsed(m), (Texts{"Save ESP{PUSH EBP; EBP = ESP}",
                                      "if ( EAX != 0 ) {Restore ESP{ESP = EBP; POP EBP}; return EAX}", "b :",
                                      "Restore ESP{ESP = EBP; POP EBP}", "return EAX"}));
    ObjectBlock* block = asKind<ObjectBlock>(m->m_pParsedAsm->getChild(1));
    ASSERT_NE(block, nullptr);
    // Statement 3 is the second epilogue, after the save, the if and the label. It must be the
    // same object as the first statement inside the if, so a change made through one place shows
    // in the other.
    EXPECT_EQ(block->getChild(0), m->m_pParsedAsm->getChild(3));
}

TEST(AssemblyPassTest, GotosNameLabelsAndFunctions) {
    CodeImage image;
    // The parentheses matter: this is 0x30 bytes of 0x90, not a list of two bytes. The function
    // then spans 0x1300 to 0x132f, so the jump to 0x131a lands inside it.
    MethodPE* fn12 = image.code(0x1300, Bytes(0x30, 0x90));
    fn12->m_name = image.model->makeToken(String("fn_12"));
    // jmp 0x131a; jmp 0x1300; jmp short +0xe (offset 0x1a); 16 nops; ret
    Bytes bytes = {0xE9, 0x15, 0xFF, 0xFF, 0xFF, 0xE9, 0xF6, 0xFE, 0xFF, 0xFF, 0xEB, 0x0E};
    // The three jumps take 12 bytes, so this adds 14 NOPs and puts the RET at offset 0x1a, the
    // target of the short jump. The NOPs yield no statements.
    bytes.resize(0x1a, 0x90);
    bytes.push_back(0xC3);
    MethodPE* m = image.code(0x1400, bytes);
    label(m, 0x1a);
    // A jump into another function is named by that function plus the offset, 0x131a - 0x1300 =
    // 0x1a; a jump to its first byte drops the offset, and one within the method names just the
    // label.
    EXPECT_EQ(image.parsed(m), (Texts{"goto fn_12:0x1a", "goto fn_12", "goto 1a", "1a :", "return"}));
    // The C block keeps the same label and goto objects.
    image.translated(m);
    EXPECT_EQ(m->m_pCBlock->getChild(3), m->m_pParsedAsm->getChild(3));
    EXPECT_TRUE(asKind<GotoMethodPE>(m->m_pParsedAsm->getChild(0)));
}

TEST(AssemblyPassTest, IfElseAndBackwardJumps) {
    CodeImage image;
    // 0: cmp eax,ecx; 2: jl 7; 4: inc edx; 5: jmp 8; 7: dec edx; 8: cmp eax,1; b: jne 8; d: ret
    MethodPE* m = image.code(0x1000, {0x3B, 0xC1, 0x7C, 0x03, 0x42, 0xEB, 0x01, 0x4A, 0x83, 0xF8, 0x01, 0x75, 0xFB,
                                      0xC3});
    label(m, 7);
    label(m, 8);
    // JL is inverted to >= because its skipped code becomes the if body, and the JMP ending that
    // body turns the code up to 8 into the else. The JNE at 0xb goes back, 0xd - 5 = 8, so its
    // condition stays as written and the body is a goto.
    EXPECT_EQ(image.parsed(m), (Texts{"if ( EAX >= ECX ) {++EDX}", "else {7 :; --EDX}", "8 :",
                                      "if ( EAX != 1 ) {goto 8}", "return"}));
}

TEST(AssemblyPassTest, ExceptionFrameGroup) {
    CodeImage image;
    // push -1; push 0x401500; mov eax,fs:[0]; push eax; mov fs:[0],esp; ret
    MethodPE* m = image.code(0x1000, {0x6A, 0xFF, 0x68, 0x00, 0x15, 0x40, 0x00, 0x64, 0xA1, 0x00, 0x00, 0x00, 0x00, 0x50,
                                      0x64, 0x89, 0x25, 0x00, 0x00, 0x00, 0x00, 0xC3});
    EXPECT_EQ(image.parsed(m),
              (Texts{"try{PUSH 0xffffffff; PUSH 0x401500; EAX = FS:[0x0]; PUSH EAX; FS:[0x0] = ESP}", "return EAX"}));
    // Without the scope push every statement stays.
    MethodPE* n = image.code(0x1100, {0x6A, 0x00, 0x68, 0x00, 0x15, 0x40, 0x00, 0x64, 0xA1, 0x00, 0x00, 0x00, 0x00, 0x50,
                                      0x64, 0x89, 0x25, 0x00, 0x00, 0x00, 0x00, 0xC3});
    // The only change is the first push, 0 in place of -1. The five statements that were folded
    // into one group above now stand alone, and the return makes six.
    EXPECT_EQ(image.parsed(n).size(), 6u);
}

}  // namespace

namespace {

TEST(OperandTest, GlobalsAddressesAndImports) {
    CodeImage image;
    // A dword variable at 0x3000 and a relocated immediate and displacement.
    StaticObjectPE* data = image.model->addStaticObject(0x3000, 4);
    ASSERT_NE(data, nullptr);
    VariablePE* variable = image.model->createVariableFor(data);
    ASSERT_NE(variable, nullptr);
    // The name is read from the model so that the expected text doesn't depend on how variables
    // are named.
    std::string name = str(variable->m_name);
    // mov eax,[0x403000]; push 0x403000; push 0x404000; mov eax,[0x404000]; ret
    MethodPE* m = image.code(0x1000, {0xA1, 0x00, 0x30, 0x40, 0x00, 0x68, 0x00, 0x30, 0x40, 0x00, 0x68, 0x00, 0x40,
                                      0x40, 0x00, 0x8B, 0x05, 0x00, 0x40, 0x40, 0x00, 0xC3});
    // Each entry holds the relocation type in its top four bits, 3 for a full 32-bit address, and
    // the offset within the page below. The offsets point at the operands, not the opcodes: the
    // first MOV starts at 0 and its address at 1, the first PUSH at 5 and its immediate at 6.
    uint16_t relocations[] = {0x3001, 0x3006, 0x300B, 0x3011};
    image.model->addRelocations(0x1000, relocations, 4);
    // With the image base of 0x400000, 0x403000 is the variable at 0x3000 and takes its name, or &
    // and its name when pushed. No object was added at 0x4000, so 0x404000 stays a number although
    // it is relocated as well.
    EXPECT_EQ(image.parsed(m), (Texts{"EAX = " + name, "PUSH &" + name, "PUSH 0x404000", "EAX = [0x404000]", "return EAX"}));
}

TEST(OperandTest, SwitchOverAJumpTable) {
    CodeImage image;
    // jmp [eax*4+0x402000]; 7: inc ecx; ret; 9: inc edx; ret; b: inc ebx; ret
    MethodPE* m = image.code(0x1000, {0xFF, 0x24, 0x85, 0x00, 0x20, 0x40, 0x00, 0x41, 0xC3, 0x42, 0xC3, 0x43, 0xC3});
    // The entries are 0x401007, 0x401009 and 0x40100b, the addresses of the three INC
    // instructions, which become cases 0, 1 and 2.
    for (uint32_t i = 0; i < 3; ++i) image.putDword(0x2000 + 4 * i, 0x401007 + 2 * i);
    // The table's address follows the three bytes FF 24 85, hence offset 3; the table itself has
    // one relocation per dword. No compare in the code bounds EAX.
    uint16_t code[] = {0x3003};
    uint16_t table[] = {0x3000, 0x3004, 0x3008};
    image.model->addRelocations(0x1000, code, 1);
    image.model->addRelocations(0x2000, table, 3);
    for (int32_t target : {7, 9, 0xb}) label(m, target);
    EXPECT_EQ(image.parsed(m), (Texts{"switch ( EAX ) {case 0 : {goto 7}; case 1 : {goto 9}; case 2 : {goto b}}", "7 :",
                                      "++ECX", "return", "9 :", "++EDX", "return", "b :", "++EBX", "return"}));
    // The C block keeps the switch with its cases.
    EXPECT_EQ(image.translated(m).front(), "switch ( Uninitialized ) {case 0 : {goto 7}; case 1 : {goto 9}; case 2 : {goto b}}");
}

TEST(OperandTest, BaseWithIndexIsShownAsWritten) {
    CodeImage image;
    // mov eax,[ebx+esi*4+8]; mov [ebp+ecx*4-16],eax; ret
    MethodPE* m = image.code(0x1000, {0x8B, 0x44, 0xB3, 0x08, 0x89, 0x44, 0x8D, 0xF0, 0xC3});
    Texts parsed = image.parsed(m);
    // Stops the test here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0], "EAX = DS:[EBX + ESI*4+8]");
    // The displacement byte 0xF0 is signed, giving -16. EBP as base implies the stack segment, so
    // this operand prints SS where the EBX one prints DS.
    EXPECT_EQ(parsed[1], "SS:[EBP + ECX*4-16] = EAX");
}

}  // namespace

}  // namespace AssemblyPassTestLocal
