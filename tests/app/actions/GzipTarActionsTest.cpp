// The gzip and tar actions through a registry that records what is filed
// and a scripted save dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "MessageCapture.h"
#include "RecordingRegistry.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/CabActions.h"
#include "actions/GzipActions.h"
#include "actions/ObjectActionContext.h"
#include "actions/TarActions.h"
#include "actions/ZipActions.h"
#include "containers/Gzip.h"
#include "containers/Tar.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace GzipTarActionsTestLocal {

namespace {

// Registers once per process, however many tests call it; each test calls it first so that it does
// not depend on another having run.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
}

// -999 stands for "no Integer at all". It cannot be -1, because that is a real answer: the tar
// action gives it for a data file.
int32_t integerOf(const SmartObject<Object>& result) {
    Integer* code = dynamic_cast<Integer*>(result.get());
    return code ? code->intValue() : -999;
}

TEST(GzipTarActionsTest, GzipWritesTheChosenFileAndDecompressReadsItBack) {
    registerOnce();
    installPromptHooks();
    RecordingRegistry registry;
    registerGzipParser(&registry);
    // The order of registration is part of the check, and the indexes used below rely on it.
    ASSERT_EQ(registry.m_actions.size(), 2u);
    EXPECT_STREQ(registry.m_actions[0]->getName().c_str(), "decompress");
    EXPECT_STREQ(registry.m_actions[1]->getName().c_str(), "gzip");
    ASSERT_EQ(registry.m_fileSetActions.size(), 1u);
    EXPECT_STREQ(registry.m_fileSetActions[0]->getName().c_str(), "gzip");
    IObjectAction* decompress = registry.m_actions[0];
    IObjectAction* gzip = registry.m_actions[1];
    void* none = &registry;
    // The action refuses even the interface it implements, so callers reach it through the pointer
    // they were given and not by query.
    EXPECT_EQ(decompress->QueryInterface(IID_IObjectAction, &none), E_FAIL);

    TempDir dir;
    std::string text(5000, 'g');
    SmartObject<RootMemFileSet> folder = folderOf("/work", {{"notes.txt", text}});
    ObjectActionContext onText(folder->findFile(String("notes.txt")), nullptr);
    EXPECT_EQ(gzip->appliesTo(&onText), 1);
    EXPECT_EQ(decompress->appliesTo(&onText), 0);
    std::string out = dir / "chosen.gz";
    // Scripted before perform, which opens the dialog and takes this path as the user's choice.
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    SmartObject<Object> result;
    gzip->perform(result, &onText);
    EXPECT_EQ(integerOf(result), 1);
    // The name offered, the source path plus ".gz", differs on purpose from the chosen
    // "chosen.gz", so the test can tell the proposal from the file actually written.
    EXPECT_NE(larkwin::testing::Script::get().getLog().find("/work/notes.txt.gz"), std::string::npos)
        << larkwin::testing::Script::get().getLog();
    // The gzip program judges the output, so an error shared by our own writer and reader would
    // not go unnoticed.
    EXPECT_TRUE(runProgram({"gzip", "-t", out}).ok());
    EXPECT_EQ(runProgramOutput({"gzip", "-dc", out}), text);

    // The written file as a data file of the type "gz": decompress serves
    // it; "gzip" is shown but does not run on it.
    SmartObject<RootMemFileSet> zipped = folderOf("/work", {{"notes.txt.gz", TempDir::read(out)}});
    ObjectActionContext onGz(zipped->findFile(String("notes.txt.gz")), nullptr);
    EXPECT_EQ(decompress->appliesTo(&onGz), 1);
    EXPECT_EQ(gzip->appliesTo(&onGz), 3);
    decompress->perform(result, &onGz);
    MemDataFile* copy = dynamic_cast<MemDataFile*>(result.get());
    ASSERT_TRUE(copy);
    // "/work/notes.txt.gz" without its last extension.
    EXPECT_STREQ(copy->m_strFileName.c_str(), "/work/notes.txt");
    // Built from pointer and size, since the data need not end with a null character.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->m_data), copy->m_size), text);

    // A .gz that is not gzip: no file, no error. A cancelled dialog writes
    // nothing and still answers 1.
    SmartObject<RootMemFileSet> fake = folderOf("/work", {{"fake.gz", "not gzip"}});
    ObjectActionContext onFake(fake->findFile(String("fake.gz")), nullptr);
    // The result still holds the file from the run before, so finding it null afterwards shows
    // that the call cleared it. "copy" points into that earlier result and must not be used from
    // here on.
    decompress->perform(result, &onFake);
    EXPECT_FALSE(result);
    std::string never = dir / "never.gz";
    larkwin::testing::Script::get().answerFileDialog(String());
    gzip->perform(result, &onText);
    EXPECT_EQ(integerOf(result), 1);
    EXPECT_TRUE(TempDir::read(never).empty());
}

// The first gzip file the system keeps under the folder: a changelog or
// manual page that Debian compressed.
std::string systemGzipFile() {
    for (const char* folder : {"/usr/share/doc", "/usr/share/man"}) {
        // With an error code the iterator reports a missing or unreadable folder instead of
        // throwing. The search then moves on to the next folder.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".gz") return it->path().string();
    }
    // Empty when neither folder has such a file; the caller stops the test on that.
    return std::string();
}

// "decompress" of gzip files that tar, gzip and the system made gives the
// bytes gzip -dc gives; a decompressed tar lists the files tar lists.
TEST(GzipTarActionsTest, DecompressAgreesWithGzipAndTarOnTheirFiles) {
    registerOnce();
    registerTarClasses();
    RecordingRegistry registry;
    registerGzipParser(&registry);
    IObjectAction* decompress = registry.m_actions[0];
    TempDir dir;
    std::filesystem::create_directories(dir / "src/sub");
    TempDir::write(dir / "src/a.txt", "the first file\n");
    TempDir::write(dir / "src/sub/b.bin", std::string(70000, '\x5a'));
    // "-C" makes the stored paths start at "src" and keeps the temporary folder's own path out of
    // the archive.
    ASSERT_TRUE(runProgram({"tar", "-C", dir.path(), "-czf", dir / "made.tar.gz", "src"}).ok());
    ASSERT_TRUE(runProgram({"tar", "-C", dir.path(), "-cf", dir / "plain.tar", "src"}).ok());
    // "-k" keeps "plain.tar" and puts "plain.tar.gz" beside it, the second case below.
    ASSERT_TRUE(runProgram({"gzip", "-k", dir / "plain.tar"}).ok());
    std::string system = systemGzipFile();
    ASSERT_FALSE(system.empty()) << "Debian keeps gzip files under /usr/share/doc";
    struct Case {
        std::string path;
        // Only tar archives go on to the listing check; the system's file is compared by its bytes
        // alone.
        bool tar;
    } cases[] = {{dir / "made.tar.gz", true}, {dir / "plain.tar.gz", true}, {system, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string name = std::filesystem::path(c.path).filename().string();
        SmartObject<RootMemFileSet> folder = folderOf("/work", {{name, TempDir::read(c.path)}});
        ObjectActionContext ctx(folder->findFile(String(name.c_str())), nullptr);
        SmartObject<Object> result;
        decompress->perform(result, &ctx);
        MemDataFile* copy = dynamic_cast<MemDataFile*>(result.get());
        ASSERT_TRUE(copy);
        std::string ours(reinterpret_cast<const char*>(copy->m_data), copy->m_size);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the whole binary
        // content.
        EXPECT_TRUE(ours == runProgramOutput({"gzip", "-dc", c.path})) << ours.size();
        if (!c.tar) continue;
        SmartObject<ParserTar> parser = makeObject<ParserTar>();
        InputStreamPtr stream = copy->getInputStream();
        parser->setByteArray(ByteArrayPtr(stream.get()));
        SmartObject<Object> parsed = parser->parse(copy->m_strFileName);
        std::vector<std::string> listed;
        // The program lists the original packed file while the parser reads our decompressed copy,
        // so the two lists come from independent paths.
        std::istringstream theirs(runProgramOutput({"tar", "-tzf", c.path}));
        // tar ends folder names with a slash. Those lines are skipped, because only files are
        // looked up.
        for (std::string line; std::getline(theirs, line);)
            if (!line.empty() && line.back() != '/') listed.push_back(line);
        // tar prints "src/a.txt", while the parsed tree is asked with a leading slash, as
        // "/src/a.txt".
        for (const std::string& path : listed)
            EXPECT_TRUE(parser->m_root->findFileByPath(String(("/" + path).c_str()))) << path;
        // "src/a.txt" and "src/sub/b.bin". Without this count an empty listing would pass, as the
        // loop above would check nothing.
        EXPECT_EQ(listed.size(), 2u);
    }
}

TEST(GzipTarActionsTest, TarOnAFolderWritesTheArchive) {
    registerOnce();
    installPromptHooks();
    RecordingRegistry registry;
    registerTarParser(&registry);
    ASSERT_EQ(registry.m_actions.size(), 1u);
    ASSERT_EQ(registry.m_fileSetActions.size(), 1u);
    IObjectAction* onFiles = registry.m_actions[0];
    IFileSetAction* onFolders = registry.m_fileSetActions[0];
    EXPECT_STREQ(onFiles->getName().c_str(), "tar");
    EXPECT_STREQ(onFolders->getName().c_str(), "tar");

    TempDir dir;
    SmartObject<RootMemFileSet> folder = folderOf("/work/project", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    ObjectActionContext onFolder(folder.get(), nullptr);
    EXPECT_EQ(onFolders->appliesTo(&onFolder), 1);
    std::string out = dir / "project.tar";
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    onFolders->performOnFileSet(&onFolder);
    // The proposed name is the folder's path plus ".tar".
    EXPECT_NE(larkwin::testing::Script::get().getLog().find("/work/project.tar"), std::string::npos)
        << larkwin::testing::Script::get().getLog();
    // The entries are relative to the folder: "project/" does not appear in front of them.
    EXPECT_EQ(runProgramOutput({"tar", "-tf", out}), "a.txt\nb.txt\n");
    // "-O" sends the entry to standard output, so nothing is unpacked to disk.
    EXPECT_EQ(runProgramOutput({"tar", "-xOf", out, "b.txt"}), "beta");

    // On a data file nothing is written.
    ObjectActionContext onFile(folder->findFile(String("a.txt")), nullptr);
    SmartObject<Object> result;
    onFiles->perform(result, &onFile);
    // The two tar actions share a name but not a behaviour: the one for single objects answers -1
    // here, the one for folders writes.
    EXPECT_EQ(integerOf(result), -1);
}

// Every registry the archive actions are filed with gets all of them: the
// second as much as the first, though the actions are made only once.
TEST(GzipTarActionsTest, EveryRegistryFiledGetsEveryArchiveAction) {
    registerOnce();
    struct Case {
        const char* what;
        // The registering function itself, so that one loop can run all three kinds through the
        // same checks.
        void (*file)(IActionRegistry*);
        std::vector<std::string> names;
        size_t fileSetActions;
    };
    const Case cases[] = {
        {"gzip", registerGzipParser, {"decompress", "gzip"}, 1},
        {"zip", registerZipActions, {"decompress", "compress"}, 1},
        {"cab", registerCabActions, {"decompress"}, 0},
    };
    for (const Case& c : cases) {
        RecordingRegistry first, second;
        // The same function is called for two fresh registries. If it filed its actions only on
        // the call that creates them, the second would stay empty.
        c.file(&first);
        c.file(&second);
        for (RecordingRegistry* registry : {&first, &second}) {
            std::vector<std::string> names;
            for (IObjectAction* action : registry->m_actions) names.push_back(action->getName().c_str());
            EXPECT_EQ(names, c.names) << c.what;
            EXPECT_EQ(registry->m_fileSetActions.size(), c.fileSetActions) << c.what;
        }
        // Stops the test before the index below would reach into an empty list.
        ASSERT_FALSE(second.m_actions.empty()) << c.what;
        // Compares addresses: the same object is filed twice, not an equal copy.
        EXPECT_EQ(second.m_actions[0], first.m_actions[0]) << c.what << ": one decompress action serves both";
    }
}

// "Create TAR..", "Compress" and "gzip" over an archive already there: a
// write that fails part way (a file size limit, as on a full disk) leaves the
// old archive whole and nothing beside it, and the user is told, naming the
// chosen file. A folder in the way's place (a file where the folder should
// be) is told too.
TEST(GzipTarActionsTest, AFailedArchiveWriteKeepsTheOldFileAndIsShown) {
    registerOnce();
    installPromptHooks();
    RecordingRegistry registry;
    // The order of these three calls fixes the indexes used below: tar is 0, zip is 1, and gzip's
    // own folder action is 2.
    registerTarParser(&registry);
    registerZipActions(&registry);
    registerGzipParser(&registry);
    ASSERT_EQ(registry.m_fileSetActions.size(), 3u);
    std::string big(200000, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(95);
    for (char& c : big) c = static_cast<char>(random());  // does not compress
    SmartObject<RootMemFileSet> folder = folderOf("/work/project", {{"a.bin", big}, {"b.txt", "beta"}});
    IFileSetAction* tar = registry.m_fileSetActions[0];
    IFileSetAction* compress = registry.m_fileSetActions[1];
    // Fetched by name, because the object actions of all three kinds lie together in one list.
    IObjectAction* gzip = registry.getAction(String("gzip"), nullptr);
    ASSERT_TRUE(gzip);
    struct Case {
        const char* name;
        // A std::function lets calls of different shape share one table. The lambdas capture by
        // reference, so everything they use is declared before the table and outlives it.
        std::function<void()> run;
    };
    ObjectActionContext onFolder(folder.get(), nullptr);
    ObjectActionContext onFile(folder->findFile(String("a.bin")), nullptr);
    std::vector<Case> cases = {
        {"old.tar", [&] { tar->performOnFileSet(&onFolder); }},
        {"old.zip", [&] { compress->performOnFileSet(&onFolder); }},
        {"old.gz", [&] {
             SmartObject<Object> result;
             gzip->perform(result, &onFile);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string out = dir / c.name;
        // The sizes are chosen to fit the limit: the old archive has 20 KiB and stays below 32
        // KiB, while the new one holds 200000 bytes that do not compress and must run into it.
        std::string old(20 * 1024, 'o');
        TempDir::write(out, old);
        MessageCapture messages;
        larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
        {
            // The limit has a block of its own, so it ends before the files are read back and the
            // next ones are written.
            FileSizeLimit limit(32 * 1024);
            c.run();
        }
        EXPECT_EQ(TempDir::read(out), old);
        // Listing the whole folder also catches a temporary file under a name the test does not
        // know.
        EXPECT_EQ(TempDir::listNames(dir.path()), std::vector<std::string>{c.name});
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_NE(messages.shown()[0].find(out), std::string::npos) << messages.shown()[0];
        // The user should read the name he chose, not that of the temporary file behind it.
        EXPECT_EQ(messages.shown()[0].find(".tmp-"), std::string::npos) << messages.shown()[0];

        // Where a folder should be, a file.
        TempDir::write(dir / "plain", "a file");
        // "plain" is a regular file, so no path below it can be created, whatever the permissions.
        std::string nowhere = dir / "plain/inside.bin";
        // Drops the message of the first failure, so the count of one below belongs to this run
        // alone.
        messages.clear();
        larkwin::testing::Script::get().answerFileDialog(String(nowhere.c_str()));
        c.run();
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_NE(messages.shown()[0].find(nowhere), std::string::npos) << messages.shown()[0];
    }
}

}  // namespace

}  // namespace GzipTarActionsTestLocal
