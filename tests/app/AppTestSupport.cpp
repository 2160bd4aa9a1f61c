/*
 * Lets tests run the application inside the test process and read its windows as plain text. A
 * test either runs the whole program through WinMain with a posted check, or holds a StartedApp
 * that sets the application up and takes it down around the test. Both share process-wide state
 * such as the main frame and the event queue, so leftovers are cleared and events drained between
 * steps. The remaining helpers turn menus, tree rows, tabs and exit traces into values to compare.
 */
#include <gtest/gtest.h>

#include "AppTestSupport.h"

#include "CallListener.h"

#include "resources/ProgramModule.h"
#include "Registration.h"
#include "SettingsStore.h"
#include "io/FileSystem.h"
#include "lang/System.h"
#include "WinMain.h"
#include "actions/FindAction.h"
#include "actions/SlicedRelease.h"
#include "actions/ObjectActions.h"
#include "larkwin/Dialogs.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"

bool pumpUntil(const std::function<bool()>& condition) {
    // Events are drained before each check, so the condition sees the effects of what was already
    // queued.
    return larkwin::testing::waitFor([&condition] {
        larkwin::testing::drainEvents();
        return condition();
    });
}

// A new process on a machine where the program never ran: no settings file.
void startLikeANewProcess() {
    const char* folder = System::getenv("XDG_CONFIG_HOME");
    // A failed ASSERT_NE leaves only this function; the StartedApp constructor that called it
    // carries on.
    ASSERT_NE(folder, nullptr);
    String file = String(folder) + "/mirovex/mirovexSettings.set";
    if (globalFileSystem()->exists(file)) globalFileSystem()->deleteFile(file);
    destroyGlobalObjectActions();
    // No window of an earlier start is left, nor leads: closed while none
    // is the main one, they close without asking anything.
    JAppContext* context = JAppContext::get();
    context->setMainFrame(nullptr);
    context->closeAll();
    larkwin::testing::drainEvents();
    // Nothing an earlier start left to let go of is pending.
    SlicedRelease::finish();
}

int runProgram(const std::function<void(WendleApp*)>& check) {
    CallListener call([&check](ActionEvent*) {
        check(static_cast<WendleApp*>(JWinApp::getApp()));
        JAppContext::quit();
    });
    // Posted before WinMain, which returns only when the program ends: the callback runs inside
    // the program's event loop and then quits it.
    postTo(&call, "0");
    static const char anchor = 0;
    int result = WinMain(const_cast<char*>(&anchor), nullptr, nullptr, 1);
    // call is a local object, so remaining events are handled before it goes out of scope.
    larkwin::testing::drainEvents();
    return result;
}

StartedApp::StartedApp() {
    static const char anchor = 0;
    // Must come before the new application exists, because it closes the open windows and deletes
    // the settings file.
    startLikeANewProcess();
    CodeModule& module = globalCodeModule();
    module.init(const_cast<char*>(&anchor));
    globalModuleRegistry()->setMainModule(&module);
    m_pApp = new WendleApp(nullptr);
    m_pApp->initInstance();
    // In a process of its own the program's frame is the first and so the
    // main one; a frame an earlier test left open must not take its place.
    CodeObject* frame = CodeObject::objectPtr(m_pApp->getFrame());
    // The kind is checked before the downcast; with no frame, or one of another class, the main
    // frame is left alone.
    if (frame && JFrameAutoClose::s_class.isKindOf(frame)) {
        m_pFrame = static_cast<JFrameAutoClose*>(frame);
        JAppContext::get()->setMainFrame(m_pFrame);
    }
    larkwin::testing::drainEvents();
}

StartedApp::~StartedApp() {
    // Its frame stays open after the test; it no longer leads the others.
    JAppContext* context = JAppContext::get();
    // Another frame may have become the main one during the test, and that one is kept.
    if (m_pFrame && context->getMainFrame() == m_pFrame) context->setMainFrame(nullptr);
    m_pApp->saveFrameState();
    unregisterAllModules();
    globalCodeModule().exit();
    m_pApp->Release();
    larkwin::testing::drainEvents();
}

// Returns the trace lines that contain one of the phrases, in order, so an empty result means none
// was found. From "start\nNumber of leaks: 2\nend" it returns only the middle line with its
// newline.
std::string exitReportLeaks(const std::string& trace) {
    static const char* const kFaults[] = {" terminating : ", "Number of leaks", "Total Memory Leaks"};
    std::string faults;
    for (size_t start = 0; start < trace.size();) {
        size_t end = trace.find('\n', start);
        // A last line without a newline runs to the end of the trace.
        end = end == std::string::npos ? trace.size() : end + 1;
        std::string line = trace.substr(start, end - start);
        for (const char* fault : kFaults)
            if (line.find(fault) != std::string::npos) {
                faults += line;
                // A line matching several phrases is copied once.
                break;
            }
        start = end;
    }
    return faults;
}

// Submenus are written recursively in brackets: an item "Open" with id 12, a separator and an
// empty submenu "Recent" give "Open=12\n-\nRecent[\n]\n". A null menu gives an empty text.
std::string describeMenu(Menu* menu) {
    std::string out;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (item->isSeparator())
            out += "-\n";
        else if (Menu* sub = item->asMenu())
            out += std::string(sub->getText().c_str()) + "[\n" + describeMenu(sub) + "]\n";
        else
            out += std::string(item->getText().c_str()) + "=" + std::to_string(item->getId()) + "\n";
    }
    return out;
}

std::string rowText(ITreeControl* tree, int row) {
    // The static cast is unchecked, so the tree must be a JTreeControl.
    JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    int index = -1;
    Image* image = nullptr;
    String shown = control->rowText(row, &index, &image);
    return shown.c_str() ? shown.c_str() : "";
}

std::vector<std::string> treeRows(ITreeControl* tree) {
    std::vector<std::string> texts;
    for (int row = 0; row < tree->getRowCount(); ++row)
        texts.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + rowText(tree, row));
    return texts;
}

// Searches from the given row on, that row included; pass the last hit plus one to find the next.
int findRow(ITreeControl* tree, const std::string& prefix, int from) {
    for (int row = from; row < tree->getRowCount(); ++row)
        if (rowText(tree, row).rfind(prefix, 0) == 0) return row;
    return -1;
}

int childRow(ITreeControl* tree, int level, const std::string& name) {
    for (int row = 0; row < tree->getRowCount(); ++row) {
        if (tree->getRowLevel(row) != level) continue;
        std::string shown = rowText(tree, row);
        // Accepts a suffix in parentheses: "src" matches "src" and "src (3)", but not "src2".
        if (shown == name || shown.rfind(name + " (", 0) == 0) return row;
    }
    return -1;
}

int tabOf(ITabSheet* sheet, const std::string& title) {
    for (int i = 0; sheet && i < sheet->getTabCount(); ++i) {
        // The String is kept in a local so that the pointer from c_str stays valid during the
        // comparison.
        const String shown = sheet->getTitle(i);
        if (title == (shown.c_str() ? shown.c_str() : "")) return i;
    }
    return -1;
}

void scriptFindInFiles(const char* word) {
    using larkwin::testing::Script;
    // The lambda captures the pointer, not the text, so word must stay alive until the dialog has
    // been answered.
    Script::get().answerDialog([word](DialogDriver& dialog) {
        dialog.setText(DlgFind::ITEM_TEXT, String(word));
        dialog.setBoolean(DlgFind::ITEM_OPTION1, true);
        dialog.setBoolean(DlgFind::ITEM_OPTION2, true);
        dialog.setBoolean(DlgFind::ITEM_OPTION3, true);
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerPopup(kCommandFindInFiles);
}
