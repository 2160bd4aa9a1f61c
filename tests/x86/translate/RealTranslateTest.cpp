// The translation of DLLs that clang-cl/lld-link and MinGW build at test
// time from data/translate.c: the C block of each small integer function,
// run as a program over its parameters, gives what the same function
// compiled natively gives; every local goto of every function meets a label
// of the same text; and every function of the MinGW C++ runtime translates
// without fault.
#include "TranslateTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "codemodel/CodeTables.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/CaptureStream.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "core/Class.h"
#include "lang/Number.h"
#include "reflect/Type.h"
#include "x86/capstone/CodeSections.h"
#include "x86/decoder/Instruction.h"
#include "x86/capstone/ToolRun.h"
#include "x86/model/PEImageModel.h"

namespace RealTranslateTestLocal {

namespace native {
#define EXPORT
#define __stdcall
#include "data/translate.c"
#undef __stdcall
#undef EXPORT
}  // namespace native

using codemodel::asKind;

namespace {

// ---------------------------------------------------------------------------
// Running a C block

struct Machine {
    // The block's parameters in order: param_1 is args[0], param_2 is args[1].
    std::vector<int32_t> args;
    // Register values by m_regId. A register has an entry only once an assignment in the block has
    // written it, so a read before that is noticed.
    std::map<int, int32_t> registers;
    // Stays set after the first failure. The loop in run and every further eval check it, so
    // nothing more is computed from a made-up value.
    bool failed = false;
    std::string why;

    // Keeps only the first reason, since later failures are consequences of it. The 0 lets callers
    // write "return fail(...)"; it is no result, so read failed before using what run gives back.
    int32_t fail(const std::string& reason) {
        if (!failed) why = reason;
        failed = true;
        return 0;
    }
    // Computes one binary operator. The plain and the assigning form share a case, so "a + b" and
    // "a += b" give the same value. INT32_MIN stands for an operator not handled here.
    static int32_t apply(int op, int32_t a, int32_t b) {
        using namespace OperatorId;
        // Sums, differences, products and left shifts are done unsigned, where they wrap modulo
        // 2^32 as the x86 instructions do; in int32_t an overflow would be undefined.
        uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        switch (op) {
        case kPlus: case kPlusAssign: return static_cast<int32_t>(ua + ub);
        case kMinus: case kMinusAssign: return static_cast<int32_t>(ua - ub);
        case kStar: case kMultiplyAssign: return static_cast<int32_t>(ua * ub);
        case kAnd: case kAndAssign: return a & b;
        case kOr: case kOrAssign: return a | b;
        case kXor: case kXorAssign: return a ^ b;
        // Only the low five bits of the count are used, as in an x86 shift: a count of 33 shifts
        // by 1. It also keeps the C++ shift below the width of the type.
        case kShiftLeft: case kShiftLeftAssign: return static_cast<int32_t>(ua << (ub & 31));
        // Shifts the signed value, so the sign bit is copied in from the left: -8 >> 1 is -4.
        case kShiftRight: case kShiftRightAssign: return a >> (ub & 31);
        // A plain assignment drops the old value that run passes as the left operand.
        case kAssign: return b;
        default: return INT32_MIN;
        }
    }
    // Computes an expression tree by trying each known node kind in turn. A null node, an unknown
    // kind or an earlier failure ends in fail, so a construct the machine cannot run is reported
    // and not guessed at.
    int32_t eval(Object* e) {
        if (failed || !e) return fail("no expression");
        if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(e)) {
            int op = static_cast<int>(binary->m_operator.value());
            int32_t a = eval(binary->m_left), b = eval(binary->m_right);
            // Probes the operator with 1 and 1, for which no handled operator gives INT32_MIN.
            // Testing the real result would not do: 0x40000000 + 0x40000000 is a valid sum that
            // wraps to exactly that value.
            if (apply(op, 1, 1) == INT32_MIN && op != OperatorId::kAssign) return fail("operator");
            return apply(op, a, b);
        }
        if (PreUnaryExpressionC* unary = asKind<PreUnaryExpressionC>(e)) {
            int32_t a = eval(unary->m_expression);
            // Negated as unsigned, so that INT32_MIN gives itself and does not overflow.
            if (unary->m_operator.isOperator(OperatorId::kMinus)) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
            if (unary->m_operator.isOperator(OperatorId::kTilde)) return ~a;
            return fail("unary");
        }
        if (FieldIdentifierC* field = asKind<FieldIdentifierC>(e)) {
            // A field without a variable gets an empty name, which fails the prefix test below and
            // is reported like any other variable that is no parameter.
            std::string name = field->m_var ? str(field->m_var->m_name) : "";
            if (name.rfind("param_", 0) != 0) return fail("variable " + name);
            // The number follows the six characters of "param_" and counts from 1: "param_2" gives
            // n = 2 and reads args[1]. A number of 0 or beyond the arguments fails.
            size_t n = std::stoul(name.substr(6));
            return n >= 1 && n <= args.size() ? args[n - 1] : fail("parameter " + name);
        }
        if (ConstantExpressionC* constant = asKind<ConstantExpressionC>(e)) {
            // Only an Integer constant has a value here; a constant of another class fails.
            Integer* value = asKind<Integer>(constant->m_constant);
            return value ? value->intValue() : fail("constant");
        }
        if (ConstantIntegerC* constant = asKind<ConstantIntegerC>(e)) return constant->m_value;
        if (RegisterIdentifierC* reg = asKind<RegisterIdentifierC>(e)) {
            // A register nobody has written fails instead of reading as 0, so a translation that
            // lost an assignment cannot pass by luck.
            auto found = registers.find(reg->m_regId);
            return found != registers.end() ? found->second : fail("register " + str(reg->toString()));
        }
        return fail("expression " + str(e->toString()));
    }
    // The value of the block's return, run statement by statement.
    int32_t run(BlockC* block) {
        // Walks the statements in order without following jumps. A label, goto or conditional is
        // neither a return nor a register assignment, so it fails: only straight-line blocks can
        // be run.
        for (int i = 0; i < block->getChildCount() && !failed; ++i) {
            Object* statement = block->getChild(i);
            // The first return ends the run, whatever follows it in the block.
            if (ReturnStatementC* ret = asKind<ReturnStatementC>(statement)) return eval(ret->m_expression);
            AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(statement);
            RegisterIdentifierC* reg = assignment ? asKind<RegisterIdentifierC>(assignment->m_left) : nullptr;
            if (!reg) return fail("statement " + statementText(statement));
            // The right side is computed before the register changes, so "EAX = EAX + param_1"
            // reads the old EAX.
            int32_t value = eval(assignment->m_right);
            // Looks the register up first, since operator[] on a missing key would add an entry.
            int32_t old = registers.count(reg->m_regId) ? registers[reg->m_regId] : 0;
            registers[reg->m_regId] = apply(static_cast<int>(assignment->m_operator.value()), old, value);
        }
        // Reached when the block ends without a return or when a statement failed; in the second
        // case fail keeps the earlier reason.
        return fail("no return");
    }
};

// A function of data/translate.c to be compared: the name it is exported under, the number of
// parameters the analysis must find, and a call of the copy compiled into this test.
struct Evaluated {
    const char* name;
    int parameters;
    std::function<int32_t(const std::vector<int32_t>&)> native;
};

// The functions checkDll runs both ways. Each lambda indexes its vector unchecked, so it must get
// as many values as the parameter count beside it. An entry added here must translate to a block
// Machine can run.
const std::vector<Evaluated>& evaluatedFunctions() {
    using V = const std::vector<int32_t>&;
    static const std::vector<Evaluated> s_list = {
        {"add_two", 2, [](V a) { return native::add_two(a[0], a[1]); }},
        {"sub_const", 1, [](V a) { return native::sub_const(a[0]); }},
        {"mask_or", 3, [](V a) { return native::mask_or(a[0], a[1], a[2]); }},
        {"xor_add", 2, [](V a) { return native::xor_add(a[0], a[1]); }},
        {"neg_of", 1, [](V a) { return native::neg_of(a[0]); }},
        {"not_minus", 2, [](V a) { return native::not_minus(a[0], a[1]); }},
        {"shift_left", 1, [](V a) { return native::shift_left(a[0]); }},
        {"std_sum3", 3, [](V a) { return native::std_sum3(a[0], a[1], a[2]); }},
    };
    // The name std_sum3 is the source's; checkDll replaces it with the decorated name the DLL at
    // hand exports.
    return s_list;
}

// ---------------------------------------------------------------------------
// Walking every function

void forEachMethod(ObjectFilePE* model, const std::function<void(MethodPE*)>& visit) {
    // Visits the methods page by page. For a page of another kind asKind gives null, and the inner
    // loop's condition then skips it.
    for (int p = 0; p < model->m_vecPages->size(); ++p) {
        CodePagePE* page = asKind<CodePagePE>(static_cast<Object*>(model->m_vecPages->get(p)));
        for (int i = 0; page && i < page->size(); ++i)
            if (MethodPE* method = asKind<MethodPE>(page->getObject(i))) visit(method);
    }
}

// Gathers the label texts and the targets of local gotos from a statement tree, so that
// translateAll can match them. Both are hexadecimal offsets from the function's first byte.
void collectJumps(Object* statement, std::set<std::string>& labels, std::vector<std::string>& gotos, uint32_t size,
                  int depth = 0) {
    // The depth limit bounds the recursion; statements nested deeper than 200 levels are left out
    // of both lists.
    if (!statement || depth > 200) return;
    // A jump to another method has no label in this tree, so it is dropped before the test for an
    // ordinary goto.
    if (asKind<GotoMethodPE>(statement)) return;
    if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
        std::string text = str(jump->tokenToString(jump->m_label));
        // Keeps only targets inside the function. With a size of 0x40, "3c" is local, while "40"
        // is the first byte after it and is not expected to have a label.
        if (!text.empty() && std::stoul(text, nullptr, 16) < size) gotos.push_back(text);
        return;
    }
    if (LabelStatementC* label = asKind<LabelStatementC>(statement)) {
        labels.insert(str(label->tokenToString(label->m_label)));
        return;
    }
    // Conditionals are blocks too, so jumps inside their bodies are found here.
    if (ObjectBlock* block = asKind<ObjectBlock>(statement)) {
        for (int i = 0; i < block->getChildCount(); ++i) collectJumps(block->getChild(i), labels, gotos, size, depth + 1);
    }
    if (AsmCodeVector* group = asKind<AsmCodeVector>(statement))
        for (int i = 0; i < group->size(); ++i) collectJumps(group->getObject(i), labels, gotos, size, depth + 1);
}

// Locals (var_n) and call results (ret_n) of a C translation: within one
// block each is declared once, and every statement names only those
// declared before it in its block or an enclosing one. Registers, the
// parameters and members are no locals; an unresolved call stays its
// instruction, which names nothing.
class DeclarationCheck {
public:
    // Faults in the order the walk meets them; the callers print the first.
    std::vector<std::string> m_faults;

    // Opens a scope, walks the children in order and closes it again, so a name declared inside is
    // unknown to the statements after the block and to sibling blocks.
    void block(ObjectBlock* scope) {
        m_scopes.emplace_back();
        for (int i = 0; i < scope->getChildCount(); ++i) statement(scope->getChild(i));
        m_scopes.pop_back();
    }

private:
    // The open scopes, innermost last. The walk enters through block, which pushes a scope first,
    // so back() is there whenever statement runs.
    std::vector<std::set<std::string>> m_scopes;

    void statement(Object* node) {
        if (!node || asKind<x86::Instruction>(node)) return;
        // A variable standing as a statement is its declaration. Only the innermost scope is asked
        // for a duplicate: the same name in an enclosing block is no fault.
        if (VariableC* variable = asKind<VariableC>(node)) {
            const std::string name = str(variable->m_name);
            if (!m_scopes.back().insert(name).second) fault("declared twice in one block: " + name);
            return;
        }
        // Must come before the test for ObjectBlock, which a conditional also is; there its
        // condition would go unchecked. The condition is read before the body's scope opens, so it
        // may name only what the enclosing blocks declared.
        if (ConditionalC* conditional = asKind<ConditionalC>(node)) {
            if (conditional->m_condition) names(str(conditional->m_condition->toString()));
            block(conditional);
            return;
        }
        if (ObjectBlock* inner = asKind<ObjectBlock>(node)) {
            block(inner);
            return;
        }
        // Any other statement is checked through its printed text, which spares walking every kind
        // of expression.
        names(str(node->toString()));
    }

    // Finds each whole word made of the prefix and digits, and looks it up in the open scopes. In
    // "ret_12 + 1" the name is "ret_12".
    void names(const std::string& text) {
        for (const char* prefix : {"var_", "ret_"}) {
            for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
                // A letter, digit or underscore before the prefix means it is the tail of a longer
                // name, as in "my_var_1".
                if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
                // Both prefixes are four characters long; a prefix of another length would need
                // its own offset here and below.
                size_t end = at + 4;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
                // Passes over a prefix without digits ("var_x") and one whose digits run on into a
                // longer word ("var_12a").
                if (end == at + 4 || (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')))
                    continue;
                const std::string name = text.substr(at, end - at);
                bool declared = false;
                for (const std::set<std::string>& scope : m_scopes) declared = declared || scope.count(name) > 0;
                if (!declared) fault("not declared before use: " + name + " in " + text);
            }
        }
    }

    void fault(const std::string& what) { m_faults.push_back(what); }
};

struct Totals {
    int functions = 0;
    int translated = 0;
    int gotos = 0;
    int undecoded = 0;
    // Local gotos whose target is not the start of a listed instruction; they are counted and not
    // checked for a label.
    int intoInstructions = 0;
    int written = 0;
    int declarationFaults = 0;
    std::string firstFault;
};

// Parses every function; every local goto has its label.
Totals translateAll(ObjectFilePE* model, bool checkLabels) {
    Totals totals;
    forEachMethod(model, [&](MethodPE* method) {
        ++totals.functions;
        method->parse(true);
        // A function that gives no statements counts in functions only, so the limits the tests
        // set on translated are not met by empty results.
        if (!method->m_pParsedAsm) return;
        ++totals.translated;
        std::set<std::string> labels;
        std::vector<std::string> gotos;
        collectJumps(method->m_pParsedAsm, labels, gotos, method->m_size);
        totals.gotos += static_cast<int>(gotos.size());
        // The C++ writer takes every translation.
        if (method->m_pCBlock) totals.written += writeCpp(method->m_pCBlock).empty() ? 0 : 1;
        if (method->m_pCBlock) {
            DeclarationCheck check;
            check.block(method->m_pCBlock);
            totals.declarationFaults += static_cast<int>(check.m_faults.size());
            // Only the first faulty function is kept, with its whole C, so that a run over
            // thousands of functions fails with a readable message.
            if (!check.m_faults.empty() && totals.firstFault.empty())
                totals.firstFault = str(method->toString()) + ": " + check.m_faults.front() + "\n" + writeCpp(method->m_pCBlock);
        }
        // Bytes the decoder does not know (CMOVcc, SSE) put the walk out of
        // step with the code: a label inside them moves to the next
        // instruction.
        // A function the analysis started inside an instruction is walked
        // out of step with its jumps: a target inside an instruction of the
        // walk has no label of its own.
        bool decoded = true;
        // Instruction offsets count from the function's start, as the goto texts do, so the two
        // can be compared directly.
        std::set<uint32_t> starts;
        for (int i = 0; method->m_pListing && i < method->m_pListing->getChildCount(); ++i)
            if (x86::Instruction* instruction = asKind<x86::Instruction>(method->m_pListing->getChild(i))) {
                // Compares the exact class: a decoded instruction has a class derived from
                // x86::Instruction, and the bare base class stands for bytes the decoder does not
                // know.
                if (instruction->getClass() == &x86::Instruction::s_class) decoded = false;
                starts.insert(instruction->m_offset);
            }
        if (!decoded) ++totals.undecoded;
        for (const std::string& jump : gotos) {
            if (!starts.count(static_cast<uint32_t>(std::stoul(jump, nullptr, 16)))) {
                ++totals.intoInstructions;
                continue;
            }
            if (checkLabels && decoded) {
                EXPECT_TRUE(labels.count(jump)) << "goto " << jump << " in " << str(method->toString());
            }
        }
        // The listing, the statements and the C block are set to null once the checks have read
        // them, so the trees of a large DLL do not pile up. Whoever needs them after translateAll
        // must parse the method again.
        holdReference(method->m_pListing, static_cast<AsmBlockC*>(nullptr));
        holdReference(method->m_pParsedAsm, static_cast<ParsedAsmBlockC*>(nullptr));
        holdReference(method->m_pCBlock, static_cast<BlockC*>(nullptr));
    });
    return totals;
}

// The tests share one temporary folder for the whole suite, so each test gives its DLL and object
// files names of their own.
class RealTranslateTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp replaces the X characters in place. If it fails, s_dir
        // stays empty and the teardown removes nothing.
        char pattern[] = "/tmp/mirovex-translate-XXXXXX";
        const char* made = mkdtemp(pattern);
        s_dir = made ? made : "";
    }
    static void TearDownTestSuite() {
        if (!s_dir.empty()) runTool({"rm", "-rf", s_dir}, "/dev/null");
    }
    static std::string data(const char* name) { return std::string(MIROVEX_X86_TRANSLATE_DATA) + "/" + name; }
    static std::string temp(const char* name) { return s_dir + "/" + name; }

    // Runs the steps in order and stops at the first that cannot be done. A missing tool only
    // returns false, and the caller reports it; a tool that fails also records its output here.
    bool build(const std::vector<std::vector<std::string>>& steps) {
        for (const std::vector<std::string>& step : steps) {
            if (!haveTool(step[0])) return false;
            ToolResult result = runTool(step, temp("build.log"));
            // EXPECT and not ASSERT, since gtest's fatal assertions can only be used in functions
            // that return void.
            EXPECT_TRUE(result.ok()) << step[0] << ": " << result.output;
            if (!result.ok()) return false;
        }
        return true;
    }

    void checkDll(const std::string& dll, const std::string& stdcallName, bool withGotos);

    static std::string s_dir;
};

std::string RealTranslateTest::s_dir;

// The DLL's exports by name, with addresses relative to the image base, as findMethod is given
// them.
std::map<std::string, uint32_t> exportsOf(const std::string& dll, const std::string& log) {
    std::map<std::string, uint32_t> exports;
    ToolResult read = runTool({"llvm-readobj-14", "--coff-exports", dll}, log);
    std::istringstream lines(read.output);
    std::string line, name;
    while (std::getline(lines, line)) {
        // Remembers the name for the RVA line that follows; this relies on the tool printing an
        // export's name before its address. The 6 and the 5 below are the lengths of "Name: " and
        // "RVA: ".
        if (line.find("Name: ") != std::string::npos) name = line.substr(line.find("Name: ") + 6);
        if (line.find("RVA: ") != std::string::npos)
            exports[name] = static_cast<uint32_t>(std::stoul(line.substr(line.find("RVA: ") + 5), nullptr, 16));
    }
    return exports;
}

// The C translation of every exported function keeps its declarations
// in order (DeclarationCheck); the count of exports translated.
int checkExportedDeclarations(ObjectFilePE* model, const std::map<std::string, uint32_t>& exports) {
    int checked = 0;
    for (const auto& [name, address] : exports) {
        MethodPE* method = asKind<MethodPE>(model->findMethod(address));
        // Exports for which the model finds no method, and methods without a C block, are skipped.
        // The callers therefore demand a minimum count, or a run that checked nothing would pass.
        if (!method) continue;
        method->parse(true);
        if (!method->m_pCBlock) continue;
        DeclarationCheck check;
        check.block(method->m_pCBlock);
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(check.m_faults.empty()) << name << ": " << check.m_faults.front() << "\n" << writeCpp(method->m_pCBlock);
        ++checked;
    }
    return checked;
}

// Compares the listed functions with their native copies first, then checks declarations over the
// exports and lastly jumps over every method. stdcallName is the name this linker gives std_sum3;
// withGotos demands at least one local goto.
void RealTranslateTest::checkDll(const std::string& dll, const std::string& stdcallName, bool withGotos) {
    std::vector<uint8_t> bytes = readFileBytes(dll);
    ASSERT_FALSE(bytes.empty());
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    model->analyze();
    std::map<std::string, uint32_t> exports = exportsOf(dll, temp("readobj.txt"));
    // A fixed seed gives the same arguments on every run, so a failure can be repeated.
    std::mt19937 random(46);
    int evaluated = 0;
    for (const Evaluated& function : evaluatedFunctions()) {
        // Made a std::string because comparing two char pointers would compare addresses.
        std::string name = function.name == std::string("std_sum3") ? stdcallName : function.name;
        // Checked before exports[name] is used, which would add a missing name with address 0.
        ASSERT_TRUE(exports.count(name)) << name;
        MethodPE* method = asKind<MethodPE>(model->findMethod(exports[name]));
        ASSERT_NE(method, nullptr) << name;
        EXPECT_EQ(method->getParameterCount(), function.parameters) << name;
        // The source's signature: every function returns int.
        method->setReturnType(TypeBase::getBasicType(TypeInteger::s_name));
        method->parse(true);
        ASSERT_NE(method->m_pCBlock, nullptr) << name;
        for (int round = 0; round < 20; ++round) {
            // A new machine for each round, so no register value carries over. The remainder is 0
            // to 200000, which gives arguments from -100000 to 100000.
            Machine machine;
            // Small values: the native build must not overflow a signed int.
            for (int i = 0; i < function.parameters; ++i)
                machine.args.push_back(static_cast<int32_t>(random() % 200001) - 100000);
            int32_t got = machine.run(method->m_pCBlock);
            // Tested before the results are compared: a failed run returns 0, which could happen
            // to equal the native value.
            ASSERT_FALSE(machine.failed) << name << ": " << machine.why << "\n"
                                         << ::testing::PrintToString(statementTexts(method->m_pCBlock->m_objects));
            EXPECT_EQ(got, function.native(machine.args)) << name;
        }
        std::string text = writeCpp(method->m_pCBlock);
        EXPECT_NE(text.find("return"), std::string::npos) << name << text;
        // Every function in the table has at least one parameter, and its result depends on it.
        EXPECT_NE(text.find("param_1"), std::string::npos) << name << text;
        ++evaluated;
    }
    EXPECT_EQ(evaluated, static_cast<int>(evaluatedFunctions().size()));
    EXPECT_GE(checkExportedDeclarations(model.get(), exports), static_cast<int>(evaluatedFunctions().size()));
    // Comes last because it sets each method's C block to null when done.
    Totals totals = translateAll(model, true);
    EXPECT_EQ(totals.declarationFaults, 0) << totals.firstFault;
    EXPECT_GT(totals.translated, 10);
    EXPECT_GT(totals.written, 10);
    if (withGotos) {
        EXPECT_GT(totals.gotos, 0);
    }
}

TEST_F(RealTranslateTest, ClangClDll) {
    std::string object = temp("clang.obj"), dll = temp("clang.dll");
    // The options leave out the C runtime and the security cookie that would need it, so the DLL
    // links from this one object without an entry point.
    if (!haveTool("llvm-readobj-14") ||
        !build({{"clang-cl-14", "--target=i686-pc-windows-msvc", "/c", "/GS-", "/Zl", "/O1", "/Fo" + object, "--",
                 data("translate.c")},
                {"lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/machine:x86", "/out:" + dll, object}}))
        FAIL() << "clang-cl-14, lld-link-14 or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    // A stdcall name carries the size of its parameters in bytes: three ints of 4 bytes make @12.
    // This linker keeps the leading underscore, which the MinGW export does not have.
    checkDll(dll, "_std_sum3@12", false);
}

TEST_F(RealTranslateTest, MinGWDll) {
    std::string dll = temp("mingw.dll");
    if (!haveTool("llvm-readobj-14") ||
        !build({{"i686-w64-mingw32-gcc", "-O1", "-shared", "-o", dll, data("translate.c")}}))
        FAIL() << "i686-w64-mingw32-gcc or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    checkDll(dll, "std_sum3@12", true);
}

// The addresses, relative to the image base, where objdump -d decodes an
// instruction: "  68e01514:\te8 97 ff ff ff \tcall ..." (a line that only
// goes on with an instruction's bytes has no second tab).
std::set<uint32_t> objdumpInstructions(const std::string& dll, uint32_t imageBase, const std::string& log) {
    std::set<uint32_t> addresses;
    std::istringstream lines(runTool({"i686-w64-mingw32-objdump", "-d", dll}, log).output);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(":\t");
        // Symbol headings such as "68e01514 <name>:" have no tab after the colon and are dropped
        // here as well.
        if (colon == std::string::npos || line.find('\t', colon + 2) == std::string::npos) continue;
        // With an image base of 0x68e00000, the line for 68e01514 gives 0x1514.
        addresses.insert(static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16)) - imageBase);
    }
    return addresses;
}

// Pads to at least four digits: 0x1a becomes "0x001a", while 0x12345 keeps its five.
std::string hexOffset(uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", offset);
    return text;
}

// A function's listing counts its instructions from the function's first
// byte, as its labels do: each offset added to the function's address is
// where objdump decodes an instruction, and each line starts with it.
TEST_F(RealTranslateTest, MinGWListingCountsFromTheFunctionStart) {
    std::string dll = temp("listing.dll");
    if (!haveTool("llvm-readobj-14") || !haveTool("i686-w64-mingw32-objdump") ||
        !build({{"i686-w64-mingw32-gcc", "-g", "-O1", "-shared", "-o", dll, data("translate.c")}}))
        FAIL() << "i686-w64-mingw32-gcc, its objdump or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    std::vector<uint8_t> bytes = readFileBytes(dll);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    model->analyze();
    std::set<uint32_t> peer = objdumpInstructions(dll, model->m_nImageBase, temp("listing-objdump.txt"));
    ASSERT_FALSE(peer.empty());
    int checked = 0, inside = 0;
    for (const auto& [name, address] : exportsOf(dll, temp("listing-readobj.txt"))) {
        MethodPE* method = asKind<MethodPE>(model->findMethod(address));
        ASSERT_NE(method, nullptr) << name;
        method->parse(true);
        ASSERT_NE(method->m_pListing, nullptr) << name;
        for (int i = 0; i < method->m_pListing->getChildCount(); ++i) {
            x86::Instruction* instruction = asKind<x86::Instruction>(method->m_pListing->getChild(i));
            if (!instruction) continue;
            if (i == 0) { EXPECT_EQ(instruction->m_offset, 0u) << name; }
            EXPECT_LT(instruction->m_offset, method->m_size) << name;
            // A method at 0x1010 with an instruction at offset 4 needs objdump to decode one at
            // 0x1014.
            EXPECT_EQ(peer.count(method->m_offset + instruction->m_offset), 1u)
                << name << " +" << std::hex << instruction->m_offset;
            // rfind with position 0 matches only at the start of the line: the offset and four
            // spaces must come first.
            EXPECT_EQ(str(instruction->toString()).rfind(hexOffset(instruction->m_offset) + "    ", 0), 0u)
                << str(instruction->toString());
            // For the function that starts the section, offsets from the section and from the
            // function are the same, so it cannot show which one is used. The others can, and more
            // than 50 of their instructions are required below.
            inside += method->m_offset != model->m_secText.m_nStart ? 1 : 0;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
    EXPECT_GT(inside, 50) << "functions that do not start the code section";
}

TEST_F(RealTranslateTest, MinGWRuntime) {
    std::string path = "/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll";
    // Falls back to the posix thread variant of the toolchain when the win32 one is not installed.
    if (access(path.c_str(), R_OK) != 0) path = "/usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll";
    if (access(path.c_str(), R_OK) != 0) FAIL() << "libstdc++-6.dll (i686) missing (scripts/setup.sh installs it)";
    std::vector<uint8_t> bytes = readFileBytes(path);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    model->analyze();
    const int exported = checkExportedDeclarations(model.get(), exportsOf(path, temp("runtime-readobj.txt")));
    EXPECT_GT(exported, 1000);
    Totals totals = translateAll(model, true);
    EXPECT_EQ(totals.declarationFaults, 0) << totals.firstFault;
    EXPECT_GT(totals.translated, 1000);
    EXPECT_GT(totals.gotos, 1000);
    // Unknown bytes and jumps into instructions exempt a goto from the label check, so both are
    // capped here; otherwise the check could become empty unnoticed.
    EXPECT_LT(totals.undecoded, totals.translated / 4);
    EXPECT_LT(totals.intoInstructions, totals.gotos / 20);
    std::printf("%d functions, %d translated, %d local gotos, %d into instructions, %d with unknown bytes\n",
                totals.functions, totals.translated, totals.gotos, totals.intoInstructions, totals.undecoded);
}

}  // namespace

}  // namespace RealTranslateTestLocal
