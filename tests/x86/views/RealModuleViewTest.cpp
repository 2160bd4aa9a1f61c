// The module view of a DLL that MinGW builds at test time from
// data/module.c, against i686-w64-mingw32-objdump: "Exports" lists the
// functions of the export table and the entry point at objdump's
// addresses, "Imports" the modules objdump names, and the call graph has an
// edge for every direct call objdump lists from an exported function.
#include "ViewsTestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "actions/ObjectActionContext.h"
#include "filesets/MemFileSet.h"
#include "props/ObjectCollection.h"
#include "io/MemoryFile.h"
#include "viewers/GraphModel.h"
#include "winbin/debug/DebugSymbols.h"
#include "winbin/pe/ParserPE.h"
#include "x86/capstone/CodeSections.h"
#include "x86/capstone/ToolRun.h"
#include "x86/model/PEImageModel.h"
#include "x86/views/CallGraphViews.h"
#include "x86/views/StatisticsFilters.h"

namespace RealModuleViewTestLocal {

namespace {

const char* const kObjdump = "i686-w64-mingw32-objdump";

struct PeerReading {
    uint32_t imageBase = 0;
    uint32_t entryPoint = 0;
    std::set<uint32_t> exports;               // RVAs of the export table
    std::vector<std::string> modules;         // "DLL Name:" in order
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // direct calls: (from RVA, to RVA)
};

uint32_t hexAt(const std::string& text, size_t at) {
    return static_cast<uint32_t>(std::stoul(text.substr(at), nullptr, 16));
}

void readHeaders(const std::string& output, PeerReading* peer) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ImageBase", 0) == 0) peer->imageBase = hexAt(line, line.find_first_of("0123456789abcdef", 9));
        if (line.rfind("AddressOfEntryPoint", 0) == 0)
            peer->entryPoint = hexAt(line, line.find_first_of("0123456789abcdef", 19));
        size_t name = line.find("DLL Name: ");
        if (name != std::string::npos) peer->modules.push_back(line.substr(name + 10));
        size_t rva = line.find(" Export RVA");
        if (rva != std::string::npos) peer->exports.insert(hexAt(line, line.rfind(']', rva) + 2));
    }
}

// "68e01514:\te8 97 ff ff ff \tcall   68e014b0 <_helper>", attributed to
// the export whose code holds it.
void readCalls(const std::string& output, PeerReading* peer) {
    std::istringstream lines(output);
    std::string line;
    uint32_t current = 0;
    bool inExport = false;
    while (std::getline(lines, line)) {
        size_t open = line.find(" <");
        if (open != std::string::npos && line.find(">:") != std::string::npos && line.find('\t') == std::string::npos) {
            current = hexAt(line, 0) - peer->imageBase;
            inExport = peer->exports.count(current) != 0;
            continue;
        }
        size_t call = line.find("\tcall   ");
        if (!inExport || call == std::string::npos || line.find('*', call) != std::string::npos) continue;
        uint32_t from = hexAt(line, 0) - peer->imageBase;
        uint32_t to = hexAt(line, call + 8) - peer->imageBase;
        (void)from;
        peer->calls.emplace_back(current, to);
    }
}

class RealModuleViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/mirovex-views-XXXXXX";
        const char* made = mkdtemp(pattern);
        s_dir = made ? made : "";
    }
    static void TearDownTestSuite() {
        if (!s_dir.empty()) runTool({"rm", "-rf", s_dir}, "/dev/null");
    }
    static std::string temp(const char* name) { return s_dir + "/" + name; }

    static std::string s_dir;
};

std::string RealModuleViewTest::s_dir;

}  // namespace

TEST_F(RealModuleViewTest, ExportsImportsAndCallsAgreeWithObjdump) {
    std::string dll = temp("module.dll");
    std::string source = std::string(MIROVEX_X86_VIEWS_DATA) + "/module.c";
    if (!haveTool("i686-w64-mingw32-gcc") || !haveTool(kObjdump)) FAIL() << "MinGW i686 tools missing (scripts/setup.sh installs it)";
    ToolResult built = runTool({"i686-w64-mingw32-gcc", "-O1", "-shared", "-o", dll, source}, temp("build.log"));
    ASSERT_TRUE(built.ok()) << built.output;
    PeerReading peer;
    ToolResult headers = runTool({kObjdump, "-p", dll}, temp("headers.txt"));
    ASSERT_TRUE(headers.ok()) << headers.output;
    readHeaders(headers.output, &peer);
    ToolResult code = runTool({kObjdump, "-d", dll}, temp("code.txt"));
    ASSERT_TRUE(code.ok()) << code.output;
    readCalls(code.output, &peer);
    ASSERT_EQ(peer.exports.size(), 12u);
    ASSERT_FALSE(peer.calls.empty());

    std::vector<uint8_t> bytes = readFileBytes(dll);
    SmartObject<StreamByteArray> array = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    array->write(bytes.data(), static_cast<int>(bytes.size()));
    SmartObject<ObjectExe> root = PEImageModel::buildExe(String(dll.c_str()), array.get(), false);
    ASSERT_TRUE(root && root->m_pModel);
    ObjectFilePE* file = root->m_pModel;
    ViewsDispatcher views;

    // The executable shows its structure, then the model, its pages and the
    // module of its debug symbols.
    std::vector<std::string> top = views.texts(root.get());
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[top.size() - 3], "Code");
    EXPECT_EQ(top[top.size() - 2], "Pages");
    EXPECT_EQ(top.back(), dll);
    // The executable's count is that of the children it shows, mapped or not.
    ObjectActionContext named(root.get(), views.actions.get());
    EXPECT_EQ(str(views.actions->getDisplayName(&named)), dll + " (" + std::to_string(top.size()) + ")");
    SmartObject<ObjectExe> mapped = PEImageModel::buildExe(String(dll.c_str()), array.get(), true);
    ASSERT_TRUE(mapped && mapped->m_pModel);
    ObjectActionContext mappedNamed(mapped.get(), views.actions.get());
    EXPECT_EQ(str(views.actions->getDisplayName(&mappedNamed)),
              dll + " (" + std::to_string(views.texts(mapped.get()).size()) + ")");

    // The module view in its order.
    std::vector<std::string> module = views.texts(file, root.get());
    std::vector<std::string> heads;
    for (const std::string& text : module) heads.push_back(text.substr(0, text.find(" (")).substr(0, text.find(" = ")));
    std::vector<std::string> expectedOrder = {"namespace Global", "Imports", "Function Statistics", "Variable Statistics",
                                              "Padding"};
    std::vector<std::string> shown;
    for (const std::string& head : heads)
        if (std::find(expectedOrder.begin(), expectedOrder.end(), head) != expectedOrder.end()) shown.push_back(head);
    EXPECT_EQ(shown, expectedOrder) << testing::PrintToString(module);

    // "Imports": the modules objdump names, in order.
    SmartObject<Object> imports = views.child(file, "Imports", root.get());
    ASSERT_NE(imports, nullptr);
    EXPECT_EQ(views.texts(imports.get()).size(), peer.modules.size());
    std::vector<std::string> importNames = views.texts(imports.get());
    for (size_t i = 0; i < peer.modules.size() && i < importNames.size(); ++i)
        EXPECT_NE(importNames[i].find(peer.modules[i]), std::string::npos) << importNames[i];

    // "Exports (13)": the twelve exported functions and the entry point.
    SmartObject<Object> statistics = views.child(file, "Function Statistics", root.get());
    ASSERT_NE(statistics, nullptr);
    SmartObject<Object> exported = views.child(statistics.get(), "Exports");
    ASSERT_NE(exported, nullptr);
    std::set<uint32_t> expected = peer.exports;
    expected.insert(peer.entryPoint);
    EXPECT_EQ(textOf(exported.get()), "Exports (" + std::to_string(expected.size()) + ")");
    std::set<uint32_t> listed;
    SmartObject<VectorObject> functions = views.children(exported.get());
    for (int i = 0; functions && i < functions->size(); ++i)
        listed.insert(static_cast<MethodPE*>(static_cast<Object*>(functions->get(i)))->m_offset);
    EXPECT_EQ(listed, expected);

    // Every direct call of an exported function is an edge of the graph.
    CallGraphFilter filter;
    SmartObject<GraphModel> graph = filter.buildCallGraph(file);
    std::set<std::pair<std::string, std::string>> edges;
    for (int i = 0; i < graph->getEdgeCount(); ++i)
        edges.insert({str(graph->nodeAt(graph->edgeAt(i)->from)->name), str(graph->nodeAt(graph->edgeAt(i)->to)->name)});
    int checked = 0;
    for (auto [from, to] : peer.calls) {
        MethodPE* caller = dynamic_cast<MethodPE*>(file->findMethod(from));
        MethodPE* callee = dynamic_cast<MethodPE*>(file->findMethod(to));
        ASSERT_NE(caller, nullptr) << std::hex << from;
        if (!callee || !filter.includes(callee)) continue;
        ++checked;
        EXPECT_EQ(edges.count({str(CallGraphFilter::methodLabel(caller)), str(CallGraphFilter::methodLabel(callee))}), 1u)
            << str(CallGraphFilter::methodLabel(caller)) << " -> " << str(CallGraphFilter::methodLabel(callee));
    }
    EXPECT_GE(checked, 6);

    // The module lists once: a second listing keeps the statistics nodes.
    EXPECT_EQ(views.child(file, "Function Statistics", root.get()).get(), statistics.get());
}

namespace {

// The names of objdump -p's "[Ordinal/Name Pointer] Table".
std::set<std::string> readExportNames(const std::string& output) {
    std::set<std::string> names;
    std::istringstream lines(output);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (inTable && line.empty()) break;
        size_t close = line.find("] ");
        if (inTable && close != std::string::npos) names.insert(line.substr(close + 2));
    }
    return names;
}

// The name a __stdcall export shows with undecorated names: without "@8".
std::string undecorated(const std::string& name) {
    size_t at = name.rfind('@');
    return at != std::string::npos && at > 0 && name.find_first_not_of("0123456789", at + 1) == std::string::npos
               ? name.substr(0, at)
               : name;
}

// Restores the current directory when the test ends, however it ends.
struct DirectoryGuard {
    std::string saved;
    DirectoryGuard() {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) saved = buffer;
    }
    ~DirectoryGuard() {
        if (!saved.empty() && chdir(saved.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved;
    }
};

}  // namespace

// A DLL with debug information, opened as a file of a folder while the
// current directory is somewhere else: the executable's debug-symbol node is
// named by the file's path and opens the image by it, so expanding it lists
// the exports objdump reads from the same file.
TEST_F(RealModuleViewTest, DebugSymbolNodeOpensTheFileByItsPath) {
    std::string source = std::string(MIROVEX_X86_VIEWS_DATA) + "/module.c";
    if (!haveTool("i686-w64-mingw32-gcc") || !haveTool(kObjdump)) FAIL() << "MinGW i686 tools missing (scripts/setup.sh installs it)";
    std::string folder = temp("symbols");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string dll = folder + "/libi686.dll";
    ToolResult built = runTool({"i686-w64-mingw32-gcc", "-g", "-O1", "-shared", "-o", dll, source}, temp("build-g.log"));
    ASSERT_TRUE(built.ok()) << built.output;
    ToolResult headers = runTool({kObjdump, "-p", dll}, temp("headers-g.txt"));
    ASSERT_TRUE(headers.ok()) << headers.output;
    std::set<std::string> peerExports;
    for (const std::string& name : readExportNames(headers.output)) peerExports.insert(undecorated(name));
    ASSERT_EQ(peerExports.size(), 12u);

    registerFileSetClasses();
    registerMemFileSetClasses();
    if (!PEParseAction::s_action) registerPEParser(nullptr);
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String(folder.c_str()), nullptr);
    SmartObject<MemDataFile> file = makeObject<MemDataFile>(String("libi686.dll"));
    root->addFile(file);
    DirectoryGuard guard;
    ASSERT_EQ(chdir(s_dir.c_str()), 0) << "the image must not be found by its bare name";

    ObjectActionContext ctx(file.get(), nullptr);
    ASSERT_NE(PEParseAction::s_action->appliesTo(&ctx), 0);
    SmartObject<Object> parsed;
    PEParseAction::s_action->perform(parsed, &ctx);
    ObjectExe* exe = dynamic_cast<ObjectExe*>(parsed.get());
    ASSERT_TRUE(exe && exe->m_pModel);
    ViewsDispatcher views;
    SmartObject<VectorObject> top = views.children(exe);
    ASSERT_TRUE(top && top->size() > 0);
    ModulePE* module = dynamic_cast<ModulePE*>(static_cast<Object*>(top->get(top->size() - 1)));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(str(module->m_strName), dll);

    SmartObject<Object> exports = views.child(module, "Exports");
    ASSERT_NE(exports, nullptr) << testing::PrintToString(views.texts(module));
    std::set<std::string> listed;
    for (const std::string& name : views.texts(exports.get())) listed.insert(name);
    EXPECT_EQ(listed, peerExports);
    EXPECT_EQ(str(module->m_strName), "libi686.dll") << "the loaded module shows its file's name";

    // A folder reads afresh when it opens again: the new node lists the same.
    SmartObject<VectorObject> again = views.children(exe);
    ModulePE* reopened = dynamic_cast<ModulePE*>(static_cast<Object*>(again->get(again->size() - 1)));
    ASSERT_TRUE(reopened && reopened != module);
    SmartObject<Object> exportsAgain = views.child(reopened, "Exports");
    ASSERT_NE(exportsAgain, nullptr) << testing::PrintToString(views.texts(reopened));
    EXPECT_EQ(views.texts(exportsAgain.get()).size(), peerExports.size());
}

}  // namespace RealModuleViewTestLocal
