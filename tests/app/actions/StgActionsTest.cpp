// The compound-file actions through a registry that records what is filed
// and a scripted save dialog: "initNew", "backup", and the menu of an
// opened compound file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dirent.h>

#include "FileSizeLimit.h"
#include "MessageCapture.h"
#include "RecordingRegistry.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ObjectActionContext.h"
#include "actions/StgActions.h"
#include "containers/StgParsers.h"
#include "filesets/DiskVolumes.h"
#include "filesets/MemFileSet.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "lang/Number.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace StgActionsTestLocal {

namespace {

// Runs the compound-file actions on real files in a temporary folder and judges them largely by
// what ends up on disk. Source folders are built in memory, an action or a static call writes a
// file, and parseFile opens that file afresh, so the checks do not lean on objects left over from
// the writing. Tests call registerOnce before they make or parse objects. The save dialog is
// answered from a script, so the answer has to be queued before the action that asks for it.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerStgClasses(nullptr);
}

// Appends exactly the count each read reports, so zero bytes inside the data survive. The loop
// ends on a count of zero or below, which means a failing read looks like the end of the stream.
std::string readAll(InputStream* stream) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// Keeps the stream and the parser together with the parsed file. The stg pointer owns nothing, and
// parseFile drops its own reference to the result on return, so hold on to the whole struct for as
// long as stg is used.
struct Parsed {
    InputStreamPtr file;
    SmartObject<ParserStg> parser;
    ObjectStg* stg = nullptr;
};

Parsed parseFile(const std::string& path) {
    Parsed parsed;
    parsed.file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(parsed.file.get());
    parsed.parser = makeObject<ParserStg>();
    parsed.parser->setByteArray(bytes.get());
    SmartObject<Object> result = parsed.parser->parse(String(path.c_str()));
    // Null when the parser answers nothing or some other kind of object, so callers assert on stg
    // before using it.
    parsed.stg = dynamic_cast<ObjectStg*>(result.get());
    return parsed;
}

TEST(StgActionsTest, BackupCopiesAFolderTreeIntoACompressedFile) {
    registerOnce();
    installPromptHooks();
    RecordingRegistry registry;
    registerStgActions(&registry);
    // Positions matter here: the checks below take "initNew" from index 0 and "backup" from index
    // 1, while the folder form of backup is filed in a separate list.
    ASSERT_EQ(registry.m_actions.size(), 2u);
    EXPECT_STREQ(registry.m_actions[0]->getName().c_str(), "initNew");
    EXPECT_STREQ(registry.m_actions[1]->getName().c_str(), "backup");
    ASSERT_EQ(registry.m_fileSetActions.size(), 1u);
    IFileSetAction* backup = registry.m_fileSetActions[0];

    TempDir dir;
    SmartObject<RootMemFileSet> src = makeObject<RootMemFileSet>(String("/work/src"), nullptr);
    SmartObject<MemDataFile> file = makeObject<MemDataFile>(String("main.c"));
    // Ten thousand equal letters pack extremely well, which lets the length check further down
    // tell a compressed stream from a plain one.
    std::string text(10000, 'm');
    file->copyData(reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()));
    src->addFile(file);
    SmartObject<MemFileSet> sub = makeObject<MemFileSet>(String("include"));
    src->addFileSet(sub);
    SmartObject<MemDataFile> header = makeObject<MemDataFile>(String("main.h"));
    // The 13 bytes are the 12 characters of the directive plus the newline; the terminating zero
    // is not copied.
    header->copyData(reinterpret_cast<const unsigned char*>("#pragma once\n"), 13);
    sub->addFile(header);

    std::string out = dir / "src.stg";
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    ObjectActionContext onFolder(src.get(), nullptr);
    backup->performOnFileSet(&onFolder);
    // The dialog log must show the proposed name, built from the folder's own path "/work/src"
    // plus ".stg". The file is still written to the scripted answer, as the parse of that path
    // shows.
    EXPECT_NE(larkwin::testing::Script::get().getLog().find("/work/src.stg"), std::string::npos)
        << larkwin::testing::Script::get().getLog();

    Parsed parsed = parseFile(out);
    ASSERT_TRUE(parsed.stg);
    EXPECT_TRUE(parsed.stg->isCompressed());
    RootStgFileSet* root = rootFileSetOf(parsed.stg);
    ASSERT_TRUE(root);
    DataFile* mainC = root->findFile(String("main.c"));
    ASSERT_TRUE(mainC);
    // The length of the entry is the packed size, below 1000, whereas reading its stream gives
    // back the full 10000 letters.
    EXPECT_LT(mainC->getLength(), 1000);
    InputStreamPtr in = mainC->getInputStream();
    EXPECT_EQ(readAll(in.get()), text);
    FileSet* include = root->findFileSet(String("include"));
    ASSERT_TRUE(include);
    InputStreamPtr headerIn = include->findFile(String("main.h"))->getInputStream();
    EXPECT_EQ(readAll(headerIn.get()), "#pragma once\n");

    // Save As copies the content into the new file.
    std::string saved = dir / "saved.stg";
    StgObjectActions::saveAs(parsed.stg, String(saved.c_str()));
    Parsed copy = parseFile(saved);
    ASSERT_TRUE(copy.stg);
    ASSERT_TRUE(rootFileSetOf(copy.stg)->findFileSet(String("include")));
    InputStreamPtr copied = rootFileSetOf(copy.stg)->findFile(String("main.c"))->getInputStream();
    EXPECT_EQ(readAll(copied.get()), text);

    // The menu of the file, and Enable Compression.
    StgObjectActions handler;
    SmartObject<Menu> menu;
    ObjectActionContext onStg(copy.stg, nullptr);
    handler.getPopupMenu(menu, &onStg);
    ASSERT_TRUE(menu);
    // The source of this copy was compressed, yet the copy starts out uncompressed. That leaves
    // the command below a state to change.
    EXPECT_FALSE(copy.stg->isCompressed());
    handler.performCommand(&onStg, StgObjectActions::kEnableCompression);
    EXPECT_TRUE(copy.stg->isCompressed());
    EXPECT_TRUE(onStg.isConsumed());
}

// A backup that the disk cannot hold (a file size limit stands in for a
// full disk) names the file the user chose, never the file it was being
// written to beside it, and leaves nothing behind.
TEST(StgActionsTest, AFailedBackupNamesTheChosenFile) {
    registerOnce();
    TempDir dir;
    SmartObject<RootMemFileSet> src = makeObject<RootMemFileSet>(String("/work/big"), nullptr);
    std::string noise;
    // A fixed-seed generator, wrapping at 32 bits, supplies the top byte of each value: x = 1
    // gives byte 0, then x = 1015568748 gives byte 60. Such bytes hardly compress, so 400000 of
    // them overrun the 65536-byte limit even in a compressed backup, and every run sees the same
    // data.
    for (uint32_t i = 0, x = 1; i < 400000; ++i, x = x * 1664525u + 1013904223u) noise += static_cast<char>(x >> 24);
    SmartObject<MemDataFile> file = makeObject<MemDataFile>(String("noise.bin"));
    file->copyData(reinterpret_cast<const unsigned char*>(noise.data()), static_cast<uint32_t>(noise.size()));
    src->addFile(file);
    std::string out = dir / "big.stg";
    std::string message;
    {
        // The limit is confined to this block, so it covers the backup but not the checks that
        // follow.
        FileSizeLimit limit(64 * 1024);
        try {
            BackupStgAction::backup(src, String(out.c_str()));
            ADD_FAILURE() << "a backup past the limit succeeded";
        } catch (Throwable* e) {
            // The text is copied into a string first, because the exception object is deleted on
            // the next line.
            message = e->getMessage().c_str();
            Throwable::Delete(e);
        }
    }
    EXPECT_NE(message.find(out), std::string::npos) << message;
    EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
    DIR* folder = ::opendir(dir.path().c_str());
    // Counts names that do not start with a dot, which skips the "." and ".." entries of the
    // listing.
    int entries = 0;
    while (dirent* entry = ::readdir(folder)) entries += entry->d_name[0] != '.';
    ::closedir(folder);
    EXPECT_EQ(entries, 0);
}

TEST(StgActionsTest, InitNewMakesOnlyMissingOrEmptyFilesCompoundFiles) {
    registerOnce();
    RecordingRegistry registry;
    registerStgActions(&registry);
    IObjectAction* initNew = registry.getAction(String("initNew"), nullptr);
    ASSERT_TRUE(initNew);
    TempDir dir;
    TempDir::write(dir / "empty.stg", "");
    TempDir::write(dir / "full.doc", "my letter");
    TempDir::write(dir / "notes.txt", "");
    // The memory folder carries the path of the real directory, so a node in it and the file of
    // the same name on disk stand for the same thing. The loop below gives each node the bytes of
    // its file.
    SmartObject<RootMemFileSet> folder = makeObject<RootMemFileSet>(String(dir.path().c_str()), nullptr);
    const char* names[] = {"empty.stg", "full.doc", "notes.txt"};
    for (const char* name : names) {
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(name));
        std::string bytes = TempDir::read(dir / name);
        file->copyData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        folder->addFile(file);
    }
    ObjectActionContext onEmpty(folder->findFile(String("empty.stg")), nullptr);
    ObjectActionContext onFull(folder->findFile(String("full.doc")), nullptr);
    ObjectActionContext onText(folder->findFile(String("notes.txt")), nullptr);
    // The answer follows the name, not the content: "full.doc" is accepted although it holds text,
    // and the empty "notes.txt" is refused. Whether the file is empty matters only once perform
    // runs.
    EXPECT_EQ(initNew->appliesTo(&onEmpty), 1);
    EXPECT_EQ(initNew->appliesTo(&onFull), 1);
    EXPECT_EQ(initNew->appliesTo(&onText), 0);
    SmartObject<Object> result;
    initNew->perform(result, &onEmpty);
    EXPECT_TRUE(dynamic_cast<ObjectStg*>(result.get()));
    // Lets go of the new compound file before its size is read from disk, and empties the variable
    // so that the null check after the second perform speaks for that call alone.
    result = SmartObject<Object>();
    EXPECT_EQ(TempDir::read(dir / "empty.stg").size(), 2048u);
    initNew->perform(result, &onFull);
    EXPECT_FALSE(result);
    EXPECT_EQ(TempDir::read(dir / "full.doc"), "my letter");
}

// A compound file whose streams are named "../../x", "/etc/x", ".." and
// "a/b" (made here through the file's own entry calls, as a hostile writer
// would): its tree leaves them out, and "Save As" and "backup" of it say
// which they left out instead of dropping them in silence.
TEST(StgActionsTest, StreamsWhoseNamesCannotNameANodeAreLeftOutAndTold) {
    registerOnce();
    TempDir dir;
    std::string hostile = dir / "hostile.stg";
    const std::vector<std::string> bad = {"../../x", "/etc/x", "..", "a/b"};
    {
        SmartObject<ObjectStg> made = createStgFile(String(hostile.c_str()));
        ASSERT_TRUE(made);
        // A positive result means the entry was made, so the low-level call accepts these names.
        // They are filtered later, when the tree is built.
        for (const std::string& name : bad) EXPECT_GT(made->createStreamEntry(String(name.c_str()), 0, 0), 0) << name;
        EXPECT_GT(made->createStreamEntry(String("good"), 0, 0), 0);
    }
    Parsed parsed = parseFile(hostile);
    ASSERT_TRUE(parsed.stg);
    RootStgFileSet* root = rootFileSetOf(parsed.stg);
    ASSERT_TRUE(root);
    std::vector<std::string> listed;
    // getNext returns the current element and moves pos forward, so the loop has no step of its
    // own.
    for (__Position* pos = root->getFiles()->getFirstEntry(); pos;)
        listed.push_back(static_cast<DataFile*>(root->getFiles()->getNext(pos))->m_strFileName.c_str());
    EXPECT_EQ(listed, std::vector<std::string>{"good"});
    std::vector<String> refused = root->getRefusedNames();
    ASSERT_EQ(refused.size(), bad.size());

    std::string saved = dir / "saved.stg";
    std::vector<String> leftOut = StgObjectActions::saveAs(parsed.stg, String(saved.c_str()));
    EXPECT_EQ(leftOut.size(), bad.size());
    MessageCapture messages;
    reportLeftOut(String(saved.c_str()), leftOut);
    ASSERT_EQ(messages.shown().size(), 1u);
    const std::string& told = messages.shown()[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The 4 is the number of bad names above and has to change with that list.
    EXPECT_EQ(told.rfind(saved + ": 4 streams were left out", 0), 0u) << told;
    for (const std::string& name : bad) EXPECT_NE(told.find(name), std::string::npos) << told;
    Parsed copy = parseFile(saved);
    ASSERT_TRUE(copy.stg);
    EXPECT_TRUE(rootFileSetOf(copy.stg)->findFile(String("good")));

    std::string backedUp = dir / "backup.stg";
    // Here the source is the tree rather than the file object, and the refused names still reach
    // the caller.
    EXPECT_EQ(BackupStgAction::backup(root, String(backedUp.c_str())).size(), bad.size());
    // The exact listing also shows that no bad name became a file here and that no temporary file
    // stayed behind.
    EXPECT_EQ(TempDir::listNames(dir.path()), (std::vector<std::string>{"backup.stg", "hostile.stg", "saved.stg"}));
}

}  // namespace

}  // namespace StgActionsTestLocal
