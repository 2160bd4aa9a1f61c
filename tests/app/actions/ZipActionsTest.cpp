// The "decompress" and "compress" actions of ZIP archives, through a
// registry that records what is filed and a scripted save dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "RecordingRegistry.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ActionRegistry.h"
#include "actions/FileActions.h"
#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"
#include "filesets/FileSetType.h"
#include "actions/ZipActions.h"
#include "containers/Zip.h"
#include "containers/ZipWriter.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace ZipActionsTestLocal {

namespace {

// The static flag lets each test call this in whatever order or subset they run, while the class
// registrations happen once per process.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerZipParser();
}

TEST(ZipActionsTest, DecompressServesEntriesOfOpenedArchivesOnly) {
    registerOnce();
    RecordingRegistry registry;
    registerZipActions(&registry);
    // An ASSERT, because the next lines index both slots. The order of filing is fixed here too:
    // "decompress" comes first.
    ASSERT_EQ(registry.m_actions.size(), 2u);
    EXPECT_STREQ(registry.m_actions[0]->getName().c_str(), "decompress");
    EXPECT_STREQ(registry.m_actions[1]->getName().c_str(), "compress");
    // The action is called directly here, so appliesTo and perform are tested without a registry
    // choosing between actions.
    IObjectAction* decompress = registry.m_actions[0];
    void* none = &registry;
    // Even a request for the action's own interface id is answered with E_FAIL. The out pointer
    // starts non-null, but only the return code is checked.
    EXPECT_EQ(decompress->QueryInterface(IID_IObjectAction, &none), E_FAIL);

    // An archive written by our writer, opened as a tree.
    TempDir dir;
    std::string path = dir / "two.zip";
    ZipWriter().writeFileSet(folderOf("/x", {{"a.txt", "alpha"}, {"b.txt", "beta beta"}}), String(path.c_str()));
    // The bytes are read back from disk into a memory stream, so the parser works on the stream
    // and not on the path. Archive bytes may hold zeros, which is why the length is passed along
    // with the pointer.
    std::string bytes = TempDir::read(path);
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    SmartObject<ParserZip> parser = makeObject<ParserZip>();
    parser->setByteArray(array.get());
    SmartObject<Object> archive = parser->parse(String("two.zip"));
    // The entry is a plain pointer into the parser's tree, used while parser and archive are still
    // in scope.
    DataFile* entry = parser->m_root->findFile(String("b.txt"));
    ASSERT_TRUE(entry);

    ObjectActionContext onEntry(entry, nullptr);
    EXPECT_EQ(decompress->appliesTo(&onEntry), 1);
    SmartObject<Object> result;
    decompress->perform(result, &onEntry);
    // The cast shows that the result is an in-memory file and not the archive's own entry.
    MemDataFile* copy = dynamic_cast<MemDataFile*>(result.get());
    ASSERT_TRUE(copy);
    // The string is built from pointer and size, so the check covers the exact length, 9 bytes for
    // "beta beta", and needs no closing zero in m_data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->m_data), copy->m_size), "beta beta");
    EXPECT_STREQ(copy->getParent()->m_strDirName.c_str(), "Zip Decompressed");

    // A file whose name ends in .zip in an ordinary folder is not served.
    SmartObject<RootMemFileSet> plain = folderOf("/y", {{"c.zip", bytes}});
    // The content is the same valid archive as before and the name ends in .zip, so the refusal
    // can only come from where the file lives.
    ObjectActionContext onPlain(plain->findFile(String("c.zip")), nullptr);
    EXPECT_EQ(decompress->appliesTo(&onPlain), 0);
    // The result still holds the copy from the earlier perform. Finding it empty afterwards shows
    // that a refused perform clears the result and does not just leave it alone.
    decompress->perform(result, &onPlain);
    EXPECT_FALSE(result);
}

TEST(ZipActionsTest, CompressAsksForTheNameAndWritesTheFolder) {
    registerOnce();
    installPromptHooks();
    RecordingRegistry registry;
    registerZipActions(&registry);
    IObjectAction* compress = registry.getAction(String("compress"), nullptr);
    ASSERT_TRUE(compress);

    TempDir dir;
    SmartObject<RootMemFileSet> folder = folderOf("/work/folder", {{"one.txt", "1"}, {"two.txt", "22"}});
    std::string out = dir / "chosen.zip";
    // The answer must be in place before perform, which asks for the name while it runs. It
    // differs from the folder's own name, so a file at this path shows that the answer was used.
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    ObjectActionContext onFolder(folder.get(), nullptr);
    EXPECT_EQ(compress->appliesTo(&onFolder), 1);
    SmartObject<Object> result;
    compress->perform(result, &onFolder);
    Integer* code = dynamic_cast<Integer*>(result.get());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->intValue(), 0);
    // The name offered is the folder's path with .zip added: /work/folder gives /work/folder.zip,
    // even though the scripted answer is another path.
    EXPECT_NE(larkwin::testing::Script::get().getLog().find("/work/folder.zip"), std::string::npos)
        << larkwin::testing::Script::get().getLog();
    // A ZIP archive with no entries is 22 bytes long, so a larger file means that something was
    // stored.
    EXPECT_GT(TempDir::read(out).size(), 22u);

    // Cancelled: nothing is written. On a data file: nothing is asked.
    std::string cancelled = dir / "never.zip";
    larkwin::testing::Script::get().answerFileDialog(String());
    compress->perform(result, &onFolder);
    EXPECT_TRUE(TempDir::read(cancelled).empty());
    ObjectActionContext onFile(folder->findFile(String("one.txt")), nullptr);
    compress->perform(result, &onFile);
    // The code is fetched again because perform has put a new object into result. A data file
    // gives -1, where the written folder gave 0.
    code = dynamic_cast<Integer*>(result.get());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->intValue(), -1);
}

// A registry of the program's own kind, with its log.
SmartObject<ActionRegistryImpl> newRegistry() {
    registerOnce();
    registerLogClasses();
    registerFileSetTypeClasses();
    SmartObject<ActionRegistryImpl> registry = makeObject<ActionRegistryImpl>();
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    // detach gives up the local reference without releasing it, so the log survives the end of
    // this function.
    registry->m_log = log.detach();
    return registry;
}

// Unlike the sets from folderOf, which live in memory, this one reads a real directory through its
// driver. Both callers run getFiles() before they use the files in it.
SmartObject<RootFileSet> diskFolder(const std::string& path) {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    return makeObject<RootFileSet>(String(path.c_str()), driver.get());
}

// The folder command runs the file-set action named "compress"; what it
// writes passes unzip's test and extracts byte-identical.
TEST(ZipActionsTest, TheFolderActionCompressWritesAnArchiveUnzipAccepts) {
    installPromptHooks();
    SmartObject<ActionRegistryImpl> registry = newRegistry();
    registerZipActions(registry.get());
    TempDir dir;
    ::mkdir((dir / "src").c_str(), 0755);
    // The length is given because the text starts with a zero byte and would otherwise come out
    // empty. The 13 bytes are 3 escapes, 8 for " binary " with its spaces, 1 for \x80 and the
    // literal's closing zero.
    const std::string binary("\x00\x01\xff binary \x80", 13);
    TempDir::write(dir / "src/a.txt", "alpha alpha alpha alpha\n");
    TempDir::write(dir / "src/b.bin", binary);
    SmartObject<RootFileSet> folder = diskFolder(dir / "src");
    folder->getFiles();
    std::string out = dir / "src.zip";
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    ObjectActionContext ctx(folder.get(), nullptr);
    // Here the registry picks the action by name and context, where the tests above call the
    // action object themselves.
    EXPECT_EQ(registry->isActionAvailable(String("compress"), &ctx), 1);
    SmartObject<Object> result;
    registry->performAction(result, String("compress"), &ctx);
    // A missing tool fails the test and does not skip it, so an incomplete setup cannot pass
    // unnoticed.
    if (!programExists("/usr/bin/unzip")) FAIL() << "unzip is not installed (scripts/setup.sh installs it)";
    // The second run, without q, happens only when the check fails, since gtest evaluates the
    // message only then. It puts unzip's full listing into the report.
    EXPECT_TRUE(runProgram({"/usr/bin/unzip", "-tq", out}).ok()) << runProgram({"/usr/bin/unzip", "-t", out}).output;
    // With -p unzip writes just the entry's bytes to its output, so the comparison is exact. The
    // entry is named a.txt, relative to the compressed folder and without "src/".
    EXPECT_EQ(runProgram({"/usr/bin/unzip", "-p", out, "a.txt"}).output, "alpha alpha alpha alpha\n");
    EXPECT_EQ(runProgram({"/usr/bin/unzip", "-p", out, "b.bin"}).output, binary);
}

// A jar made by the JDK's jar tool opens through the binary parse table as
// an archive whose tree reads its entries.
TEST(ZipActionsTest, AJarOpensThroughTheBinaryParseTable) {
    if (!programExists("/usr/bin/jar")) FAIL() << "jar is not installed (scripts/setup.sh installs it)";
    SmartObject<ActionRegistryImpl> registry = newRegistry();
    static BinaryParseAction s_parse(registry.get());
    registry->addAction(&s_parse);
    TempDir dir;
    ::mkdir((dir / "in").c_str(), 0755);
    ::mkdir((dir / "ws").c_str(), 0755);
    TempDir::write(dir / "in/hello.txt", "hello from a jar\n");
    // -C makes jar change into the folder first, so the entry is stored as hello.txt and not under
    // in/. The jar has to exist before getFiles() lists the folder below.
    ASSERT_TRUE(runProgram({"/usr/bin/jar", "cf", dir / "ws/lib.jar", "-C", dir / "in", "hello.txt"}).ok());
    SmartObject<RootFileSet> folder = diskFolder(dir / "ws");
    folder->getFiles();
    DataFile* jar = folder->findFile(String("lib.jar"));
    ASSERT_NE(jar, nullptr);
    ObjectActionContext ctx(jar, nullptr);
    SmartObject<Object> result;
    registry->performAction(result, String("parse"), &ctx);
    ObjectZip* archive = dynamic_cast<ObjectZip*>(result.get());
    ASSERT_NE(archive, nullptr) << "no archive from the parse of a jar";
    std::vector<std::string> names;
    for (int i = 0; i < archive->getEntryCount(); ++i) names.push_back(archive->getEntry(i)->m_name.c_str());
    // The jar tool adds the manifest itself; the test handed it only hello.txt.
    EXPECT_NE(std::find(names.begin(), names.end(), "META-INF/MANIFEST.MF"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "hello.txt"), names.end());
    RootZipFileSet* root = nullptr;
    // The file tree is one of the archive's child objects, at no assumed position. The loop stops
    // at the first child that casts to it.
    for (int i = 0; i < archive->size() && !root; ++i) root = dynamic_cast<RootZipFileSet*>(archive->getObject(i));
    ASSERT_NE(root, nullptr);
    DataFile* hello = root->findFile(String("hello.txt"));
    ASSERT_NE(hello, nullptr);
    InputStreamPtr in = hello->getInputStream();
    ASSERT_TRUE(in);
    std::string read;
    // The result of read() stays an int until it has been tested, because a negative value marks
    // the end. As a char, a byte such as 0xFF could be mistaken for it.
    for (int c; (c = in->read()) >= 0;) read.push_back(static_cast<char>(c));
    EXPECT_EQ(read, "hello from a jar\n");
}

}  // namespace

}  // namespace ZipActionsTestLocal
