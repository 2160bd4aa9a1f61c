// Dialogs and keys as a person meets them in real (offscreen) windows, with
// no script answering: the find dialog opens with the keyboard in "Find
// what", Ctrl+F in a text reaches the text's own Find although the frame
// has an accelerator for it, a search that finds nothing says so in the
// status bar, dialogs show every item whole, and the UI thread keeps
// handling events while it waits for work on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CallListener.h"
#include "FrameShow.h"
#include "WaitUntil.h"
#include "larkwin/Bars.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/TextViewer.h"
#include "larkwin/WinApp.h"

namespace RealWindowsTestLocal {

using namespace larkwin::testing;

namespace {

// No script answers prompts while it lives: they show as windows.
struct RealPrompts {
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// A frame of its own made the main one for the test, with a status bar.
class MainFrameFixture : public testing::Test {
protected:
    void SetUp() override { m_previous = JAppContext::get()->getMainFrame(); }
    void TearDown() override {
        if (m_frame) queryInterfaceOf<Frame>(m_frame.get(), IID_Frame)->close();
        m_frame = nullptr;
        JAppContext* context = JAppContext::get();
        for (int i = 0; i < context->getFrameCount(); ++i)
            if (context->getFrame(i) == m_previous) context->setMainFrame(m_previous);
        drainEvents();
    }
    void show(Component* content) {
        m_frame = showInNewFrame(content, 600, 400);
        Frame* frame = queryInterfaceOf<Frame>(m_frame.get(), IID_Frame);
        m_status = makeObject<JStatusBar>();
        m_status->setText(String("Ready"));
        frame->add(m_status.get(), "South");
        // The program's accelerator for Find in Files.
        frame->addAccelerator(String("57636"), 'F', true, false);
        JAppContext::get()->setMainFrame(static_cast<JFrameAutoClose*>(CodeObject::objectPtr(frame)));
        drainEvents();
    }

    JFrameAutoClose* m_previous = nullptr;
    SmartObject<Object> m_frame;
    SmartObject<JStatusBar> m_status;
};

}  // namespace

TEST(RealWindowsTest, TheFindDialogsOpenWithTheKeyboardInFindWhatAndShowEveryItemWhole) {
    RealPrompts real;
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        SmartObject<DlgFind> dialog = makeObject<DlgFind>(kind);
        std::string title;
        bool focusInField = false;
        std::vector<std::string> faults;
        afterModalShows([&] {
            title = modalTitle();
            focusInField = modalFocusIsTextField();
            faults = layoutFaults(nullptr);
            typeIntoModal("needle\n");
        });
        int result = dialog->doModal();
        EXPECT_TRUE(sawModal());
        EXPECT_EQ(title, kind ? "Find In Files" : "Find");
        EXPECT_TRUE(focusInField);
        EXPECT_EQ(joined(faults), "");
        EXPECT_EQ(result, IDOK) << "Enter took what was typed";
        EXPECT_EQ(text(dialog->getText()), "needle");
        EXPECT_EQ(joined(getDismissedModals()), "") << "no \"Enter the text to find.\"";
    }
}

TEST_F(MainFrameFixture, CtrlFInATextOpensItsFindAndANeedleNotThereIsReportedInTheStatusBar) {
    RealPrompts real;
    SmartObject<TextFileEditor> editor = createObjectAs<TextFileEditor>(String("TextFileEditor"));
    editor->typeText(u"alpha\nbeta needle\ngamma\n");
    editor->setCaretPos(0, 0);
    show(editor.get());
    editor->requestFocus();
    ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }));

    afterModalShows([] { typeIntoModal("needle\n"); });
    ASSERT_TRUE(pressKey(editor.get(), 'F', InputEvent::CTRL_MASK));
    drainEvents();
    EXPECT_TRUE(sawModal()) << "Ctrl+F opened the text's Find";
    int row1 = -1, col1 = -1, row2 = -1, col2 = -1;
    editor->getSelectionRange(&row1, &col1, &row2, &col2);
    EXPECT_EQ(std::vector<int>({row1, col1, row2, col2}), std::vector<int>({1, 5, 1, 11}));
    EXPECT_EQ(text(m_status->getText()), "Ready");

    afterModalShows([] { typeIntoModal("absent\n"); });
    ASSERT_TRUE(pressKey(editor.get(), 'F', InputEvent::CTRL_MASK));
    drainEvents();
    EXPECT_TRUE(sawModal());
    EXPECT_EQ(text(m_status->getText()), "Cannot find the string 'absent'");
    EXPECT_EQ(joined(getDismissedModals()), "");
}

TEST(RealWindowsTest, TheUiThreadHandlesEventsWhileItWaitsForAWorker) {
    std::atomic<bool> handled{false};
    std::atomic<bool> done{false};
    CallListener listener([&](ActionEvent*) { handled = true; });
    // The worker ends only once the UI thread has run its post: a UI thread
    // that merely waited would never see it.
    std::thread worker([&] {
        postTo(&listener, "probe");
        waitUntil([&] { return handled.load(); });
        done = true;
    });
    JWinApp::runEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(handled);
}

}  // namespace RealWindowsTestLocal
