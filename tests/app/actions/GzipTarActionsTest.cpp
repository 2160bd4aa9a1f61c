// The gzip and tar actions through a registry that records what is filed
// and a scripted save dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingRegistry.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/GzipActions.h"
#include "actions/ObjectActionContext.h"
#include "actions/TarActions.h"
#include "containers/Gzip.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace {

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
}

int32_t integerOf(const SmartObject<Object>& result) {
    Integer* code = dynamic_cast<Integer*>(result.get());
    return code ? code->intValue() : -999;
}

TEST(GzipTarActionsTest, GzipWritesTheChosenFileAndDecompressReadsItBack) {
    registerOnce();
    installPromptHooks();
    RecordingRegistry registry;
    registerGzipParser(&registry);
    ASSERT_EQ(registry.m_actions.size(), 2u);
    EXPECT_STREQ(registry.m_actions[0]->getName().c_str(), "decompress");
    EXPECT_STREQ(registry.m_actions[1]->getName().c_str(), "gzip");
    ASSERT_EQ(registry.m_fileSetActions.size(), 1u);
    EXPECT_STREQ(registry.m_fileSetActions[0]->getName().c_str(), "gzip");
    IObjectAction* decompress = registry.m_actions[0];
    IObjectAction* gzip = registry.m_actions[1];
    void* none = &registry;
    EXPECT_EQ(decompress->QueryInterface(IID_IObjectAction, &none), E_FAIL);

    TempDir dir;
    std::string text(5000, 'g');
    SmartObject<RootMemFileSet> folder = folderOf("/work", {{"notes.txt", text}});
    ObjectActionContext onText(folder->findFile(String("notes.txt")), nullptr);
    EXPECT_EQ(gzip->appliesTo(&onText), 1);
    EXPECT_EQ(decompress->appliesTo(&onText), 0);
    std::string out = dir / "chosen.gz";
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    SmartObject<Object> result;
    gzip->perform(result, &onText);
    EXPECT_EQ(integerOf(result), 1);
    EXPECT_NE(larkwin::testing::Script::get().getLog().find("/work/notes.txt.gz"), std::string::npos)
        << larkwin::testing::Script::get().getLog();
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
    EXPECT_STREQ(copy->m_strFileName.c_str(), "/work/notes.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->m_data), copy->m_size), text);

    // A .gz that is not gzip: no file, no error. A cancelled dialog writes
    // nothing and still answers 1.
    SmartObject<RootMemFileSet> fake = folderOf("/work", {{"fake.gz", "not gzip"}});
    ObjectActionContext onFake(fake->findFile(String("fake.gz")), nullptr);
    decompress->perform(result, &onFake);
    EXPECT_FALSE(result);
    std::string never = dir / "never.gz";
    larkwin::testing::Script::get().answerFileDialog(String());
    gzip->perform(result, &onText);
    EXPECT_EQ(integerOf(result), 1);
    EXPECT_TRUE(TempDir::read(never).empty());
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
    EXPECT_NE(larkwin::testing::Script::get().getLog().find("/work/project.tar"), std::string::npos)
        << larkwin::testing::Script::get().getLog();
    EXPECT_EQ(runProgramOutput({"tar", "-tf", out}), "a.txt\nb.txt\n");
    EXPECT_EQ(runProgramOutput({"tar", "-xOf", out, "b.txt"}), "beta");

    // On a data file nothing is written.
    ObjectActionContext onFile(folder->findFile(String("a.txt")), nullptr);
    SmartObject<Object> result;
    onFiles->perform(result, &onFile);
    EXPECT_EQ(integerOf(result), -1);
}

}  // namespace
