// libFuzzer target: reads random bytes as a ".tavproj" project file the way
// the workbench's "parse" reads it, with the build model and the C++
// settings classes registered, then uses what loads as the build does:
// texts, children and properties of every node, each target's effective
// options of every tool written as switches, the option dialog's records
// opened over each set and written back, a copy-on-write change, and the
// project written back. Refusals are Throwables; a crash, a sanitizer
// report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_set>

#include "FuzzSupport.h"
#include "archive/Archive.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/ToolOptionRecords.h"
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

// "name=value" of each option, in order.
String optionText(const BuildParams* set) {
    StringBuffer text(64);
    for (int i = 0; i < set->size(); ++i) {
        const BuildParam* option = set->getParam(i);
        text.append(option->m_name);
        text.append('=');
        text.append(option->m_value);
        text.append('\n');
    }
    return text.toString();
}

template <class Record>
SmartObject<BuildParams> reopen(const BuildParams* set, int32_t type) {
    SmartObject<Record> record = makeObject<Record>();
    if constexpr (std::is_same_v<Record, MidlOptionRecord>)
        record->load(set);
    else
        record->load(set, type);
    SmartObject<BuildParams> written(makeObject<BuildParams>(String("X")).get());
    record->writeTo(written.get());
    return written;
}

// Opening the options and confirming them twice writes what once did.
template <class Record>
void reopenTwice(const BuildParams* set, int32_t type) {
    SmartObject<BuildParams> once = reopen<Record>(set, type);
    SmartObject<BuildParams> twice = reopen<Record>(once.get(), type);
    if (!optionText(once.get()).equals(optionText(twice.get()))) __builtin_trap();
}

void useOptionRecords(const BuildParams* set, const char* tool) {
    for (int32_t type : {kCompilerTypeMicrosoft, kCompilerTypeGnu}) {
        if (tool[0] == 'C') reopenTwice<CppOptionRecord>(set, type);
        if (tool[0] == 'L') reopenTwice<LinkOptionRecord>(set, type);
        if (tool[0] == 'R') reopenTwice<ResourceOptionRecord>(set, type);
        if (tool[0] == 'M') reopenTwice<MidlOptionRecord>(set, type);
    }
    // The custom text reads back what it wrote.
    SmartObject<BuildParams> back(makeObject<BuildParams>(String("X")).get());
    addCustomOptions(back.get(), joinOptions(set->m_params, '-', ' '));
    SmartObject<BuildParams> again(makeObject<BuildParams>(String("X")).get());
    addCustomOptions(again.get(), joinOptions(back->m_params, '-', ' '));
    if (!optionText(back.get()).equals(optionText(again.get()))) __builtin_trap();
}

void useTarget(BuildProject* project, BuildTarget* target) {
    target->getConfiguration();
    for (const char* tool : {"CPP", "LINK32", "LIB32", "RSC", "MTL"}) {
        BuildCppParams effective{String(tool)};
        effective.applyProperties(project->m_properties, String(tool));
        effective.applyProperties(target->m_properties, String(tool));
        StringBuffer line(64);
        SwitchWriter(&effective).writeAll(line);
        useOptionRecords(&effective, tool);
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
