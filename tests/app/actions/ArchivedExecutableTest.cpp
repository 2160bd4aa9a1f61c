// An executable held in memory parses as one read from disk: a DLL that
// MinGW links here, copied into a memory file (with and without an
// extension), and taken out of a ZIP that zip made and a cabinet that gcab
// made through their "decompress" actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingRegistry.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/CabActions.h"
#include "actions/ZipActions.h"
#include "containers/Cab.h"
#include "containers/Zip.h"
#include "filesets/ParserByteArray.h"
#include "io/MemoryFile.h"
#include "winbin/pe/ParserPE.h"
#include "x86/model/ObjectFilePE.h"

namespace ArchivedExecutableTestLocal {

namespace {

// Builds a small DLL with the cross compiler for each test, parses it through a disk folder, and
// keeps the names of the tree's top nodes as the reference the tests compare against.
// SetUpTestSuite registers the classes and files the parse action; SetUp then makes the DLL, its
// bytes and the reference. The tests bring the same bytes in by other routes and send them through
// perform. Since the reference is a list of names, a match covers the top level of the trees and
// nothing below it.
const std::string kGcc = "/usr/bin/i686-w64-mingw32-gcc";

using recording_registry::RecordingRegistry;

// The names of the tree's top nodes, in order.
std::vector<std::string> topNames(Object* tree) {
    std::vector<std::string> names;
    // The cast gives null for a null tree and for a tree that is no vector, and the loop tests it
    // first, so both cases end as an empty list.
    auto* list = dynamic_cast<ObjectVector*>(tree);
    for (int i = 0; list && i < list->size(); ++i)
        if (Object* child = list->getObject(i)) names.push_back(child->toString().c_str());
    return names;
}

SmartObject<StreamByteArray> bytesOf(const std::string& data) {
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    bytes->write(reinterpret_cast<const unsigned char*>(data.data()), 0, static_cast<int>(data.size()));
    return bytes;
}

class ArchivedExecutableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerPEModelClasses();
        registerZipParser();
        registerCabParser();
        // The parse action as the program files it; the archives' own
        // decompress actions are made here, as the registry files each once
        // per process.
        static RecordingRegistry s_registry;
        registerPEParser(&s_registry);
        // The plain pointer stays valid for every test of the suite because the registry it points
        // to is a function static.
        s_pRegistry = &s_registry;
    }

    void SetUp() override {
        runProgram({"mkdir", "-p", m_dir / "in/bin"});
        TempDir::write(m_dir / "lib.c", "__declspec(dllexport) int answer(void) { return 42; }\n");
        ProgramResult made = runProgram({kGcc, "-shared", "-o", m_dir / "in/bin/lib.dll", m_dir / "lib.c"},
                                        ProgramErrors::merged);
        ASSERT_TRUE(made.ok()) << made.output;
        m_dll = TempDir::read(m_dir / "in/bin/lib.dll");
        ASSERT_GT(m_dll.size(), 1000u);
        m_fromDisk = topNames(parseOnDisk().get());
        // A refused parse would leave an empty reference, and a later empty list would then match
        // it; this check stops the test before that can happen.
        ASSERT_GT(m_fromDisk.size(), 2u);
    }

    // The two decompress names exist only in this fixture and pick one of its own actions. Other
    // names are compared with the filed actions, the first match wins, and an unknown name gives
    // null.
    IObjectAction* action(const char* name) {
        if (std::string(name) == "decompress-zip") return &m_zipDecompress;
        if (std::string(name) == "decompress-cab") return &m_cabDecompress;
        for (IObjectAction* action : s_pRegistry->m_actions)
            if (action->getName().equals(String(name))) return action;
        return nullptr;
    }

    // The DLL through a folder that names it on disk.
    SmartObject<Object> parseOnDisk() {
        // The folder is kept in a member, so it outlives this call.
        m_disk = makeObject<RootMemFileSet>(String((m_dir / "in/bin").c_str()), nullptr);
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String("lib.dll"));
        m_disk->addFile(file);
        return perform("parse", file.get());
    }

    // An unknown action and an action that refuses the object both come back as an empty object,
    // so callers check one thing.
    SmartObject<Object> perform(const char* name, Object* object) {
        IObjectAction* found = action(name);
        if (!found) return SmartObject<Object>();
        ObjectActionContext ctx(object, nullptr);
        if (!found->appliesTo(&ctx)) return SmartObject<Object>();
        SmartObject<Object> result;
        found->perform(result, &ctx);
        return result;
    }

    static inline RecordingRegistry* s_pRegistry = nullptr;
    DecompressZipAction m_zipDecompress;
    DecompressCabAction m_cabDecompress;
    TempDir m_dir;
    std::string m_dll;
    std::vector<std::string> m_fromDisk;
    SmartObject<RootMemFileSet> m_disk;
};

TEST_F(ArchivedExecutableTest, AMemoryCopyParsesAsTheFileOnDisk) {
    // The second name has no extension, so the parse has to accept the file without help from its
    // name.
    for (const char* name : {"lib.dll", "noextension"}) {
        SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
        SmartObject<MemDataFile> copy = makeObject<MemDataFile>(String(name));
        memory->addFile(copy);
        copy->copyData(reinterpret_cast<const unsigned char*>(m_dll.data()), static_cast<uint32_t>(m_dll.size()));
        SmartObject<Object> tree = perform("parse", copy.get());
        ASSERT_TRUE(dynamic_cast<ObjectExe*>(tree.get())) << name;
        EXPECT_EQ(topNames(tree.get()), m_fromDisk) << name;
    }
}

TEST_F(ArchivedExecutableTest, ADllInAZipOpensAsFromDisk) {
    // Running zip from inside "in" makes the stored member name bin/lib.dll, which the lookup
    // below finds as /bin/lib.dll.
    ASSERT_TRUE(runProgram({"env", "-C", m_dir / "in", "zip", "-q", m_dir / "a.zip", "bin/lib.dll"}).ok());
    SmartObject<StreamByteArray> bytes = bytesOf(TempDir::read(m_dir / "a.zip"));
    SmartObject<ParserZip> parser = makeObject<ParserZip>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> archive = parser->parse(String("a.zip"));
    DataFile* member = parser->m_root ? parser->m_root->findFileByPath(String("/bin/lib.dll")) : nullptr;
    ASSERT_TRUE(member);
    // The parse runs on the memory file that decompressing gives, not on the member itself, so the
    // two actions are checked as a chain.
    SmartObject<Object> copy = perform("decompress-zip", member);
    ASSERT_TRUE(dynamic_cast<MemDataFile*>(copy.get()));
    SmartObject<Object> tree = perform("parse", copy.get());
    ASSERT_TRUE(dynamic_cast<ObjectExe*>(tree.get()));
    EXPECT_EQ(topNames(tree.get()), m_fromDisk);
}

TEST_F(ArchivedExecutableTest, ADllInACabinetOpensAsFromDisk) {
    // As with the ZIP, gcab runs from inside "in" so that the member's path is relative; -z asks
    // it for a compressed cabinet.
    ASSERT_TRUE(runProgram({"env", "-C", m_dir / "in", "gcab", "-c", "-z", m_dir / "a.cab", "bin/lib.dll"}).ok());
    SmartObject<StreamByteArray> bytes = bytesOf(TempDir::read(m_dir / "a.cab"));
    SmartObject<ParserCab> parser = makeObject<ParserCab>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> cabinet = parser->parse(String("a.cab"));
    DataFile* member = parser->m_root ? parser->m_root->findFileByPath(String("/bin/lib.dll")) : nullptr;
    ASSERT_TRUE(member);
    SmartObject<Object> copy = perform("decompress-cab", member);
    ASSERT_TRUE(dynamic_cast<MemDataFile*>(copy.get()));
    SmartObject<Object> tree = perform("parse", copy.get());
    ASSERT_TRUE(dynamic_cast<ObjectExe*>(tree.get()));
    EXPECT_EQ(topNames(tree.get()), m_fromDisk);
}

}  // namespace

}  // namespace ArchivedExecutableTestLocal
