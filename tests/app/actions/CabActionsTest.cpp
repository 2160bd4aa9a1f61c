// "decompress" on a member of a cabinet that gcab made, and on anything
// else; the registry files only that action for cabinets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ActionRegistry.h"
#include "actions/CabActions.h"
#include "actions/ObjectActionContext.h"
#include "containers/Cab.h"
#include "core/Uncounted.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"

namespace CabActionsTestLocal {

namespace {

// Collects the actions that registerCabActions files, then drives the collected action on a member
// of a real cabinet and on an ordinary file. The registry stores the two kinds of filed action as
// plain pointers it does not own, and its other methods do nothing or answer empty. The test
// builds the cabinet with gcab, opens it with ParserCab, and takes the member from the parser's
// root, so the parser and the byte array stay alive until the checks are done.
class FilingRegistry : public Uncounted<IActionRegistry> {
public:
    int32_t isActionAvailable(const String&, ObjectActionContext*) override { return 0; }
    void performAction(SmartObject<Object>&, const String&, ObjectActionContext*) override {}
    void getCachedObject(SmartObject<Object>&, const String&, ObjectActionContext*) override {}
    IObjectAction* getAction(const String&, ObjectActionContext*) override { return nullptr; }
    void getAllActions(SmartObject<Vector>&) override {}
    void addAction(IObjectAction* action) override { m_actions.push_back(action); }
    void removeAction(IObjectAction*) override {}
    void setFileSetAction(IFileSetAction* action) override { m_fileSetActions.push_back(action); }
    void clearFileSetAction(IFileSetAction*) override {}
    ActionCacheObject* getCacheObject(Object*, bool) override { return nullptr; }
    void removeCacheObject(Object*) override {}

    std::vector<IObjectAction*> m_actions;
    std::vector<IFileSetAction*> m_fileSetActions;
};

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerCabParser();
}

TEST(CabActionsTest, DecompressExtractsAMemberOfAnOpenedCabinet) {
    registerOnce();
    if (!runProgram({"gcab", "--version"}, ProgramErrors::discarded).ok()) FAIL() << "gcab missing (scripts/setup.sh installs it)";
    TempDir dir;
    std::string text;
    // The text comes to 83890 bytes. A cabinet data block holds at most 32768 uncompressed bytes,
    // so the member needs at least three blocks and the extraction has to join them.
    for (int i = 0; i < 5000; ++i) text += "member line " + std::to_string(i) + "\n";
    runProgram({"mkdir", "-p", dir / "in/docs"});
    TempDir::write(dir / "in/docs/readme.txt", text);
    // Running from inside "in" stores the member as docs/readme.txt rather than under the
    // temporary folder's path.
    ASSERT_TRUE(runProgram({"env", "-C", dir / "in", "gcab", "-c", "-z", dir / "a.cab", "docs/readme.txt"}).ok());
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    std::string cab = TempDir::read(dir / "a.cab");
    bytes->write(reinterpret_cast<const unsigned char*>(cab.data()), 0, static_cast<int>(cab.size()));
    SmartObject<ParserCab> parser = makeObject<ParserCab>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> parsed = parser->parse(String("a.cab"));
    ASSERT_TRUE(parsed);

    FilingRegistry registry;
    registerCabActions(&registry);
    ASSERT_EQ(registry.m_actions.size(), 1u);
    EXPECT_TRUE(registry.m_fileSetActions.empty());
    IObjectAction* action = registry.m_actions[0];
    EXPECT_STREQ(action->getName().c_str(), "decompress");

    DataFile* member = parser->m_root->findFileByPath(String("/docs/readme.txt"));
    ASSERT_TRUE(member);
    ObjectActionContext ctx(member, nullptr);
    EXPECT_EQ(action->appliesTo(&ctx), 1);
    SmartObject<Object> result;
    action->perform(result, &ctx);
    MemDataFile* copy = dynamic_cast<MemDataFile*>(result.get());
    ASSERT_TRUE(copy);
    // Built from pointer and size, so a wrong length fails as surely as wrong content.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->m_data), copy->m_size), text);
    EXPECT_STREQ(copy->m_strFileName.c_str(), member->getPath().c_str());

    // The cabinet file itself and an ordinary file are no members.
    SmartObject<MemDataFile> plain = makeObject<MemDataFile>(String("a.cab"));
    ObjectActionContext other(plain.get(), nullptr);
    EXPECT_EQ(action->appliesTo(&other), 0);
    // result still holds the extracted copy here, so the check below passes only if perform clears
    // it on a file it refuses. The pointer in copy must not be used after this call.
    action->perform(result, &other);
    EXPECT_FALSE(result);
}

}  // namespace

}  // namespace CabActionsTestLocal
