// Writes the seed corpus of the project-file fuzz target with the real
// writer: an imported-style project, a workspace of two projects, the C++
// settings with their defaults, and one project template.
// Usage: MakeProjectSeeds <folder>
#include <cstdio>
#include <string>

#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"

namespace {

// Fills a set that the caller has just created with new and takes over that first reference, so
// the caller must not release it. Each option is a single text, with name and value not separated.
SmartObject<BuildParams> makeSet(BuildParams* set, int add, bool base, std::initializer_list<const char*> options) {
    set->m_add = add;
    set->m_base = base;
    for (const char* option : options) set->addOption(String(option));
    return SmartObject<BuildParams>::adopt(set);
}

// Builds a project with one group of two source files and two targets. Each call makes fresh
// objects, so two projects in one workspace share no nodes.
SmartObject<BuildProject> sampleProject(const char* name) {
    SmartObject<BuildProject> project = makeObject<BuildProject>();
    project->init(nullptr, String(name), String());
    project->addProperty(makeObject<BuildProperty>(String("CFG"), String("Hello - Win32 Debug")).get());
    SmartObject<BuildGroup> sources = makeObject<BuildGroup>(String("Source Files"));
    for (const char* path : {"hello.c", "src/util.cpp"}) {
        SmartObject<BuildSourceFile> file = makeObject<BuildSourceFile>();
        file->setPath(String(path));
        file->addProperty(makeObject<BuildProperty>(String("Exclude_From_Build"), String("1")).get());
        sources->add(file.get());
    }
    project->add(sources.get());
    // The two targets differ in name alone; their output folder and option sets are the same.
    for (const char* configuration : {"Hello - Win32 Debug", "Hello - Win32 Release"}) {
        SmartObject<BuildTarget> target = makeObject<BuildTarget>();
        target->m_name = configuration;
        target->addProperty(makeObject<BuildProperty>(String("Output_Dir"), String("Debug")).get());
        target->addProperty(makeSet(new BuildCppParams(String("CPP")), 1, true, {"nologo", "Yu", "W3"}).get());
        // A second set for the same tool, with -1 in place of 1, names W3, which the set before it
        // also lists. Both stay separate properties of the target.
        target->addProperty(makeSet(new BuildCppParams(String("CPP")), -1, false, {"W3"}).get());
        target->addProperty(makeSet(new BuildLinkParams(String("LINK32")), 1, false, {"dll", "debug"}).get());
        project->add(target.get());
    }
    project->addDependency(String(), String("c:/src/lib/util.dsp"));
    return project;
}

// One target whose option sets hold what the option records take and what
// they keep as custom text: values with blanks, quotes, commas and leading
// switch characters, bare inputs, unknown names.
SmartObject<BuildProject> optionsProject() {
    SmartObject<BuildProject> project = makeObject<BuildProject>();
    project->init(nullptr, String("Options.dsp"), String());
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    target->m_name = "Options - Win32 Debug";
    struct Option {
        // The name comes without its switch character, and a value that is part of the switch
        // stays in the name: Zp16 is all name, while D carries its definition as the value.
        const char* name;
        const char* value;
    };
    // Works like makeSet but passes name and value apart through addParam, and attaches the set to
    // the target at once. It captures target by reference, so it is usable only while that local
    // exists. The set must come from new, since its first reference is adopted here.
    auto addSet = [&](BuildParams* set, std::initializer_list<Option> options) {
        set->m_add = 1;
        for (const Option& option : options) set->addParam(String(option.name), String(option.value));
        target->addProperty(SmartObject<BuildParams>::adopt(set).get());
    };
    // The list keeps its order and may repeat a name, as D does with two definitions. The escaped
    // quotes reach the option as A="b c", quotes included.
    addSet(new BuildCppParams(String("CPP")),
           {{"nologo", ""}, {"FAsc", ""}, {"Zp16", ""}, {"O2", ""}, {"Ox", ""}, {"D", "A=\"b c\""}, {"D", "P=f(1,2)"},
            {"I", "/usr/my include"}, {"Fo", "-odd"}, {"Zm200", ""}, {"", "x.obj"}, {"Yc", ""}, {"W5", ""}});
    addSet(new BuildLinkParams(String("LINK32")),
           {{"incremental", "no"}, {"stack", "1,2"}, {"OUT", "my app.exe"}, {"", "k.lib"}, {"machine", "I386"}});
    // Here one name itself begins with a dash, -include_dir, unlike the plain l and d beside it.
    addSet(new BuildRcsParams(String("RSC")), {{"l", "0x411"}, {"-include_dir", "res dir"}, {"d", "_DEBUG"}});
    addSet(new BuildParams(String("MTL")), {{"Oif", ""}, {"header", "x.h"}, {"env", "win32"}, {"win32", ""}});
    project->add(target.get());
    return project;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeProjectSeeds <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    // Both registrations come before any object is built or saved.
    registerBuildModelClasses();
    registerCppCompilerSettingsClasses();
    // Saves one root under the given file name in the folder, which is captured by reference.
    auto save = [&](Object* root, const char* name) {
        DataObject::saveObject(root, String((folder + "/" + name).c_str()));
    };
    // The temporary smart pointer lives to the end of the whole statement, so the raw pointer
    // stays valid throughout the save.
    save(sampleProject("c:/src/Hello.dsp").get(), "project.tavproj");
    SmartObject<BuildWorkspace> workspace = makeObject<BuildWorkspace>(String("All"), String("all.dsw"));
    workspace->add(sampleProject("a.dsp").get());
    workspace->add(sampleProject("b.dsp").get());
    save(workspace.get(), "workspace.tavproj");
    SmartObject<SettingsCppCompiler> settings = makeObject<SettingsCppCompiler>();
    settings->addDefaultCompilers();
    settings->addDefaultTargets();
    settings->addDefaultProjects();
    save(settings.get(), "settings.set");
    // This needs the default projects added above. The template is saved from within the settings,
    // which are still held here.
    save(settings->getProject(1), "template.tavproj");
    save(optionsProject().get(), "options.tavproj");
    return 0;
}
