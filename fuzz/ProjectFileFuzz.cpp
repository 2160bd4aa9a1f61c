// libFuzzer target: reads random bytes as a ".tavproj" project file the way
// the workbench's "parse" reads it, with the build model and the C++
// settings classes registered, then uses what loads as the build does:
// texts, children and properties of every node, each target's effective
// options of every tool written as switches, a copy-on-write change, and
// the project written back. Refusals are Throwables; a crash, a sanitizer
// report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "FuzzSupport.h"
#include "archive/Archive.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "filesets/ObjectFileReader.h"
#include "io/MemoryFile.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerBuildModelClasses();
    registerCppCompilerSettingsClasses();
    return true;
}

// Each node once: a loaded tree may share a node many times over.
using Seen = std::unordered_set<Object*>;

void showNode(ObjectCollection* node, Seen& seen);

void showList(const SmartObject<VectorObject>& list, Seen& seen) {
    for (int i = 0; list && i < list->size(); ++i) {
        Object* item = static_cast<Object*>(list->get(i));
        if (!item) continue;
        item->toString();
        if (ObjectCollection* child = asKind<ObjectCollection>(item)) showNode(child, seen);
    }
}

// What the tree and property viewers ask of a node.
void showNode(ObjectCollection* node, Seen& seen) {
    if (!seen.insert(node).second) return;
    node->toString();
    if (node->hasProperties()) showList(node->getProperties(), seen);
    if (node->hasChildren()) showList(node->getChildren(), seen);
}

void showTree(ObjectCollection* node) {
    Seen seen;
    showNode(node, seen);
}

void useTarget(BuildProject* project, BuildTarget* target) {
    target->getConfiguration();
    for (const char* tool : {"CPP", "LINK32", "LIB32", "RSC", "MTL"}) {
        BuildCppParams effective{String(tool)};
        effective.applyProperties(project->m_properties, String(tool));
        effective.applyProperties(target->m_properties, String(tool));
        StringBuffer line(64);
        SwitchWriter(&effective).writeAll(line);
    }
    if (target->m_properties.size() > 0)
        target->changeProperty(0, [](BuildProperty* line) {
            if (BuildParams* set = asKind<BuildParams>(line)) set->addOption(String("Yc"));
            line->m_value = String("changed");
        });
}

void useProject(BuildProject* project) {
    showTree(project);
    project->getDefaultConfiguration();
    project->findTarget(String("Debug"));
    for (int i = 0; i < project->getTargetCount(); ++i)
        if (BuildTarget* target = project->getTarget(i)) {
            if (target->m_parent != project) __builtin_trap();
            useTarget(project, target);
        }
    for (int i = 0; i < project->getGroupCount(); ++i)
        if (BuildGroup* group = project->getGroup(i)) showTree(group);
}

void useSettings(SettingsCppCompiler* settings) {
    settings->getCurrentTargetName();
    settings->setCurrentCompiler(settings->getCompiler(settings->indexOfCompilerType(kCompilerTypeGnu)));
    for (int i = 0; i < settings->getProjectCount(); ++i)
        if (BuildProject* project = settings->getProject(i)) useProject(project);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    if (size > (1u << 20)) return 0;
    InputStreamPtr in = streamOver(data, size);
    SmartObject<Object> root;
    try {
        root = loadObjectFile(in.get(), String("fuzz.tavproj"));
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (!root) return 0;
    try {
        if (BuildProject* project = asKind<BuildProject>(root.get())) useProject(project);
        if (BuildWorkspace* workspace = asKind<BuildWorkspace>(root.get()))
            for (int i = 0; i < workspace->getProjectCount(); ++i)
                if (BuildProject* project = workspace->getProject(i)) useProject(project);
        if (SettingsCppCompiler* settings = asKind<SettingsCppCompiler>(root.get())) useSettings(settings);
        if (ObjectCollection* node = asKind<ObjectCollection>(root.get())) showTree(node);
        writeBack(root.get(), "fuzz.tavproj");
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}
