#include <gtest/gtest.h>

#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

using larkwin::testing::Script;

namespace {

// Collects failures instead of failing, to test the failure path itself.
std::string s_failures;
void collect(const std::string& message) { s_failures += message + "\n"; }

void failPrompt(const std::string& message) { ADD_FAILURE() << message; }

class PromptScriptTest : public testing::Test {
protected:
    void SetUp() override { installPromptHooks(); }
    void TearDown() override { Script::get().setFailureHandler(failPrompt); }
};

}  // namespace

TEST_F(PromptScriptTest, MessageBoxesTakeScriptedAnswers) {
    CodeModule module(String("Tool"));
    Script::get().answerMessageBox(IDNO);
    Script::get().answerMessageBox(IDCANCEL);
    EXPECT_EQ(module.messageBox(String("Save changes?"), MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(module.messageBox(String("Go on?"), MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(Script::get().getLog(), "message box: Tool: Save changes? -> 7\nmessage box: Tool: Go on? -> 2\n");
}

TEST_F(PromptScriptTest, UnscriptedPromptsFailAndAnswerCancelOrTheDefault) {
    Script::get().setFailureHandler(collect);
    s_failures.clear();
    CodeModule module(String("Tool"));
    EXPECT_EQ(module.messageBox(String("Really?"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    JFileDialog dialog;
    EXPECT_FALSE(dialog.show());
    EXPECT_STREQ(dialog.getPath().c_str(), "");
    DirDialog folder;
    EXPECT_EQ(folder.doModal(), IDCANCEL);
    EXPECT_EQ(s_failures,
              "unscripted message box: Tool: Really?\n"
              "unscripted file dialog: open  \n"
              "unscripted folder dialog:  \n");
}

TEST_F(PromptScriptTest, FileDialogAnswersPathAndFolder) {
    Script::get().answerFileDialog(String("/home/me/work/a.src"));
    Script::get().answerFileDialog(String());
    Script::get().answerFileDialog(String("/top.src"));
    JFileDialog dialog;
    dialog.setMode(FileDialog::SAVE);
    dialog.setFilter(String("Workspace Files (*.src)|*.src|All Files (*.*)|*.*||"));
    dialog.setDirectory(String("/home/me"));
    dialog.setFile(String("a.src"));
    EXPECT_TRUE(dialog.show());
    EXPECT_STREQ(dialog.getPath().c_str(), "/home/me/work/a.src");
    EXPECT_STREQ(dialog.getDirectory().c_str(), "/home/me/work");
    EXPECT_FALSE(dialog.show());  // cancelled
    EXPECT_STREQ(dialog.getPath().c_str(), "");
    EXPECT_TRUE(dialog.show());
    EXPECT_STREQ(dialog.getDirectory().c_str(), "/");
    EXPECT_NE(Script::get().getLog().find("file dialog: save Workspace Files (*.src)|*.src|All Files (*.*)|*.*|| "
                                          "/home/me/a.src -> \"/home/me/work/a.src\""),
              std::string::npos)
        << Script::get().getLog();
}

TEST_F(PromptScriptTest, FolderDialogDropsTrailingSlashes) {
    Script::get().answerFolderDialog(String("/data/projects//"));
    Script::get().answerFolderDialog(String("/"));
    DirDialog dialog(String("/data"));
    EXPECT_EQ(dialog.doModal(), IDOK);
    EXPECT_STREQ(dialog.getFolder().c_str(), "/data/projects");
    EXPECT_EQ(dialog.doModal(), IDOK);
    EXPECT_STREQ(dialog.getFolder().c_str(), "/");
}

TEST_F(PromptScriptTest, AnswersGoToTheirOwnKind) {
    Script::get().answerFolderDialog(String("/x"));
    Script::get().answerMessageBox(IDYES);
    CodeModule module(String("Tool"));
    EXPECT_EQ(module.messageBox(String("q"), MB_YESNO), IDYES);
    EXPECT_EQ(Script::get().getPendingCount(), 1);
    DirDialog dialog;
    EXPECT_EQ(dialog.doModal(), IDOK);
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}
