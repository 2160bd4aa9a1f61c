// The three project templates of the C++ settings ("Win32 EXE", "Win32 DLL",
// "Win32 LIB"), each with one target per default configuration holding the
// option sets that a project of that kind starts with. One pass per
// compiler type makes each option once and puts that object into every set
// that lists it; the Microsoft pass runs over all three templates before
// the GNU pass, so every template lists "Win32 Debug", "Win32 Release",
// "GNU Win32 Debug", "GNU Win32 Release".
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"

namespace {

enum class TemplateKind { kExe, kDll, kLib };

// The options of one compiler type.
struct TemplateOptions {
    ObjectGroup cppCommon;
    ObjectGroup cppDebug;
    ObjectGroup cppRelease;
    SmartObject<BuildParam> language;
    SmartObject<BuildParam> rscDebug;
    SmartObject<BuildParam> rscRelease;
    ObjectGroup linkCommon;
    SmartObject<BuildParam> linkDebug;  // null for the GNU tools
    ObjectGroup libCommon;
};

template <class T>
SmartObject<BuildParam> option(const char* name, const char* value = "") {
    return SmartObject<BuildParam>(makeObject<T>(String(name), String(value)).get());
}

void addOptions(ObjectGroup& group, std::initializer_list<SmartObject<BuildParam>> options) {
    for (const SmartObject<BuildParam>& param : options) group.add(param.get());
}

TemplateOptions microsoftOptions() {
    TemplateOptions o;
    addOptions(o.cppCommon, {option<CppParam>("nologo"), option<CppParam>("W3"), option<CppParam>("D", "WIN32"),
                             option<CppParam>("c")});
    addOptions(o.cppDebug, {option<CppParam>("Zi"), option<CppParam>("MDd"), option<CppParam>("Gm"),
                            option<CppParam>("Od"), option<CppParam>("D", "_DEBUG")});
    addOptions(o.cppRelease, {option<CppParam>("MD"), option<CppParam>("O2"), option<CppParam>("D", "NDEBUG")});
    o.language = option<BuildParam>("l", "0x409");
    o.rscDebug = option<BuildParam>("d", "_DEBUG");
    o.rscRelease = option<BuildParam>("d", "NDEBUG");
    SmartObject<BuildParam> nologo = option<LinkParam>("nologo");
    addOptions(o.linkCommon, {nologo, option<LinkParam>("subsystem", "windows")});
    o.linkDebug = option<LinkParam>("debug");
    addOptions(o.libCommon, {nologo});
    return o;
}

TemplateOptions gnuOptions() {
    TemplateOptions o;
    addOptions(o.cppCommon, {option<CppParam>("D", "WIN32")});
    addOptions(o.cppDebug, {option<CppParam>("g"), option<CppParam>("D", "_DEBUG")});
    addOptions(o.cppRelease, {option<CppParam>("O2"), option<CppParam>("D", "NDEBUG")});
    o.language = option<BuildParam>("-language", "0x409");
    o.rscDebug = option<BuildParam>("d", "_DEBUG");
    o.rscRelease = option<BuildParam>("d", "NDEBUG");
    // Options without a name are written as their value alone.
    addOptions(o.linkCommon, {option<LinkParam>("-subsystem", "windows"), option<LinkParam>("", "/mingw/lib/crt2.o"),
                              option<LinkParam>("", "-lmingw32"), option<LinkParam>("", "-lgcc")});
    return o;
}

// Marks the filled set as an ADD line and adds it to the target.
void addSet(BuildTarget* target, BuildParams* set) {
    set->m_add = BuildProperty::kAdd;
    target->addProperty(set);
}

void addTemplateTarget(BuildProject* project, TemplateKind kind, const TemplateOptions& o, const char* name,
                       bool debug) {
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    target->m_name = name;

    SmartObject<BuildCppParams> cpp = makeObject<BuildCppParams>(String("CPP"));
    cpp->addAll(o.cppCommon);
    cpp->addAll(debug ? o.cppDebug : o.cppRelease);
    addSet(target.get(), cpp.get());

    if (kind == TemplateKind::kLib) {
        SmartObject<BuildLinkParams> lib = makeObject<BuildLinkParams>(String("LIB32"));
        lib->addAll(o.libCommon);
        addSet(target.get(), lib.get());
    } else {
        SmartObject<BuildParams> rsc = makeObject<BuildParams>(String("RSC"));
        rsc->add(o.language.get());
        rsc->add(debug ? o.rscDebug.get() : o.rscRelease.get());
        addSet(target.get(), rsc.get());

        SmartObject<BuildLinkParams> link = makeObject<BuildLinkParams>(String("LINK32"));
        link->addAll(o.linkCommon);
        if (kind == TemplateKind::kDll) link->addOption(String("dll"));
        if (debug && o.linkDebug) link->add(o.linkDebug.get());
        addSet(target.get(), link.get());
    }
    project->add(target.get());
}

void addTemplatePass(const ObjectGroup& projects, const TemplateOptions& options, const char* debugName,
                     const char* releaseName) {
    const TemplateKind kinds[] = {TemplateKind::kExe, TemplateKind::kDll, TemplateKind::kLib};
    for (int i = 0; i < 3; ++i) {
        BuildProject* project = asKind<BuildProject>(projects.get(i));
        if (!project) continue;
        addTemplateTarget(project, kinds[i], options, debugName, true);
        addTemplateTarget(project, kinds[i], options, releaseName, false);
    }
}

}  // namespace

void SettingsCppCompiler::addDefaultProjects() {
    for (const char* name : {"Win32 EXE", "Win32 DLL", "Win32 LIB"}) {
        SmartObject<BuildProject> project = makeObject<BuildProject>();
        project->m_name = name;
        m_projects.add(project.get());
    }
    addTemplatePass(m_projects, microsoftOptions(), "Win32 Debug", "Win32 Release");
    addTemplatePass(m_projects, gnuOptions(), "GNU Win32 Debug", "GNU Win32 Release");
}
