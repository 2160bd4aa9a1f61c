// Every function of MinGW's 32-bit libwinpthread-1.dll, libgcc_s_dw2-1.dll
// and libquadmath-0.dll translated into C, judged by objdump -d of the same
// file:
// - each translation ends within the steps its function's length allows,
//   none of them cut short (one of libgcc's once ran for many minutes);
// - every number in the C is a C literal: a token that starts with a digit
//   is decimal or "0x" and hexadecimal digits, and nearly every
//   hexadecimal one is a value objdump lists in the instructions of the
//   function or of the fragments it jumps into (an immediate, a
//   displacement, an address or a jump target; the rest are sums the C
//   pass folds);
// - the immediates objdump lists are found as such literals;
// - what gcc -fsyntax-only says of each function's C is counted (the
//   translation keeps registers, stack words and calls of unknown
//   functions that C does not declare, so most functions do not compile).
#include "TranslateTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"
#include "x86/translate/Parser_IntelVM.h"

namespace MingwDllsTranslateTestLocal {

using codemodel::asKind;

namespace {

struct Dll {
    const char* name;
    const char* path;
};

const Dll kDlls[] = {
    {"libwinpthread", "/usr/i686-w64-mingw32/lib/libwinpthread-1.dll"},
    {"libgcc", "/usr/lib/gcc/i686-w64-mingw32/12-win32/libgcc_s_dw2-1.dll"},
    {"libquadmath", "/usr/lib/gcc/i686-w64-mingw32/12-win32/libquadmath-0.dll"},
};

// objdump's listing by address: each instruction's text and the values it
// names.
struct Listed {
    uint32_t address;
    std::string text;
};

struct Objdump {
    std::vector<Listed> instructions;
};

Objdump readObjdump(const std::string& dll) {
    const std::string folder = sharedPeerOutput(std::string("objdump -d ") + dll, {"i686-w64-mingw32-objdump", dll},
                                                [&dll](const std::string& out) {
        ProgramResult dump = runProgram({"i686-w64-mingw32-objdump", "-d", dll});
        TempDir::write(out + "/listing.txt", dump.output);
        return dump.ok();
    });
    Objdump listing;
    std::istringstream lines(TempDir::read(folder + "/listing.txt"));
    static const std::regex instruction("^\\s*([0-9a-f]+):\\t(?:[0-9a-f]{2} )+\\s*\\t(.*)$");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_match(line, found, instruction))
            listing.instructions.push_back({static_cast<uint32_t>(std::stoul(found[1], nullptr, 16)), found[2]});
    }
    std::sort(listing.instructions.begin(), listing.instructions.end(),
              [](const Listed& a, const Listed& b) { return a.address < b.address; });
    return listing;
}

// The values objdump writes in an instruction's text: "$0x16", "0x8(%esp)",
// "-0x4(%ebp)" (also as the 32-bit word of its negation), "0x64b5005c" and
// the bare target of a jump or call.
void addValues(const std::string& text, std::set<uint32_t>& values) {
    static const std::regex hex("(-?)0x([0-9a-f]+)");
    for (auto at = std::sregex_iterator(text.begin(), text.end(), hex); at != std::sregex_iterator(); ++at) {
        const uint32_t value = static_cast<uint32_t>(std::stoull((*at)[2], nullptr, 16));
        values.insert(value);
        if ((*at)[1].length() > 0) values.insert(0u - value);
    }
    static const std::regex target("^(?:j[a-z]+|call|loop[a-z]*)\\s+([0-9a-f]+) ");
    std::smatch found;
    if (std::regex_search(text, found, target)) values.insert(static_cast<uint32_t>(std::stoull(found[1], nullptr, 16)));
}

struct Function {
    MethodPE* method;
    std::string text;  // as View Formatted writes it
    int64_t steps;
};

class MingwDllsTranslateTest : public testing::TestWithParam<Dll> {
protected:
    void SetUp() override {
        registerModelTestClasses();
        const std::string read = TempDir::read(GetParam().path);
        m_bytes.assign(read.begin(), read.end());
        m_model = PEImageModel::build(m_bytes.data(), m_bytes.size(), false);
        ASSERT_NE(m_model.get(), nullptr);
        m_model->analyze();
        m_listing = readObjdump(GetParam().path);
        for (int p = 0; p < m_model->m_vecPages->size(); ++p) {
            CodePagePE* page = asKind<CodePagePE>(static_cast<Object*>(m_model->m_vecPages->get(p)));
            for (int i = 0; page && i < page->size(); ++i)
                if (MethodPE* method = asKind<MethodPE>(page->getObject(i))) {
                    const int64_t steps = translateMethod(method, true);
                    std::string text;
                    if (method->m_pCBlock) {
                        text = writeCpp(translatedFunction(method).get());
                        text.erase(0, text.find_first_not_of("\r\n"));
                        text = str(basicTypeDeclarations(String(text.c_str()))) + text;
                    }
                    m_functions.push_back({method, text, steps});
                }
        }
    }

    // The values of the instructions objdump lists inside the function and
    // the fragments it jumps into (their code is written inside its C).
    std::set<uint32_t> listedValues(MethodPE* method) const {
        std::set<uint32_t> values;
        std::set<MethodPE*> seen = {method};
        std::vector<MethodPE*> work = {method};
        while (!work.empty()) {
            MethodPE* next = work.back();
            work.pop_back();
            const uint32_t start = m_model->m_nImageBase + next->m_offset, end = start + next->m_size;
            auto first = std::lower_bound(m_listing.instructions.begin(), m_listing.instructions.end(), start,
                                          [](const Listed& item, uint32_t at) { return item.address < at; });
            for (auto at = first; at != m_listing.instructions.end() && at->address < end; ++at)
                addValues(at->text, values);
            for (int i = 0; i < next->m_grpJumpInto.size(); ++i)
                if (MethodPE* into = asKind<MethodPE>(next->m_grpJumpInto.get(i)); into && seen.insert(into).second)
                    work.push_back(into);
        }
        return values;
    }

    std::vector<uint8_t> m_bytes;
    SmartObject<ObjectFilePE> m_model;
    Objdump m_listing;
    std::vector<Function> m_functions;
};

TEST_P(MingwDllsTranslateTest, EveryFunctionEndsWithinItsSteps) {
    ASSERT_GT(m_functions.size(), 200u);
    int64_t most = 0;
    for (const Function& function : m_functions) {
        // Both passes together stay below what one of them may take: no
        // translation was cut short.
        EXPECT_LT(function.steps, Parser_IntelVM::workLimit(function.method->m_size))
            << str(function.method->toString());
        most = std::max(most, function.steps);
    }
    std::printf("%s: %zu functions, at most %lld steps\n", GetParam().name, m_functions.size(),
                static_cast<long long>(most));
}

TEST_P(MingwDllsTranslateTest, EveryNumberIsACLiteralOfAnInstructionsValue) {
    static const std::regex number("\\b[0-9][0-9A-Za-z_]*");
    static const std::regex literal("0x[0-9a-f]+|0|[1-9][0-9]*");
    int functions = 0, hexLiterals = 0, listed = 0, immediates = 0, found = 0;
    for (const Function& function : m_functions) {
        if (function.text.empty()) continue;
        ++functions;
        const std::set<uint32_t> values = listedValues(function.method);
        std::set<std::string> written;
        // An instruction C cannot say is kept in a comment, as objdump
        // would write it.
        static const std::regex comment("/\\*.*?\\*/");
        const std::string code = std::regex_replace(function.text, comment, " ");
        // Hexadecimal digits without "0x" that begin with a letter would
        // read as a name: none is written ("ffffff00", "3b9aca00").
        static const std::regex word("\\b[A-Za-z_][A-Za-z0-9_]*");
        static const std::regex bareHex("[a-f][0-9a-f]*[0-9][0-9a-f]*");
        for (auto at = std::sregex_iterator(code.begin(), code.end(), word); at != std::sregex_iterator(); ++at)
            EXPECT_FALSE(std::regex_match(at->str(), bareHex)) << str(function.method->toString()) << ": " << at->str();
        for (auto at = std::sregex_iterator(code.begin(), code.end(), number); at != std::sregex_iterator(); ++at) {
            const std::string token = at->str();
            EXPECT_TRUE(std::regex_match(token, literal)) << str(function.method->toString()) << ": " << token;
            if (token.rfind("0x", 0) != 0) continue;
            ++hexLiterals;
            written.insert(token);
            if (values.count(static_cast<uint32_t>(std::stoull(token, nullptr, 16)))) ++listed;
        }
        // Each immediate of 10 or more that objdump lists, but for the
        // stack adjustments the translation keeps as stack bookkeeping.
        const uint32_t start = m_model->m_nImageBase + function.method->m_offset;
        auto first = std::lower_bound(m_listing.instructions.begin(), m_listing.instructions.end(), start,
                                      [](const Listed& item, uint32_t at) { return item.address < at; });
        static const std::regex immediate("\\$0x([0-9a-f]+)");
        for (auto at = first; at != m_listing.instructions.end() && at->address < start + function.method->m_size; ++at) {
            std::smatch match;
            if (!std::regex_search(at->text, match, immediate) || at->text.find(",%esp") != std::string::npos) continue;
            if (std::stoull(match[1], nullptr, 16) < 10) continue;
            ++immediates;
            if (written.count("0x" + match[1].str())) ++found;
        }
    }
    std::printf("%s: %d functions, %d hexadecimal literals (%d of them values objdump lists), "
                "%d of %d immediates of 10 or more written\n",
                GetParam().name, functions, hexLiterals, listed, found, immediates);
    EXPECT_GT(hexLiterals, 50);
    // The others are sums the C pass folds ("x + 0x60 - 0xc" is x + 0x54).
    EXPECT_GT(listed * 10, hexLiterals * 9);
    // Most immediates stay in the C; the others go with statements the C
    // pass folds (pushed arguments of calls with unknown parameters, flag
    // tests turned into conditions).
    EXPECT_GT(found * 2, immediates);
}

// gcc -fsyntax-only over each function's C, all functions of a file in
// one source: the functions gcc finds no error in are counted.
TEST_P(MingwDllsTranslateTest, GccSyntaxCheckIsCounted) {
    TempDir folder;
    std::string source = "typedef unsigned char byte;\ntypedef unsigned short word;\ntypedef unsigned int dword;\n";
    std::vector<std::pair<int, int>> lines;  // first and last line of each function
    int line = 4;
    for (const Function& function : m_functions) {
        if (function.text.empty()) continue;
        std::string text = function.text;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        // The declarations are at the top of the file once.
        while (text.rfind("typedef ", 0) == 0) text.erase(0, text.find('\n') + 1);
        const int count = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        lines.emplace_back(line, line + count);
        source += text + "\n";
        line += count + 1;
    }
    TempDir::write(folder / "all.c", source);
    ProgramResult result = runProgram({"gcc", "-fsyntax-only", "-w", "-fmax-errors=0", "-x", "c", folder / "all.c"},
                                      ProgramErrors::merged);
    std::set<size_t> failed;
    static const std::regex error("all\\.c:([0-9]+):[0-9]+: error");
    for (auto at = std::sregex_iterator(result.output.begin(), result.output.end(), error); at != std::sregex_iterator();
         ++at) {
        const int at_line = std::stoi((*at)[1]);
        for (size_t i = 0; i < lines.size(); ++i)
            if (at_line >= lines[i].first && at_line <= lines[i].second) failed.insert(i);
    }
    const size_t passed = lines.size() - failed.size();
    std::printf("%s: gcc -fsyntax-only accepts %zu of %zu functions\n", GetParam().name, passed, lines.size());
    EXPECT_FALSE(lines.empty());
    // 53 of 572 when this was written: registers, stack words and calls of
    // functions without declarations are what gcc refuses.
    EXPECT_GE(passed * 20, lines.size());
}

INSTANTIATE_TEST_SUITE_P(Dlls, MingwDllsTranslateTest, testing::ValuesIn(kDlls),
                         [](const testing::TestParamInfo<Dll>& info) { return std::string(info.param.name); });

// A pass that may take only a few steps stops there: the walk ends with a
// goto to where it stopped, and the C pass leaves the rest untranslated.
TEST(TranslateStepsTest, APassStopsWhenItsStepsAreUsedUp) {
    CodeImage image;
    // 40 times inc eax, then ret.
    std::vector<uint8_t> bytes(40, 0x40);
    bytes.push_back(0xC3);
    MethodPE* method = image.code(0x1000, bytes);
    Parser_IntelVM assembly(method, Parser_IntelVM::assemblyPass);
    assembly.getState()->m_workLimit = 10;
    assembly.parseAsm();
    ASSERT_NE(assembly.getStatements(), nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < assembly.getStatements()->size(); ++i)
        texts.push_back(statementText(static_cast<Object*>(assembly.getStatements()->get(i))));
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts.front(), "++EAX");
    EXPECT_EQ(texts.back(), "goto a");
    EXPECT_TRUE(assembly.outOfSteps());

    // Unlimited, the same function walks to its RET.
    EXPECT_LT(translateMethod(method, true), Parser_IntelVM::workLimit(method->m_size));
    EXPECT_EQ(image.parsed(method).back(), "return EAX");
}

}  // namespace

}  // namespace MingwDllsTranslateTestLocal
