/*
 * Holds the process-wide compiler settings: the known compilers, the build targets and the
 * template projects, with an index into each list for the current choice. getCppCompilerSettings
 * goes through ensureCppCompilerSettings, which takes the settings stored in the module registry
 * or builds defaults and puts them there. Compilers and targets are tied together by compiler
 * type, so choosing a compiler can move the current target. A new project's target gets its
 * options from the first template project, looked up by configuration name.
 */
#include "build/CppCompilerSettings.h"

#include <mutex>

#include "archive/LoadedKinds.h"
#include "build/BuildModel.h"
#include "core/Module.h"
#include "lang/Number.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(CppCompilerObject, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(CppTarget, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(SettingsCppCompiler, DataObject)

namespace {

// The process-wide reference; tool starts on build threads ask for it too.
std::mutex s_settingsLock;
// Holds a counted reference while not null; s_settingsLock guards each assignment. Reset and
// release give the reference back.
SettingsCppCompiler* s_settings = nullptr;

// The folder lists of the presets that several of them share.
constexpr const char* kVs98Lib =
    "c:/Program Files/Microsoft Visual Studio/VC98/lib;c:/Program Files/Microsoft Visual Studio/VC98/mfc/lib;"
    "c:/Program Files/Microsoft Visual Studio/VC98/atl/lib";
// Neighbouring literals are joined into one string, here in the middle of a folder name, so the
// blank before the closing quote belongs to the path. Folders are separated by semicolons.
constexpr const char* kVs98Include =
    "c:/Program Files/Microsoft Visual Studio/VC98/include;c:/Program Files/Microsoft Visual "
    "Studio/VC98/mfc/include;c:/Program Files/Microsoft Visual Studio/VC98/atl/include";
constexpr const char* kVs98Source =
    "c:/Program Files/Microsoft Visual Studio/VC98/mfc/src;c:/Program Files/Microsoft Visual Studio/VC98/atl/src";
// Used by both presets that take their libraries from the 2003 toolkit and the SDK.
constexpr const char* kToolkitSource =
    "c:/Program Files/Microsoft SDK/src/crt;c:/Program Files/Microsoft SDK/src/atl;c:/Program Files/Microsoft "
    "SDK/src/mfc";

void setMicrosoftTools(CppCompilerObject* compiler, const char* name) {
    compiler->m_strName = name;
    compiler->m_compilerType = kCompilerTypeMicrosoft;
    compiler->m_strCompiler = "cl.exe";
    compiler->m_strLinker = "link.exe";
    // This is a command with an argument, not a bare file name: the linker acts as librarian when
    // given -lib.
    compiler->m_strLibrarian = "link.exe -lib";
    compiler->m_strResourceCompiler = "rc.exe";
    compiler->m_strMidl = "midl.exe";
}

void setIntelTools(CppCompilerObject* compiler, const char* name) {
    // The Microsoft tools are set first and three of them replaced after; the other way round the
    // Intel names would be lost. The resource compiler and MIDL stay Microsoft's, and so does the
    // compiler type, which is why Intel compilers share the "Win32" targets.
    setMicrosoftTools(compiler, name);
    compiler->m_strCompiler = "icl.exe";
    compiler->m_strLinker = "xilink.exe";
    compiler->m_strLibrarian = "xilink.exe -lib";
}

// Sets the folders alone, so it goes together with a name and tools set by the preset. The bin,
// lib and include lists are overwritten even when empty.
void setFolders(CppCompilerObject* compiler, const char* bin, const char* lib, const char* include,
                const char* source) {
    compiler->m_strBinPath = bin;
    compiler->m_strLibPath = lib;
    compiler->m_strIncludePath = include;
    // An empty list of the table leaves the field as it is.
    if (*source) compiler->m_strSourcePath = source;
}

// One folder serves for output, libraries and intermediate files. The include path keeps its
// default, and a target of the same name is not looked for.
void addTarget(ObjectGroup& targets, const char* name, int32_t compilerType, const char* folder) {
    SmartObject<CppTarget> target = makeObject<CppTarget>();
    target->m_strName = name;
    target->m_compilerType = compilerType;
    target->m_strOutputDir = folder;
    target->m_strOutputLibDir = folder;
    target->m_strIntermediateDir = folder;
    targets.add(target.get());
}

}  // namespace

// Field tables

void CppCompilerObject::getFields(ObjectFields* table) {
    FieldTable<CppCompilerObject>(table)
        .addString("m_strName", &CppCompilerObject::m_strName)
        .addInteger("m_compilerType", &CppCompilerObject::m_compilerType)
        .addString("m_strCompiler", &CppCompilerObject::m_strCompiler)
        .addString("m_strLinker", &CppCompilerObject::m_strLinker)
        .addString("m_strLibrarian", &CppCompilerObject::m_strLibrarian)
        .addString("m_strResourceCompiler", &CppCompilerObject::m_strResourceCompiler)
        .addString("m_strMidl", &CppCompilerObject::m_strMidl)
        .addString("m_strBinPath", &CppCompilerObject::m_strBinPath)
        .addString("m_strLibPath", &CppCompilerObject::m_strLibPath)
        .addString("m_strIncludePath", &CppCompilerObject::m_strIncludePath)
        .addString("m_strSourcePath", &CppCompilerObject::m_strSourcePath);
}

void CppTarget::getFields(ObjectFields* table) {
    FieldTable<CppTarget>(table)
        .addString("m_strName", &CppTarget::m_strName)
        .addInteger("m_compilerType", &CppTarget::m_compilerType)
        .addString("m_strOutputDir", &CppTarget::m_strOutputDir)
        .addString("m_strOutputLibDir", &CppTarget::m_strOutputLibDir)
        .addString("m_strIntermediateDir", &CppTarget::m_strIntermediateDir)
        .addString("m_strIncludePath", &CppTarget::m_strIncludePath);
}

// The three lists are entered as plain "Object", so the kinds of their elements are checked in
// serialize.
void SettingsCppCompiler::getFields(ObjectFields* table) {
    FieldTable<SettingsCppCompiler>(table)
        .addString("m_strPath", &SettingsCppCompiler::m_strPath)
        .addString("m_strLibraryPath", &SettingsCppCompiler::m_strLibraryPath)
        .addString("m_strIncludePath", &SettingsCppCompiler::m_strIncludePath)
        .addObject("m_projects", "Object", &SettingsCppCompiler::m_projects)
        .addObject("m_targets", "Object", &SettingsCppCompiler::m_targets)
        .addObject("m_compilers", "Object", &SettingsCppCompiler::m_compilers)
        .addInteger("m_currentProject", &SettingsCppCompiler::m_currentProject)
        .addInteger("m_currentTarget", &SettingsCppCompiler::m_currentTarget)
        .addInteger("m_currentCompiler", &SettingsCppCompiler::m_currentCompiler);
}

// A template project takes the name of the archive it is saved in, which
// here is the settings file; a template keeps no file, so that no save of
// a template can ever write over the settings.
void SettingsCppCompiler::serialize(Archive& ar) {
    DataObject::serialize(ar);
    // Done after saving as well as loading, because saving also gives the template projects a file
    // name.
    forgetTemplateFiles();
    if (!ar.IsLoading()) return;
    bool kept = keepElements(m_projects, {&BuildProject::s_class});
    // The call stands before "&& kept" so that it runs even when an earlier list failed; with the
    // operands swapped, the remaining lists would go unfiltered.
    kept = keepElements(m_targets, {&CppTarget::s_class}) && kept;
    kept = keepElements(m_compilers, {&CppCompilerObject::s_class}) && kept;
    refuseDropped(ar, kept);
}

void SettingsCppCompiler::forgetTemplateFiles() {
    // Runs before the lists are filtered on loading, so a slot may hold something other than a
    // project; such slots are skipped.
    for (int i = 0; i < getProjectCount(); ++i)
        if (BuildProject* project = getProject(i)) project->m_fileName = String();
}

// Lists

CppCompilerObject* SettingsCppCompiler::getCompiler(int index) const {
    return asKind<CppCompilerObject>(m_compilers.get(index));
}

CppTarget* SettingsCppCompiler::getTarget(int index) const { return asKind<CppTarget>(m_targets.get(index)); }

BuildProject* SettingsCppCompiler::getProject(int index) const { return asKind<BuildProject>(m_projects.get(index)); }

// The first match wins. In the default list the Microsoft type gives 0, Visual Studio 98, and the
// GNU type gives 7, MinGW; the Intel presets have the Microsoft type and are not told apart here.
int SettingsCppCompiler::indexOfCompilerType(int32_t compilerType) const {
    for (int i = 0; i < getCompilerCount(); ++i) {
        CppCompilerObject* compiler = getCompiler(i);
        if (compiler && compiler->m_compilerType == compilerType) return i;
    }
    return -1;
}

String SettingsCppCompiler::getCurrentTargetName() const {
    // setCurrentCompiler can leave m_currentTarget at -1, so this lookup relies on the group
    // answering null for an index outside the list.
    CppTarget* target = getTarget(m_currentTarget);
    return target ? target->m_strName : String();
}

// The first target of a type stands for that type. With the default targets the Microsoft type
// gives 0 and the GNU type 2, both Debug targets.
int SettingsCppCompiler::indexOfTargetType(int32_t compilerType) const {
    for (int i = 0; i < getTargetCount(); ++i) {
        CppTarget* target = getTarget(i);
        if (target && target->m_compilerType == compilerType) return i;
    }
    return -1;
}

CppTarget* SettingsCppCompiler::findTarget(const String& name) const {
    for (int i = 0; i < getTargetCount(); ++i) {
        CppTarget* target = getTarget(i);
        if (target && target->m_strName.equals(name)) return target;
    }
    return nullptr;
}

// A null compiler, or one that is not in the list, changes nothing.
void SettingsCppCompiler::setCurrentCompiler(CppCompilerObject* compiler) {
    int index = compiler ? m_compilers.indexOf(compiler) : -1;
    if (index < 0) return;
    m_currentCompiler = index;
    CppTarget* target = getTarget(m_currentTarget);
    // A target that fits the new compiler is kept: going from Visual Studio 98 to an Intel preset
    // leaves "Win32 Release" chosen.
    if (target && target->m_compilerType == compiler->m_compilerType) return;
    // Going from a Microsoft target to MinGW picks "GNU Win32 Debug", index 2 of the defaults.
    // Without a target of the type the index becomes -1.
    m_currentTarget = indexOfTargetType(compiler->m_compilerType);
}

bool SettingsCppCompiler::initBuildTarget(BuildTarget* target, int index) const {
    CppTarget* configuration = getTarget(index);
    // Both checks come before the first write, so a false result leaves the target untouched.
    if (!target || !configuration) return false;
    target->m_name = configuration->m_strName;
    // The compiler type is kept as a property with the number written as text.
    target->addProperty(
        makeObject<BuildProperty>(String("CompilerType"), Integer::toString(configuration->m_compilerType)).get());
    // The "CPP" set is a BuildCppParams because that class carries the rule for "Yc" in its
    // addParam; the resource compiler needs no class of its own here.
    SmartObject<BuildParams> sets[] = {makeObject<BuildCppParams>(String("CPP")),
                                       makeObject<BuildParams>(String("RSC")),
                                       makeObject<BuildLinkParams>(String("LINK32"))};
    for (SmartObject<BuildParams>& set : sets) {
        set->m_add = BuildProperty::kAdd;
        // The compiler's and the resource compiler's options are the
        // configuration's, as the templates carry them (a target with none
        // would compile without its defines and debug information). The
        // link set stays empty: the templates' name a Windows subsystem and
        // start files that a project's own kind of program may not want.
        if (!set->m_name.equals(String("LINK32"))) addTemplateOptions(set.get(), configuration->m_strName);
        // The set is complete by now, mode and options included, since a property held by a node
        // is not to be changed in place.
        target->addProperty(set.get());
    }
    return true;
}

void SettingsCppCompiler::addTemplateOptions(BuildParams* set, const String& configuration) const {
    // Only the first template project is consulted; without one the set stays empty.
    BuildProject* first = getProjectCount() > 0 ? getProject(0) : nullptr;
    for (int i = 0; first && i < first->getTargetCount(); ++i) {
        BuildTarget* target = first->getTarget(i);
        // Matched by configuration name, so a renamed target no longer finds its template options.
        if (!target || !target->getConfiguration().equals(configuration)) continue;
        const BuildParams* options = asKind<BuildParams>(target->getProperty(set->m_name, false));
        // The options themselves are shared with the template, not copied. They go in through add
        // rather than addParam, so they keep the template's order and values, and the "Yc" rule is
        // not applied.
        for (int j = 0; options && j < options->size(); ++j)
            if (BuildParam* option = options->getParam(j)) set->add(option);
        // The search ends at the first target of that configuration, even if it has no set of this
        // name.
        return;
    }
}

// Defaults

void SettingsCppCompiler::addDefaultCompilers() {
    // Clearing first lets this run again without doubling the list, and index 0 is then Visual
    // Studio 98, the first preset below.
    m_compilers.clear();
    m_currentCompiler = 0;
    // The order here becomes the index of each compiler, which m_currentCompiler refers to. Adding
    // a preset in the middle shifts the meaning of an index saved earlier.
    void (*const presets[])(CppCompilerObject*) = {
        presetVisualStudio98,  presetToolkit2003,      presetVisualStudioNet, presetToolkitWithVs98,
        presetIntelWithVs98,   presetIntelWithToolkit, presetIntelWithVsNet,  presetMinGW,
    };
    for (auto preset : presets) {
        SmartObject<CppCompilerObject> compiler = makeObject<CppCompilerObject>();
        preset(compiler.get());
        m_compilers.add(compiler.get());
    }
}

// Appends without clearing, so the caller empties the list first, as newDefaultSettings does.
// Within each type Debug comes first, because indexOfTargetType takes the first match. The GNU
// targets write to a Gnu subfolder, "Debug/Gnu" beside "Debug", which keeps the two compilers'
// intermediate files apart.
void SettingsCppCompiler::addDefaultTargets() {
    addTarget(m_targets, "Win32 Debug", kCompilerTypeMicrosoft, "Debug");
    addTarget(m_targets, "Win32 Release", kCompilerTypeMicrosoft, "Release");
    addTarget(m_targets, "GNU Win32 Debug", kCompilerTypeGnu, "Debug/Gnu");
    addTarget(m_targets, "GNU Win32 Release", kCompilerTypeGnu, "Release/Gnu");
}

// Presets

void presetVisualStudio98(CppCompilerObject* compiler) {
    setMicrosoftTools(compiler, "Microsoft Visual Studio 98");
    setFolders(compiler,
               "c:/Program Files/Microsoft Visual Studio/VC98/bin;c:/Program Files/Microsoft Visual "
               "Studio/Common/MSDev98/bin",
               kVs98Lib, kVs98Include, kVs98Source);
}

// Pairs the toolkit with the SDK: each of the bin, lib and include lists names the toolkit folder
// first and the SDK folder second, and the sources come from the SDK alone.
void presetToolkit2003(CppCompilerObject* compiler) {
    setMicrosoftTools(compiler, "Microsoft Visual C++ Toolkit 2003");
    setFolders(compiler, "c:/Program Files/Microsoft Visual C++ Toolkit 2003/bin;c:/Program Files/Microsoft SDK/bin",
               "c:/Program Files/Microsoft Visual C++ Toolkit 2003/lib;c:/Program Files/Microsoft SDK/lib",
               "c:/Program Files/Microsoft Visual C++ Toolkit 2003/include;c:/Program Files/Microsoft SDK/include",
               kToolkitSource);
}

// The empty source list makes setFolders leave m_strSourcePath alone. Applied to an object that
// another preset had filled, this one would keep the older source path.
void presetVisualStudioNet(CppCompilerObject* compiler) {
    setMicrosoftTools(compiler, "Microsoft Visual Studio .NET");
    setFolders(compiler,
               "c:/Program Files/Microsoft Visual Studio .NET/Vc7/bin;c:/Program Files/Microsoft Visual Studio "
               ".NET/Common7/Tools/Bin",
               "c:/Program Files/Microsoft Visual Studio .NET/Vc7/lib;c:/Program Files/Microsoft Visual Studio "
               ".NET/Vc7/mfc/lib;c:/Program Files/Microsoft Visual Studio .NET/Vc7/atl/lib",
               "c:/Program Files/Microsoft Visual Studio .NET/Vc7/include;c:/Program Files/Microsoft Visual Studio "
               ".NET/Vc7/mfc/include;c:/Program Files/Microsoft Visual Studio .NET/Vc7/atl/include",
               "");
}

// Differs from presetVisualStudio98 in the name and in the bin list, where the toolkit's folder
// takes the place of VC98/bin; headers, libraries and sources are those of Visual Studio 98.
void presetToolkitWithVs98(CppCompilerObject* compiler) {
    setMicrosoftTools(compiler, "Mix : Visual C++ Toolkit 2003 with Visual Studio 98");
    setFolders(compiler,
               "c:/Program Files/Microsoft Visual C++ Toolkit 2003/bin;c:/Program Files/Microsoft Visual "
               "Studio/Common/MSDev98/bin",
               kVs98Lib, kVs98Include, kVs98Source);
}

// The Intel folder leads each list, with the Visual Studio 98 folders after it. They are spelled
// out rather than taken from kVs98Lib and kVs98Include, so a change to those constants has to be
// repeated here.
void presetIntelWithVs98(CppCompilerObject* compiler) {
    setIntelTools(compiler, "Mix : Intel 8.0 Compiler with Visual Studio 98");
    setFolders(compiler,
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/bin;c:/Program Files/Microsoft Visual Studio/VC98/bin;"
               "c:/Program Files/Microsoft Visual Studio/Common/MSDev98/bin",
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/lib;c:/Program Files/Microsoft Visual Studio/VC98/lib;"
               "c:/Program Files/Microsoft Visual Studio/VC98/mfc/lib;c:/Program Files/Microsoft Visual "
               "Studio/VC98/atl/lib",
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/include;c:/Program Files/Microsoft Visual "
               "Studio/VC98/include;c:/Program Files/Microsoft Visual Studio/VC98/mfc/include;c:/Program "
               "Files/Microsoft Visual Studio/VC98/atl/include",
               kVs98Source);
}

void presetIntelWithToolkit(CppCompilerObject* compiler) {
    setIntelTools(compiler, "Mix : Intel 8.0 Compiler with Visual C++ Toolkit 2003");
    setFolders(compiler,
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/bin;c:/Program Files/Microsoft Visual C++ Toolkit "
               "2003/bin",
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/lib;c:/Program Files/Microsoft Visual C++ Toolkit "
               "2003/lib;c:/Program Files/Microsoft SDK/lib",
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/include;c:/Program Files/Microsoft Visual C++ Toolkit "
               "2003/include;c:/Program Files/Microsoft SDK/include",
               kToolkitSource);
}

// Puts the Intel folders in front of those of presetVisualStudioNet and, like it, passes no source
// list. The two presets repeat the same paths and have to be changed together.
void presetIntelWithVsNet(CppCompilerObject* compiler) {
    setIntelTools(compiler, "Mix : Intel 8.0 Compiler with Visual Studio .NET");
    setFolders(compiler,
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/bin;c:/Program Files/Microsoft Visual Studio "
               ".NET/Vc7/bin;c:/Program Files/Microsoft Visual Studio .NET/Common7/Tools/Bin",
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/lib;c:/Program Files/Microsoft Visual Studio "
               ".NET/Vc7/lib;c:/Program Files/Microsoft Visual Studio .NET/Vc7/mfc/lib;c:/Program Files/Microsoft "
               "Visual Studio .NET/Vc7/atl/lib",
               "c:/Program Files/Intel/CPP/Compiler80/Ia32/include;c:/Program Files/Microsoft Visual Studio "
               ".NET/Vc7/include;c:/Program Files/Microsoft Visual Studio .NET/Vc7/mfc/include;c:/Program "
               "Files/Microsoft Visual Studio .NET/Vc7/atl/include",
               "");
}

// Sets each field directly instead of starting from the Microsoft tools, and leaves m_strMidl as
// it is. The GNU type ties it to the "GNU Win32" targets.
void presetMinGW(CppCompilerObject* compiler) {
    compiler->m_strName = "MinGW Gcc";
    compiler->m_compilerType = kCompilerTypeGnu;
    compiler->m_strCompiler = "gcc.exe";
    compiler->m_strLinker = "ld.exe";
    compiler->m_strLibrarian = "ar.exe";
    compiler->m_strResourceCompiler = "windres.exe";
    // The folder with the compiler version stands in both the bin and the lib list, so another
    // version means changing both.
    setFolders(compiler, "c:/MinGW/bin;c:/MinGW/lib/gcc-lib/mingw32/3.2.3", "c:/MinGW/lib;c:/MinGW/lib/gcc-lib/mingw32/3.2.3",
               "c:/MinGW/include", "");
}

// Process-wide access

namespace {

// Called with s_settingsLock held. std::mutex can't be locked twice by one thread, so nothing
// called from here, addDefaultProjects included, may ask for getCppCompilerSettings. The index 0
// choices stand for Visual Studio 98 and "Win32 Debug".
SettingsCppCompiler* newDefaultSettings() {
    SettingsCppCompiler* settings = new SettingsCppCompiler;
    settings->m_projects.clear();
    settings->m_targets.clear();
    settings->addDefaultCompilers();
    settings->m_currentProject = 0;
    settings->m_currentTarget = 0;
    settings->addDefaultTargets();
    settings->addDefaultProjects();
    return settings;
}

}  // namespace

void ensureCppCompilerSettings() {
    // Held over the whole lookup, so that two threads asking at once can't both build defaults.
    std::lock_guard<std::mutex> hold(s_settingsLock);
    if (s_settings) return;
    Object* stored = globalModuleRegistry()->getSetting(&SettingsCppCompiler::s_class);
    // A missing setting and one of another kind both lead to the defaults below.
    if (SettingsCppCompiler* settings = asKind<SettingsCppCompiler>(stored)) {
        // The registry's object is kept beyond this call, so it needs a reference of its own,
        // which release gives back later.
        settings->AddRef();
        s_settings = settings;
        return;
    }
    s_settings = newDefaultSettings();
    globalModuleRegistry()->putSetting(s_settings);
}

void resetCppCompilerSettings() {
    std::lock_guard<std::mutex> hold(s_settingsLock);
    if (s_settings) s_settings->Release();
    s_settings = newDefaultSettings();
    // Replaces the registry's entry as well; otherwise a release followed by a new request would
    // bring the old settings back. Pointers handed out before still refer to the old object, not
    // to the new one.
    globalModuleRegistry()->putSetting(s_settings);
}

// Creates the settings on first use. The pointer is borrowed: no reference is added for the
// caller.
SettingsCppCompiler* getCppCompilerSettings() {
    ensureCppCompilerSettings();
    return s_settings;
}

void releaseCppCompilerSettings() {
    std::lock_guard<std::mutex> hold(s_settingsLock);
    if (s_settings) s_settings->Release();
    // Clearing the pointer makes a second call harmless and lets a later request start again from
    // the registry, whose entry is not removed here.
    s_settings = nullptr;
}

void unregisterBuildActions() { releaseCppCompilerSettings(); }

void registerCppCompilerSettingsClasses() {
    CppCompilerObject::registerDataObject();
    CppTarget::registerDataObject();
    SettingsCppCompiler::registerDataObject();
}
