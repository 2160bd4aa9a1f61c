// A file put under revision control from a fresh start, as a new user does
// it with the program's own commands and default settings: the "local"
// archive server chosen on the settings page, the working folder added to
// the workspace and scanned, then Check In, Check Out, an edit and Check In
// again. GNU rlog and co read the archive the program made, and the file's
// status, image and status view follow each step.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RcsPeer.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Wendle.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "actions/RevisionCommands.h"
#include "io/Path.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/Testing.h"
#include "revisions/SettingsPages.h"
#include "revisions/VcDialogs.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"
#include "revisions/workspace/StatusCollections.h"

namespace RevisionRoadTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }
// Runs a command through the program's own action dispatcher, with a context made for this one
// object. The result is a set of flag bits, so callers test it with &.
int run(Wendle* content, Object* object, int command) {
    ObjectActionContext ctx(object, content->getObjectActions());
    return content->getObjectActions()->performCommand(&ctx, command);
}

// The number packs two images: the base image in the low 16 bits and an overlay shifted left by
// 16, as the check after Check Out spells out.
int imageOf(Wendle* content, Object* object) {
    ObjectActionContext ctx(object, content->getObjectActions());
    return content->getObjectActions()->getImageIndex(&ctx, 0);
}

// The names in the status view's "Locked Files".
std::vector<std::string> lockedFiles(FileSet* project) {
    // A new collection is built at each call, so the list shows the locks at that moment. A null
    // child list gives an empty result.
    SmartObject<LockedFilesCollection> locked = makeObject<LockedFilesCollection>(project, true);
    std::vector<std::string> names;
    SmartObject<VectorObject> files = locked->getChildren();
    for (int i = 0; files && i < files->size(); ++i) names.push_back(text(static_cast<Object*>(files->get(i))->toString()));
    return names;
}

// Chooses a server on the "User" page of the settings, as a user picks it
// from the list.
void chooseServer(const std::string& name) {
    // This just queues the answer; the lambda runs when the settings dialog opens, after this
    // function has returned. That is why name is captured by value and why the call must come
    // before showSettings.
    Script::get().answerDialog([name](DialogDriver& dialog) {
        dialog.selectPage(0);
        JFormContainer* form = dialog.getForm();
        int chosen = -1;
        for (int i = 0; i < form->getEntryCount(DlgSettings::ITEM_SERVER); ++i)
            if (text(form->getEntry(DlgSettings::ITEM_SERVER, i)) == name) chosen = i;
        // A failed ASSERT leaves the lambda alone, before OK is pressed; the test body carries on
        // to its own check of the server.
        ASSERT_GE(chosen, 0) << "no server " << name;
        dialog.setSel(DlgSettings::ITEM_SERVER, chosen);
        EXPECT_TRUE(dialog.ok());
    });
}

}  // namespace

TEST(RevisionRoadTest, AFileGoesUnderRevisionControlFromAFreshStartWithTheLocalServer) {
    TempDir work;
    TempDir::write(work / "hello.c", "int main(void) { return 0; }\n");
    // The last part of the temporary path serves twice: as the name under which the added folder
    // is found in the workspace, and as the project's folder in the archive path.
    const std::string project = fs::path(work.path()).filename().string();
    // Command options and the server registry are global, so both are reset before the program
    // starts; otherwise an earlier test in the same process could leave a server chosen.
    resetRevisionCommandOptions();
    globalProtocolRegistry()->forgetServers();
    StartedApp app;
    Wendle* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    RootProject* root = content->getWorkspaceRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getServer(), nullptr) << "a fresh workspace names no server";
    // Drops whatever the start left in the script, so the log and the pending count at the end
    // speak of this test's steps alone.
    Script::get().clear();

    // Answers are queued before the command that asks for them, here and in each step below.
    Script::get().answerFolderDialog(String(work.path().c_str()));
    EXPECT_TRUE(run(content, root, kCommandAddProjectFolder) & ObjectActionContext::kChildrenChanged);
    Project* folder = dynamic_cast<Project*>(root->findFileSet(String(project.c_str())));
    ASSERT_NE(folder, nullptr);
    // The scan has to come before findFile, which looks for hello.c among the files the folder
    // knows.
    run(content, folder, kCommandScanFolderDirectory);
    SourceFile* hello = dynamic_cast<SourceFile*>(folder->findFile(String("hello.c")));
    ASSERT_NE(hello, nullptr);
    // The first status is asked for explicitly. After the check-ins below, m_status is read
    // without this call, so those checks also prove that the command itself refreshes it.
    hello->updateStatus();
    EXPECT_EQ(text(SourceFile::getStatusText(hello->m_status)), "no archive");

    // Without a server a check-in says where one is chosen and makes nothing.
    Script::get().answerMessageBox(IDOK);
    run(content, hello, kCommandCheckIn);
    EXPECT_NE(Script::get().getLog().find("View > Settings..."), std::string::npos) << Script::get().getLog();

    chooseServer("local");
    content->showSettings();
    ASSERT_NE(root->getServer(), nullptr);
    ServerInfo* local = globalProtocolRegistry()->getServers()->find(String("local"));
    ASSERT_NE(local, nullptr);
    const std::string archive = text(local->m_strLocation) + "/" + project + "/rcs/hello.c,v";
    // Neither the refused check-in nor choosing the server may have made the archive; the next
    // check-in has to.
    EXPECT_FALSE(fs::exists(archive));

    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgCheckIn::ITEM_COMMENT, String("first"));
        EXPECT_TRUE(dialog.ok());
    });
    run(content, hello, kCommandCheckIn);
    // With -p co writes the revision to standard output and -q silences its messages, so the
    // output must equal the file's text exactly.
    EXPECT_EQ(runRcs({"co", "-q", "-p", archive}).output, "int main(void) { return 0; }\n");
    EXPECT_EQ(text(SourceFile::getStatusText(hello->m_status)), "up to date");
    EXPECT_EQ(imageOf(content, hello), SourceFileObjectActions::kReadOnlyImage);

    Script::get().answerDialog([](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); });
    run(content, hello, kCommandCheckOut);
    // The rlog header lists each lock as "user: revision", so this text shows that the user holds
    // 1.1.
    EXPECT_NE(runRcs({"rlog", "-h", archive}).output.find(userName() + ": 1.1"), std::string::npos);
    EXPECT_EQ(imageOf(content, hello),
              SourceFileObjectActions::kWritableImage | (SourceFileObjectActions::kCheckedOutImage << 16));
    EXPECT_EQ(lockedFiles(folder), std::vector<std::string>{"hello.c"});

    // The text must differ from 1.1, so that the second check-in has a change to store as 1.2.
    TempDir::write(work / "hello.c", "int main(void) { return 1; }\n");
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgCheckIn::ITEM_COMMENT, String("returns one"));
        EXPECT_TRUE(dialog.ok());
    });
    run(content, hello, kCommandCheckIn);
    ProgramResult log = runRcs({"rlog", archive});
    ASSERT_TRUE(log.ok()) << log.output;
    EXPECT_NE(log.output.find("head: 1.2\n"), std::string::npos) << log.output;
    // The newlines on both sides make the comment match as a whole line, not as part of another.
    EXPECT_NE(log.output.find("\nreturns one\n"), std::string::npos) << log.output;
    // The search stops at "1." so that a lock left on either 1.1 or 1.2 would be found.
    EXPECT_EQ(log.output.find(userName() + ": 1."), std::string::npos) << "the lock went\n" << log.output;
    EXPECT_EQ(runRcs({"co", "-q", "-p1.2", archive}).output, "int main(void) { return 1; }\n");
    // The first revision must still come out unchanged after the second was stored.
    EXPECT_EQ(runRcs({"co", "-q", "-p1.1", archive}).output, "int main(void) { return 0; }\n");
    EXPECT_EQ(text(SourceFile::getStatusText(hello->m_status)), "up to date");
    EXPECT_EQ(imageOf(content, hello), SourceFileObjectActions::kReadOnlyImage);
    EXPECT_EQ(lockedFiles(folder), std::vector<std::string>{});
    // Zero means that each queued answer was used, so every expected dialog and message box did
    // appear.
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();

    // The archive lies under the server's location, not in the working folder, so it is removed
    // here by hand. The error_code overload keeps a failed removal from throwing.
    std::error_code ignored;
    fs::remove_all(text(local->m_strLocation) + "/" + project, ignored);
}

}  // namespace RevisionRoadTestLocal
