/*
 * Checks that message boxes, file dialogs and folder dialogs take their answers from the
 * process-wide Script instead of a user. A test queues answers first, then opens the prompts,
 * which use them in order and write to a log. A prompt with no answer left reports to the failure
 * handler and falls back to a cancelling or default result. The fixture installs the hooks before
 * each test and resets the handler after it.
 */
#include <gtest/gtest.h>

#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace PromptScriptTestLocal {

using larkwin::testing::Script;

namespace {

// Collects failures instead of failing, to test the failure path itself.
std::string s_failures;
// Adds a line break after each message, so several failures can be compared as one string in the
// order they came.
void collect(const std::string& message) { s_failures += message + "\n"; }

void failPrompt(const std::string& message) { ADD_FAILURE() << message; }

class PromptScriptTest : public testing::Test {
protected:
    void SetUp() override { installPromptHooks(); }
    // Runs even when a test fails, so the collecting handler cannot stay in place and hide
    // unscripted prompts from later tests.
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
    // The string outlives a test, so it is emptied before the exact comparison below.
    s_failures.clear();
    CodeModule module(String("Tool"));
    // A Yes/No box has no Cancel to fall back on. MB_DEFBUTTON2 makes the second button the
    // default, hence IDNO.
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
    // An empty path stands for a cancelled dialog: show returns false and the path is cleared, so
    // the earlier answer does not linger.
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
    // The folder of "/top.src" is the root itself, so its slash must stay.
    EXPECT_STREQ(dialog.getDirectory().c_str(), "/");
    // Only part of the log is searched for, since three dialogs wrote to it. The folder and the
    // bare file name set above appear joined as "/home/me/a.src".
    EXPECT_NE(Script::get().getLog().find("file dialog: save Workspace Files (*.src)|*.src|All Files (*.*)|*.*|| "
                                          "/home/me/a.src -> \"/home/me/work/a.src\""),
              std::string::npos)
        << Script::get().getLog();
}

// A name typed without an extension is saved with the extension of the
// dialog's filter, as the dialog itself adds it.
TEST_F(PromptScriptTest, SaveDialogsAddTheFiltersExtensionToABareName) {
    const String workspaces("Workspace Files (*.src)|*.src|All Files (*.*)|*.*||");
    struct Case {
        int mode;
        String filter;
        const char* typed;
        const char* path;
    };
    // An extension is added only when saving, when the name has none and when the filter's first
    // entry gives a single definite one. "/home/v1.2/ws" still gets ".src" because its dot belongs
    // to a folder; "*.*" and "*.c;*.h" name no single extension, so nothing is added.
    const Case cases[] = {
        {FileDialog::SAVE, workspaces, "/home/me/ws", "/home/me/ws.src"},
        {FileDialog::SAVE, workspaces, "/home/me/ws.src", "/home/me/ws.src"},
        {FileDialog::SAVE, workspaces, "/home/me/notes.txt", "/home/me/notes.txt"},
        {FileDialog::SAVE, workspaces, "/home/v1.2/ws", "/home/v1.2/ws.src"},
        {FileDialog::SAVE, workspaces, "", ""},
        {FileDialog::LOAD, workspaces, "/home/me/ws", "/home/me/ws"},
        {FileDialog::SAVE, String("All Files (*.*)|*.*||"), "/home/me/ws", "/home/me/ws"},
        {FileDialog::SAVE, String("Sources (*.c, *.h)|*.c;*.h||"), "/home/me/ws", "/home/me/ws"},
        {FileDialog::SAVE, String(), "/home/me/ws", "/home/me/ws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter.c_str()) + " " + c.typed);
        Script::get().answerFileDialog(String(c.typed));
        JFileDialog dialog;
        dialog.setMode(c.mode);
        dialog.setFilter(c.filter);
        // An empty expected path marks the cancelled case, where show must return false.
        EXPECT_EQ(dialog.show(), *c.path != 0);
        EXPECT_STREQ(dialog.getPath().c_str(), c.path);
    }
}

TEST_F(PromptScriptTest, FolderDialogDropsTrailingSlashes) {
    Script::get().answerFolderDialog(String("/data/projects//"));
    // The root is the exception: dropping its only slash would leave an empty path.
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
    // The folder answer was queued first, yet the message box passes over it and takes its own,
    // leaving one pending.
    EXPECT_EQ(Script::get().getPendingCount(), 1);
    DirDialog dialog;
    EXPECT_EQ(dialog.doModal(), IDOK);
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

}  // namespace PromptScriptTestLocal
