// libFuzzer target: arbitrary text as a Visual C++ project file and as a
// workspace file whose projects may name a project file holding the same
// bytes unchanged (refused characters included); the trees are walked, and
// every option set goes through the refusal of options a GNU tool may not get.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TokenRoundTrip.h"
#include "build/BuildModel.h"
#include "build/dsp/ParserDsp.h"
#include "build/dsp/TokenizeDspDsw.h"
#include "build/engine/GnuToolOptions.h"

namespace {

// A folder of this run's own, holding "a.dsp"; a workspace line
// Project: "x"=a.dsp reads it. It goes when the run ends.
struct FuzzFolder {
    FuzzFolder() {
        char pattern[] = "/tmp/dsp-fuzz-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& fuzzFolder() {
    static const FuzzFolder s_folder;
    return s_folder.path;
}

// Each option set as a GNU tool would get it: what the judge keeps and
// refuses covers no more options than the set holds (an option and its
// value may become one), and nothing kept is refused when judged again.
void refuseOptions(const BuildParams* set) {
    int present = 0;
    for (int i = 0; i < set->size(); ++i) present += set->getParam(i) ? 1 : 0;
    for (GnuTool tool : {GnuTool::kCompiler, GnuTool::kLinker, GnuTool::kBareLinker, GnuTool::kResourceCompiler,
                         GnuTool::kLibrarian}) {
        std::vector<String> refused;
        SmartObject<BuildParams> kept = withoutRefusedOptions(set, tool, refused);
        int judged = kept->size() + static_cast<int>(refused.size());
        if (judged > present) __builtin_trap();
        std::vector<String> again;
        withoutRefusedOptions(kept.get(), tool, again);
        if (!again.empty()) __builtin_trap();
    }
}

void walk(Object* node, int depth) {
    node->toString();
    if (auto* build = dynamic_cast<BuildC*>(node)) {
        for (int i = 0; i < build->m_properties.size(); ++i) {
            build->getPropertyAt(i)->toString();
            if (auto* set = dynamic_cast<BuildParams*>(build->getPropertyAt(i))) refuseOptions(set);
        }
        if (auto* set = dynamic_cast<BuildParams*>(build)) set->toString();
    }
    if (depth > 2000) return;
    if (auto* project = dynamic_cast<BuildProject*>(node)) {
        for (int i = 0; i < project->getGroupCount(); ++i) walk(project->getGroup(i), depth + 1);
        for (int i = 0; i < project->getTargetCount(); ++i) walk(project->getTarget(i), depth + 1);
        for (int i = 0; i < project->getDependencyCount(); ++i) project->getDependency(i)->toString();
    }
    auto* block = dynamic_cast<ObjectBlock*>(node);
    if (!block || !block->hasChildren()) return;
    SmartObject<VectorObject> children = block->getChildren();
    for (int i = 0; children && i < children->size(); i++) walk(static_cast<Object*>(children->get(i)), depth + 1);
}

void parseAndWalk(const char* parserClass, const std::string& text, const std::string& name) {
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(makeObject<TokenizeDspDsw>().get(), text);
    if (!tokenized) return;
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(parserClass));
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String(name.c_str());
    SmartObject<Object> root = parser->parse();
    if (root) walk(root, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = (registerBuildModelClasses(), registerParserFrameworkClasses(),
                                      registerDspParsers(), true);
    (void)s_registered;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(fuzzFolder() + "/a.dsp", std::ios::binary | std::ios::trunc) << bytes;
    std::string text = bytes;
    for (char& c : text)
        if (roundtrip::isRefused(static_cast<unsigned char>(c))) c = '?';
    parseAndWalk("ParserDsp", text, fuzzFolder() + "/a.dsp");
    parseAndWalk("ParserDsw", text, fuzzFolder() + "/w.dsw");
    return 0;
}
