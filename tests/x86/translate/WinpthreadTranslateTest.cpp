// The translation of every function of MinGW's 32-bit libwinpthread-1.dll,
// judged by objdump -d of the same file:
// - every function's C names its labels and gotos by C identifiers, and no
//   switch is on a constant;
// - clock_gettime, whose switch jumps through a table indexed by its first
//   parameter (cmp eax,4; ja; jmp [table+eax*4]), runs to the end objdump
//   gives it, switches on param_1 with the five cases the compare allows,
//   and is written under its own signature;
// - the functions whose ends objdump's listing gives agree with it, but
//   for the few the analysis still cuts or joins.
#include "TranslateTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "codemodel/CaptureStream.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "core/Class.h"
#include "lang/Number.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"
#include "x86/translate/Parser_IntelVM.h"

namespace WinpthreadTranslateTestLocal {

using codemodel::asKind;

namespace {

const char kDll[] = "/usr/i686-w64-mingw32/lib/libwinpthread-1.dll";

// objdump's listing: the symbols by address, and each instruction's
// address, length and text.
struct Listed {
    uint32_t address;
    uint32_t length;
    std::string text;
};

struct Objdump {
    std::map<uint32_t, std::string> symbols;
    std::vector<Listed> instructions;
};

Objdump readObjdump() {
    const std::string folder = sharedPeerOutput(std::string("objdump -d ") + kDll, {"i686-w64-mingw32-objdump", kDll},
                                                [](const std::string& out) {
        ProgramResult dump = runProgram({"i686-w64-mingw32-objdump", "-d", kDll});
        TempDir::write(out + "/listing.txt", dump.output);
        return dump.ok();
    });
    Objdump listing;
    std::istringstream lines(TempDir::read(folder + "/listing.txt"));
    static const std::regex symbol("^([0-9a-f]+) <(.*)>:$");
    static const std::regex instruction("^\\s*([0-9a-f]+):\\t((?:[0-9a-f]{2} )+)\\s*\\t(.*)$");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_match(line, found, symbol)) {
            listing.symbols[static_cast<uint32_t>(std::stoul(found[1], nullptr, 16))] = found[2];
        } else if (std::regex_match(line, found, instruction)) {
            const uint32_t length = static_cast<uint32_t>(found[2].str().size() / 3);
            listing.instructions.push_back({static_cast<uint32_t>(std::stoul(found[1], nullptr, 16)), length, found[3]});
        }
    }
    return listing;
}

bool isFiller(const std::string& text) {
    return text.rfind("nop", 0) == 0 || text.rfind("int3", 0) == 0 || text.rfind("xchg   %ax,%ax", 0) == 0 ||
           text.find("(%esi,%eiz,1),%esi") != std::string::npos || text == "lea    0x0(%esi),%esi" ||
           text.rfind("lea    0x0(%edi", 0) == 0 || text == "mov    %esi,%esi" || text == "mov    %edi,%edi";
}

// Where the function at start ends by objdump: after its last instruction
// that is no filler, before the next symbol.
uint32_t listedEnd(const Objdump& listing, uint32_t start) {
    auto next = listing.symbols.upper_bound(start);
    const uint32_t limit = next == listing.symbols.end() ? UINT32_MAX : next->first;
    uint32_t end = start;
    for (const Listed& item : listing.instructions)
        if (item.address >= start && item.address < limit && !isFiller(item.text)) end = item.address + item.length;
    return end;
}

// A conditional's body is both its code block and its child: each switch
// is listed once.
void collectSwitches(Object* node, std::vector<SwitchC*>& switches, int depth = 0) {
    if (!node || depth > 200) return;
    SwitchC* choice = asKind<SwitchC>(node);
    if (choice && std::find(switches.begin(), switches.end(), choice) == switches.end()) switches.push_back(choice);
    if (ConditionalC* conditional = asKind<ConditionalC>(node))
        if (conditional->m_code) collectSwitches(conditional->m_code, switches, depth + 1);
    if (ObjectBlock* block = asKind<ObjectBlock>(node))
        for (int i = 0; i < block->getChildCount(); ++i) collectSwitches(block->getChild(i), switches, depth + 1);
}

bool isConstant(Object* value) {
    if (ConstantExpressionC* constant = asKind<ConstantExpressionC>(value)) value = constant->m_constant;
    return asKind<Number>(value) || asKind<ConstantC>(value);
}

class WinpthreadTranslateTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerModelTestClasses();
        std::string read = TempDir::read(kDll);
        s_bytes.assign(read.begin(), read.end());
        s_model = PEImageModel::build(s_bytes.data(), s_bytes.size(), false);
        if (s_model) s_model->analyze();
        s_listing = readObjdump();
    }
    static void TearDownTestSuite() {
        s_model = SmartObject<ObjectFilePE>();
        s_bytes.clear();
    }

    static std::vector<uint8_t> s_bytes;
    static SmartObject<ObjectFilePE> s_model;
    static Objdump s_listing;
};

std::vector<uint8_t> WinpthreadTranslateTest::s_bytes;
SmartObject<ObjectFilePE> WinpthreadTranslateTest::s_model;
Objdump WinpthreadTranslateTest::s_listing;

TEST_F(WinpthreadTranslateTest, EveryFunctionNamesItsLabelsAsCAndSwitchesOnNoConstant) {
    ASSERT_NE(s_model.get(), nullptr);
    static const std::regex labelLine("^\\s*(\\S+) :\\s*$");
    static const std::regex jump("\\bgoto ([^;]*);");
    static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    int functions = 0, labels = 0, switches = 0;
    for (int p = 0; p < s_model->m_vecPages->size(); ++p) {
        CodePagePE* page = asKind<CodePagePE>(static_cast<Object*>(s_model->m_vecPages->get(p)));
        for (int i = 0; page && i < page->size(); ++i) {
            MethodPE* method = asKind<MethodPE>(page->getObject(i));
            if (!method) continue;
            method->parse(true);
            if (!method->m_pCBlock) continue;
            ++functions;
            std::vector<SwitchC*> found;
            collectSwitches(method->m_pCBlock, found);
            for (SwitchC* choice : found) {
                EXPECT_FALSE(isConstant(choice->m_condition)) << str(method->toString()) << ": switch ("
                                                              << str(choice->m_condition->toString()) << ")";
                ++switches;
            }
            std::istringstream lines(writeCpp(translatedFunction(method).get()));
            std::string line;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::smatch named;
                if (std::regex_match(line, named, labelLine) && named[1] != "default") {
                    EXPECT_TRUE(std::regex_match(named[1].str(), identifier)) << str(method->toString()) << ": " << line;
                    ++labels;
                }
                for (auto at = std::sregex_iterator(line.begin(), line.end(), jump); at != std::sregex_iterator(); ++at)
                    EXPECT_TRUE(std::regex_match((*at)[1].str(), identifier)) << str(method->toString()) << ": " << line;
            }
        }
    }
    EXPECT_GT(functions, 150);
    EXPECT_GT(labels, 100);
    EXPECT_GE(switches, 1);
}

TEST_F(WinpthreadTranslateTest, ClockGettimeSwitchesOnItsFirstParameter) {
    ASSERT_NE(s_model.get(), nullptr);
    const uint32_t base = s_model->m_nImageBase;
    uint32_t start = 0;
    for (const auto& [address, name] : s_listing.symbols)
        if (name == "_clock_gettime") start = address;
    ASSERT_NE(start, 0u);
    // objdump: the compare that bounds the table and the jump through it.
    static const std::regex compare("cmp    \\$0x([0-9a-f]+),%(e[a-d]x)");
    static const std::regex table("jmp    \\*0x[0-9a-f]+\\(,%(e[a-d]x),4\\)");
    int bound = -1;
    std::string compared, indexed;
    for (const Listed& item : s_listing.instructions) {
        if (item.address < start || item.address >= listedEnd(s_listing, start)) continue;
        std::smatch found;
        if (std::regex_search(item.text, found, compare) && indexed.empty()) {
            bound = std::stoi(found[1], nullptr, 16);
            compared = found[2];
        }
        if (std::regex_search(item.text, found, table)) indexed = found[1];
    }
    ASSERT_EQ(indexed, compared);
    ASSERT_GE(bound, 0);

    MethodPE* method = asKind<MethodPE>(s_model->findMethod(start - base));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->m_offset + method->m_size, listedEnd(s_listing, start) - base);
    method->parse(true);
    ASSERT_NE(method->m_pCBlock, nullptr);
    std::vector<SwitchC*> switches;
    collectSwitches(method->m_pCBlock, switches);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(str(switches[0]->m_condition->toString()), "param_1");
    EXPECT_EQ(switches[0]->getChildCount(), bound + 1);

    // The C under the function's signature: its title and first line.
    SmartObject<MethodC> function = translatedFunction(method);
    EXPECT_EQ(str(function->toString()), "clock_gettime(dword param_1, dword param_2)");
    // The writer opens a function with a line break, which the view leaves
    // out.
    std::string written = writeCpp(function.get());
    written.erase(0, written.find_first_not_of("\r\n"));
    // It sets EAX before its RETs (xor eax,eax; mov eax,-1), so it
    // returns it.
    EXPECT_EQ(written.substr(0, written.find('\r')), "dword clock_gettime( dword param_1, dword param_2)") << written;
    EXPECT_NE(written.find("switch (param_1)"), std::string::npos) << written;
    EXPECT_NE(written.find("return 0;"), std::string::npos) << written;
    EXPECT_NE(written.find("return 0xffffffff;"), std::string::npos) << written;

    // The constants objdump lists for its stores, multiplications and
    // loads are C literals of their values: movl $0x16,(%eax) is 22, not 16.
    static const std::regex constant("^(?:movl|imul|mov) +\\$0x([0-9a-f]+),");
    int constants = 0;
    for (const Listed& item : s_listing.instructions) {
        if (item.address < start || item.address >= listedEnd(s_listing, start)) continue;
        std::smatch found;
        if (!std::regex_search(item.text, found, constant) || std::stoul(found[1], nullptr, 16) < 10) continue;
        if (item.text.find("(%esp)") != std::string::npos && item.text.find("$0x64b") != std::string::npos) continue;
        ++constants;
        EXPECT_NE(written.find("0x" + found[1].str()), std::string::npos) << item.text << "\n" << written;
    }
    EXPECT_GE(constants, 4);
    for (const char* line : {"->member_0 = 0x16;", " * 0x64;", " = 0x989680;", "EAX = 0x3b9aca00;"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

// Functions end where objdump's last instruction before the next symbol
// ends: the code a function's own jumps reach after its last return (a
// switch's cases, the parts gcc moves behind it) belongs to it.
TEST_F(WinpthreadTranslateTest, FunctionsEndWhereObjdumpEndsThem) {
    ASSERT_NE(s_model.get(), nullptr);
    const uint32_t base = s_model->m_nImageBase;
    int agree = 0, compared = 0;
    std::string differ;
    for (const auto& [address, name] : s_listing.symbols) {
        MethodPE* method = asKind<MethodPE>(s_model->findMethod(address - base));
        if (!method || address - base < s_model->m_secText.m_nStart) continue;
        ++compared;
        if (method->m_offset + method->m_size == listedEnd(s_listing, address) - base) ++agree;
        else differ += name + " ";
    }
    EXPECT_GT(compared, 150);
    // 152 of 178 when this was written; before functions ran on past their
    // last return, 56.
    EXPECT_GE(agree, 150) << differ;
    std::printf("%d of %d functions end where objdump ends them\n", agree, compared);
}

}  // namespace

}  // namespace WinpthreadTranslateTestLocal
