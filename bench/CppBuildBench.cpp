// A C++ project of 50 small sources built by the build engine with Debian's
// MinGW cross compiler, side by side with make -j1 running the same compiler
// with the same options over the same files, in the same run. A plain
// program printing the median of each and the ratio (make time / ours).
// Each round also times ours as a whole process, as make is: this program
// started again to set up the compiler, make the project and build it.
//   build/bench/CppBuildBench [rounds]
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "actions/LogItems.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/engine/CppBuildEngine.h"
#include "build/log/CppLogItems.h"

namespace {

// Builds the same small C project with the build engine and with make, and compares the times.
// writeProject puts the sources and a makefile in a scratch folder, and makeProject describes the
// same files and options as a build model, so the two functions must be changed together. main
// prepares the classes and the compiler, then lets make and the engine take turns. Each round also
// starts this program again, and that process takes the early exit in main and builds once through
// buildPiece.
constexpr int kSources = 50;
const char* const kCompiler = "x86_64-w64-mingw32-gcc";

// Gives unit00.c to unit49.c for the sources made here.
std::string sourceName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "unit%02d.c", i);
    return name;
}

// The temporary stream is closed at the end of the statement, so the text has left the stream's
// buffer before the function returns.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The sources, and a makefile that compiles and links them as the engine does.
void writeProject(const std::string& folder) {
    std::string makefile = "OBJECTS =";
    for (int i = 0; i < kSources; ++i) {
        std::string name = sourceName(i);
        // Cuts off ".c": unit07.c gives unit07, used for both the object file and the function
        // inside, so the linked objects have no names in conflict.
        std::string stem = name.substr(0, name.size() - 2);
        writeFile(folder + "/" + name, "static int table[16];\nint " + stem +
                                           "(int x) {\n    for (int i = 0; i < 16; ++i) table[i] = x * i;\n"
                                           "    return table[x & 15];\n}\n");
        makefile += " make/" + stem + ".o";
    }
    // Supplies the entry point for the link; it calls none of the units.
    writeFile(folder + "/main.c", "int main(void) { return 0; }\n");
    // The tabs are required, as make takes only tabbed lines as commands. Nothing here creates the
    // make folder, so timeMake has to do it first.
    makefile += " make/main.o\n\nmake/app.exe: $(OBJECTS)\n\t" + std::string(kCompiler) +
                " -o $@ $(OBJECTS)\n\nmake/%.o: %.c\n\t" + kCompiler + " -DWIN32 -g -D_DEBUG -c -o $@ $<\n";
    writeFile(folder + "/Makefile", makefile);
}

SmartObject<BuildProject> makeProject(const std::string& folder) {
    SmartObject<BuildProject> project = makeObject<BuildProject>();
    project->m_name = "App";
    project->m_fileName = String((folder + "/App.tavproj").c_str());
    SmartObject<BuildGroup> group = makeObject<BuildGroup>(String("Source Files"));
    // Runs once more than there are units: 0 to 49 are the units and 50 is main.c.
    for (int i = 0; i <= kSources; ++i) {
        SmartObject<BuildSourceFile> file = makeObject<BuildSourceFile>();
        file->setPath(String(i < kSources ? sourceName(i).c_str() : "main.c"));
        group->add(file.get());
    }
    project->add(group.get());
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    target->m_name = "App - GNU Win32 Debug";
    SmartObject<BuildCppParams> cpp = makeObject<BuildCppParams>(String("CPP"));
    cpp->m_add = BuildProperty::kAdd;
    // These three calls stand for -DWIN32 -g -D_DEBUG in the makefile. An option changed on one
    // side only would make the comparison unequal.
    cpp->addParam(String("D"), String("WIN32"));
    cpp->addOption(String("g"));
    cpp->addParam(String("D"), String("_DEBUG"));
    target->addProperty(cpp.get());
    // Carries no options, as the makefile's link command has none beyond the output name.
    SmartObject<BuildLinkParams> link = makeObject<BuildLinkParams>(String("LINK32"));
    link->m_add = BuildProperty::kAdd;
    target->addProperty(link.get());
    project->add(target.get());
    return project;
}

// Changes the existing GNU entry and makes it current. The same program compiles and links, as in
// the makefile, and the emptied paths keep folders from earlier settings out of the build.
void useMinGW() {
    SettingsCppCompiler* settings = getCppCompilerSettings();
    CppCompilerObject* gnu = settings->getCompiler(settings->indexOfCompilerType(kCompilerTypeGnu));
    gnu->m_strCompiler = kCompiler;
    gnu->m_strLinker = kCompiler;
    gnu->m_strBinPath = String();
    gnu->m_strLibPath = String();
    gnu->m_strIncludePath = String();
    settings->setCurrentCompiler(gnu);
}

void registerBuilding() {
    registerBuildModelClasses();
    registerCppCompilerSettingsClasses();
    registerLogClasses();
    registerCppLogItemClasses();
}

double timeEngine(BuildProject* project, std::string& summary) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<LogItem> root = makeObject<LogItem>(String("build"));
    // The log is made before the clock starts, while setting up the engine is timed along with the
    // build.
    bench::Clock::time_point start = bench::Clock::now();
    CppBuildEngine engine;
    engine.setProject(project, LogContext(log.get(), root.get()));
    engine.build(project->getTarget(0), nullptr);
    double elapsed = bench::millisSince(start);
    // Takes the last entry under the root as the summary, or an empty text if nothing was logged.
    // It is read after the clock has stopped.
    summary = root->getChildCount() ? root->getChild(root->getChildCount() - 1)->toString().c_str() : "";
    return elapsed;
}

double timeMake(const std::string& folder) {
    // Emptied before each run, or make would find its objects up to date and compile nothing.
    // Neither this nor the mkdir is timed.
    bench::runPeer({"rm", "-rf", folder + "/make"});
    ::mkdir((folder + "/make").c_str(), 0755);
    bench::Clock::time_point start = bench::Clock::now();
    int status = bench::runPeer({"make", "-j1", "-s", "-C", folder});
    double elapsed = bench::millisSince(start);
    // A failed run is reported, but its time is still returned and enters the median.
    if (status != 0) std::fprintf(stderr, "make failed with %d\n", status);
    return elapsed;
}

// As a whole process: the project in the folder built once.
int buildPiece(const std::string& folder) {
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    registerBuilding();
    useMinGW();
    std::string summary;
    // The temporary project lives until the end of this statement, and so through the whole build.
    timeEngine(makeProject(folder).get(), summary);
    releaseCppCompilerSettings();
    // The leading space matters: without it, "10 error(s)" would also match and pass as success.
    return summary.find(" 0 error(s)") != std::string::npos ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // As a whole process: "build" and the project's folder.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? buildPiece(argv[3]) : 2;
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six
    // X characters.
    char pattern[] = "/tmp/cppbuild-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // Comes after XDG_CONFIG_HOME is set, so settings looked up there belong to the scratch folder
    // and not to the user.
    registerBuilding();
    useMinGW();
    writeProject(folder);
    SmartObject<BuildProject> project = makeProject(folder);

    std::vector<double> ours;
    std::vector<double> make;
    std::vector<double> ourProcess;
    std::string summary;
    for (int round = 0; round < rounds; ++round) {
        // make and the engine alternate within a round, so a slow spell of the machine tends to
        // touch both.
        make.push_back(timeMake(folder));
        ours.push_back(timeEngine(project.get(), summary));
        // The folder reaches the new process as argv[3], where buildPiece makes its own project
        // over the same sources.
        ourProcess.push_back(bench::ownProcessMillis("build", {folder}));
    }
    double oursMedian = bench::median(ours);
    double makeMedian = bench::median(make);
    // The extra one is main.c, giving 51.
    std::printf("%d sources, %d rounds\n", kSources + 1, rounds);
    std::printf("  build engine  %9.1f ms   (%s)\n", oursMedian, summary.c_str());
    std::printf("  make -j1      %9.1f ms\n", makeMedian);
    std::printf("ratio (make time / our time): %.2f\n", makeMedian / oursMedian);
    // Uses the make times already taken, since make ran as a whole process in those.
    bench::reportWholeProcesses("build the project", ourProcess, make, "make -j1");
    releaseCppCompilerSettings();
    bench::runPeer({"rm", "-rf", folder});
    return 0;
}
