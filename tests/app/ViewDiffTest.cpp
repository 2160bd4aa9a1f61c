// "View Diff" of a file link: a working file edited after its check-in
// shows, in the text viewer the registry gives for the differences, what
// changed since the archive's head revision, line for line as GNU rcsdiff
// shows it for the same archive; an unchanged file or one without archive
// says "File has not changed".
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FrameCatcher.h"
#include "Registration.h"
#include "RcsPeer.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "larkwin/Testing.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"

namespace ViewDiffTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Keeps the viewer the registry gave for the last object it was asked about.
class ViewerCatcher : public FrameCatcher {
public:
    void findViewer(SmartObject<Object>& component, Object* object) override {
        FrameCatcher::findViewer(component, object);
        m_viewer = component;
    }
    SmartObject<Object> m_viewer;
};

// The lines from the first hunk on: the labels above them name files and
// times that differ between the two programs.
std::string hunks(const std::string& differences) {
    size_t first = differences.find("@@ ");
    return first == std::string::npos ? std::string() : differences.substr(first);
}

class ViewDiffTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        m_actions = makeObject<ObjectActions>();
        registerProjectActions(m_actions.get());
        m_viewers = makeObject<ViewerCatcher>();
        m_actions->setDocViewerRegistry(m_viewers.get());
        m_server = m_dir / "archives";
        m_work = m_dir / "calc";
        fs::create_directories(m_server + "/calc/rcs");
        fs::create_directories(m_work);
        std::string first;
        for (int i = 1; i <= 30; ++i) first += "line " + std::to_string(i) + "\n";
        for (const char* name : {"main.c", "util.c"}) {
            TempDir::write(work(name), first);
            ProgramResult made = runRcs({"ci", "-u", "-t-Calc", "-mfirst", work(name), archive(name)});
            ASSERT_TRUE(made.ok()) << made.output;
        }
        // A second revision, so the head is not the only one.
        ASSERT_TRUE(runRcs({"co", "-l", "-q", work("main.c"), archive("main.c")}).ok());
        TempDir::write(work("main.c"), "/* calc */\n" + first);
        ASSERT_TRUE(runRcs({"ci", "-u", "-q", "-msecond", work("main.c"), archive("main.c")}).ok());
        m_serverName = "diff-" + std::to_string(::getpid());
        globalProtocolRegistry()->getServers()->add(String(m_serverName.c_str()), String(m_server.c_str()));
        m_root = makeObject<RootProject>();
        m_root->setLogin(String(m_serverName.c_str()), getLoginUserName(), String());
        FileSet* calc = m_root->getOrCreateFileSet(String(m_work.c_str()));
        ASSERT_TRUE(calc && Project::s_class.isKindOf(calc));
        m_project = static_cast<Project*>(calc);
        for (const char* name : {"main.c", "util.c", "notes.txt"}) m_project->getOrCreateFile(String(name));
        Script::get().clear();
    }
    void TearDown() override {
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        Script::get().clear();
        m_viewers->closeFrames();
        drainEvents();
        m_actions->setDocViewerRegistry(nullptr);
    }

    std::string work(const std::string& name) const { return m_work + "/" + name; }
    std::string archive(const std::string& name) const { return m_server + "/calc/rcs/" + name + ",v"; }
    SourceFile* link(const char* name) const { return static_cast<SourceFile*>(m_project->findFile(String(name))); }
    int viewDiff(const char* name) {
        SourceFile* file = link(name);
        file->updateStatus();
        ObjectActionContext ctx(file, m_actions.get());
        return m_actions->performCommand(&ctx, kCommandViewDiff);
    }
    // The text of the text viewer the last command showed: its rows, the
    // empty last row after a final line end included.
    std::string shownText() const {
        auto* editor = dynamic_cast<TextFileViewer*>(m_viewers->m_viewer.get());
        if (!editor) return std::string();
        std::string out;
        TextData* data = editor->getTextData();
        for (int row = 0; row < data->getRowCount(); ++row) out += (row ? "\n" : "") + narrow(data->getRow(row));
        return out;
    }

    TempDir m_dir;
    std::string m_server, m_work, m_serverName;
    SmartObject<ObjectActions> m_actions;
    SmartObject<ViewerCatcher> m_viewers;
    SmartObject<RootProject> m_root;
    Project* m_project = nullptr;
};

}  // namespace

TEST_F(ViewDiffTest, AnEditedFileShowsItsChangesSinceTheHeadRevisionAsRcsdiffDoes) {
    ::chmod(work("main.c").c_str(), 0644);
    std::string edited = TempDir::read(work("main.c"));
    edited.replace(edited.find("line 3\n"), 7, "line three\n");
    edited.erase(edited.find("line 20\n"), 8);
    edited += "line 31\n";
    TempDir::write(work("main.c"), edited);

    EXPECT_TRUE(viewDiff("main.c") & ObjectActionContext::kConsumed);
    ASSERT_EQ(m_viewers->m_frames.size(), 1u) << "one viewer window";
    ASSERT_TRUE(dynamic_cast<TextFileViewer*>(m_viewers->m_viewer.get())) << "the differences are shown as text";
    ProgramResult peer = runRcs({"rcsdiff", "-q", "-u", work("main.c"), archive("main.c")});
    EXPECT_EQ(peer.status, 1) << peer.output;
    std::string expected = hunks(peer.output);
    ASSERT_NE(expected.find("-line 3\n+line three\n"), std::string::npos) << peer.output;
    EXPECT_EQ(hunks(shownText()), expected);
    EXPECT_NE(shownText().find("head revision"), std::string::npos) << shownText();
}

TEST_F(ViewDiffTest, AnUnchangedFileOrOneWithoutArchiveHasNothingToShow) {
    // Unchanged: the user is told so.
    Script::get().answerMessageBox(1);
    EXPECT_TRUE(viewDiff("util.c") & ObjectActionContext::kConsumed);
    EXPECT_NE(Script::get().getLog().find("File has not changed"), std::string::npos);
    Script::get().clear();
    // Without an archive there is nothing to compare: nothing is said
    // (not that the file has not changed).
    TempDir::write(work("notes.txt"), "no archive\n");
    EXPECT_TRUE(viewDiff("notes.txt") & ObjectActionContext::kConsumed);
    EXPECT_EQ(Script::get().getLog().find("File has not changed"), std::string::npos);
    EXPECT_TRUE(m_viewers->m_frames.empty());
}

}  // namespace ViewDiffTestLocal
