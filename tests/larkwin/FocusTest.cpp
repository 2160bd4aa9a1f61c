// Which component has the focus, and who answers for it: the window names
// the focused control, a control aggregated into a viewer answers the
// viewer's command interfaces (so a main window routing commands to "the
// focused component" reaches the viewer), a control of its own answers its
// own, and focus listeners hear the focus come and go (offscreen).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestApp.h"
#include "core/Uncounted.h"
#include "larkwin/Frame.h"
#include "larkwin/Splitter.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"
#include "larkwin/Tree.h"

namespace FocusTestLocal {

using namespace larkwin::testing;

// A viewer as the program makes one: it aggregates a control made by class
// name with itself as the outer object and answers commands and states.
class FocusTestViewer : public WithInterfaces<CodeObject, ActionListenerEx> {
    LARK_DECLARE_CLASS(FocusTestViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The viewer passes itself as the outer object while it is still being constructed, so the
    // control knows from the start whom to ask for interfaces. A class name other than the default
    // must still name a JComponent, since control() casts without checking.
    explicit FocusTestViewer(const char* controlClass = "JTreeControl") {
        SmartObject<CodeObject> control = globalRuntime()->createCodeObject(String(controlClass), static_cast<ActionListenerEx*>(this));
        // detach moves the reference into the raw member without releasing it; the Release in the
        // destructor balances it.
        m_pControl = control.detach();
    }
    ~FocusTestViewer() override {
        // The control may outlive the viewer when something else, such as a splitter, still holds
        // it. The outer pointer is cleared before the reference is given up, or the control would
        // go on asking a destroyed object.
        m_pControl->setOuter(nullptr);
        m_pControl->Release();
    }
    void actionPerformed(ActionEvent* event) override { commands.push_back(event->getActionCommand().c_str()); }
    // Answers 1 for exactly one command and 0 for the rest, so a test can tell that the viewer
    // replied.
    int getState(const String& command) override { return std::string(command.c_str()) == "57856" ? 1 : 0; }
    // The viewer is no Component itself: the query falls through its interface map to the
    // aggregated control, which supplies the interface.
    Component* component() { return queryInterfaceOf<Component>(static_cast<ActionListenerEx*>(this), IID_Component); }
    JComponent* control() { return static_cast<JComponent*>(m_pControl); }

    std::vector<std::string> commands;

private:
    CodeObject* m_pControl;
};

// The viewer's own two listener interfaces are listed first, and the aggregate entry passes other
// requests on to m_pControl. ActionListener is reached by way of ActionListenerEx, so its entry
// spells out the offset along that path.
LARK_IMPLEMENT_CLASS(FocusTestViewer, CodeObject)
LARK_BEGIN_INTERFACE_MAP(FocusTestViewer, CodeObject)
LARK_INTERFACE(FocusTestViewer, ActionListenerEx)
{&IID_ActionListener, interfaceOffset<FocusTestViewer, ActionListener, ActionListenerEx>()},
LARK_AGGREGATE_MEMBER(FocusTestViewer, m_pControl)
LARK_END_INTERFACE_MAP()

namespace {

// Keeps the order of the notifications, not just their number, so a test can check that a loss
// follows a gain.
class FocusRecorder : public Uncounted<FocusListener> {
public:
    void focusGained(FocusEvent*) override { events.push_back("gained"); }
    void focusLost(FocusEvent*) override { events.push_back("lost"); }
    std::vector<std::string> events;
};

class FocusTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    void TearDown() override {
        // Tests that show no window leave m_frame null. Otherwise the frame is closed and its
        // events drained before the app is dropped.
        if (m_frame) queryInterfaceOf<Frame>(m_frame.get(), IID_Frame)->close();
        m_frame = nullptr;
        drainEvents();
        m_app = nullptr;
    }
    Frame* showFrame(Component* content) {
        // m_frame holds the only reference kept here; the returned Frame pointer is borrowed from
        // it. A second call would replace m_frame without closing the earlier frame, so a test
        // that needs another window makes it by hand.
        m_frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* frame = queryInterfaceOf<Frame>(m_frame.get(), IID_Frame);
        frame->setBounds(0, 0, 600, 400);
        frame->add(content, "Center");
        frame->show();
        drainEvents();
        return frame;
    }
    // Goes from the Frame interface back to the object behind it, and needs showFrame to have run
    // first.
    JWindow* window() { return static_cast<JWindow*>(CodeObject::objectPtr(queryInterfaceOf<Frame>(m_frame.get(), IID_Frame))); }
    // What a main window does with a command: the focused component's
    // ActionListenerEx gets it, when it has one.
    ActionListenerEx* focusedListener() {
        JComponent* focused = window()->getFocusOwner();
        // Null means either that nothing has the focus or that the focused component has no such
        // interface. For an aggregated control the query ends at its outer viewer, so the result
        // can belong to another object than the focus owner.
        return focused ? queryInterfaceOf<ActionListenerEx>(static_cast<Object*>(focused), IID_ActionListenerEx) : nullptr;
    }

    SmartObject<TestApp> m_app;
    SmartObject<Object> m_frame;
};

TEST_F(FocusTest, TheFocusedControlAnswersForItsViewerOrForItself) {
    SmartObject<FocusTestViewer> viewer = makeObject<FocusTestViewer>();
    SmartObject<Object> editorObject = globalRuntime()->createObject(String("TextFileEditor"));
    auto* editor = static_cast<TextFileEditor*>(editorObject.get());
    editor->typeText(u"some text");
    SmartObject<Object> splitterObject = globalRuntime()->createObject(String("JSplitter"));
    ISplitter* splitter = queryInterfaceOf<ISplitter>(splitterObject.get(), IID_ISplitter);
    // One row with two columns: the viewer's control on the left, 300 wide, and the editor on the
    // right.
    splitter->setSplit(1, 2, 0);
    splitter->setColumnWidth(0, 300);
    splitter->setComponent(0, 0, viewer->component());
    splitter->setComponent(0, 1, editor);
    FocusRecorder recorder;
    viewer->component()->addFocusListener(&recorder);
    showFrame(queryInterfaceOf<Component>(splitterObject.get(), IID_Component));
    editor->requestFocus();
    drainEvents();
    // Showing the window and focusing the editor may already have produced events. Clearing them
    // with the focus on the editor makes the next request a real change, so the record starts with
    // "gained".
    recorder.events.clear();

    viewer->component()->requestFocus();
    ASSERT_TRUE(waitFor([&] { return viewer->component()->hasFocus(); }));
    // The window names the control, while the listener found through it is the viewer's: the two
    // checks together show that focus and commands are answered by different objects.
    EXPECT_EQ(viewer->control(), window()->getFocusOwner());
    ActionListenerEx* focused = focusedListener();
    ASSERT_NE(nullptr, focused) << "the tree control answers for the viewer that aggregates it";
    EXPECT_EQ(static_cast<ActionListenerEx*>(viewer.get()), focused);
    EXPECT_EQ(1, focused->getState(String("57856")));
    SmartObject<ActionEvent> save = makeObject<ActionEvent>(viewer->control(), ActionEvent::ACTION_PERFORMED, String("57856"));
    focused->actionPerformed(save);
    EXPECT_EQ(std::vector<std::string>{"57856"}, viewer->commands);
    EXPECT_EQ(static_cast<Object*>(viewer->control()), CodeObject::objectPtr(viewer->component()))
        << "the control keeps its own identity";

    editor->requestFocus();
    ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }));
    EXPECT_EQ(editor, window()->getFocusOwner());
    focused = focusedListener();
    ASSERT_NE(nullptr, focused);
    EXPECT_EQ(static_cast<ActionListenerEx*>(editor), focused) << "a control of its own answers itself";
    // The same command is asked before and after selecting the first four characters of "some
    // text", so the change from disabled to enabled can only come from the selection.
    EXPECT_EQ(STATE_DISABLED, focused->getState(String("57634"))) << "nothing selected to copy";
    editor->setSelection(0, 0, 0, 4);
    EXPECT_EQ(STATE_ENABLED, focused->getState(String("57634")));
    // One gain from the viewer's request and one loss from the editor's; a repeated or swapped
    // notification would fail here.
    EXPECT_EQ((std::vector<std::string>{"gained", "lost"}), recorder.events);
    grab(editor, "focus-editor");

    // Another window in front: this window still names the component that
    // gets its focus back.
    SmartObject<Object> other = globalRuntime()->createObject(String("JFrameAutoClose"));
    // Made without showFrame, so m_frame and window() keep meaning the first window. For the same
    // reason the test closes this one itself.
    Frame* otherFrame = queryInterfaceOf<Frame>(other.get(), IID_Frame);
    otherFrame->setBounds(100, 100, 200, 100);
    otherFrame->show();
    drainEvents();
    EXPECT_EQ(editor, window()->getFocusOwner());
    otherFrame->close();
    drainEvents();
    // The recorder and the viewer are locals that go at the end of this body, while the frame
    // stays open until TearDown. The listener is removed and the splitter reset while both still
    // exist.
    viewer->component()->removeFocusListener(&recorder);
    splitter->reset();
}

// A viewer that shows the tree's selection beside it swaps the splitter's
// other pane on every click: the tree keeps the focus, so the next key is
// still the tree's.
TEST_F(FocusTest, SwappingAPaneLeavesTheFocusWhereItWas) {
    SmartObject<FocusTestViewer> viewer = makeObject<FocusTestViewer>();
    SmartObject<Object> first = globalRuntime()->createObject(String("TextFileEditor"));
    SmartObject<Object> second = globalRuntime()->createObject(String("TextFileEditor"));
    SmartObject<Object> splitterObject = globalRuntime()->createObject(String("JSplitter"));
    ISplitter* splitter = queryInterfaceOf<ISplitter>(splitterObject.get(), IID_ISplitter);
    splitter->setSplit(1, 2, 0);
    splitter->setComponent(0, 0, viewer->component());
    splitter->setComponent(0, 1, static_cast<TextFileEditor*>(first.get()));
    showFrame(queryInterfaceOf<Component>(splitterObject.get(), IID_Component));
    viewer->component()->requestFocus();
    ASSERT_TRUE(waitFor([&] { return viewer->component()->hasFocus(); }));

    // Only the pane without the focus is exchanged, and the new column width then disturbs the
    // layout once more; neither may move the focus.
    splitter->setComponent(0, 1, static_cast<TextFileEditor*>(second.get()));
    splitter->setColumnWidth(0, 250);
    drainEvents();
    EXPECT_TRUE(viewer->component()->hasFocus());
    // The component and the window are asked separately, since either could lose track of the
    // focus on its own.
    EXPECT_EQ(viewer->control(), window()->getFocusOwner());

    // The pane that had the focus leaves: nothing takes it back.
    static_cast<TextFileEditor*>(second.get())->requestFocus();
    ASSERT_TRUE(waitFor([&] { return static_cast<TextFileEditor*>(second.get())->hasFocus(); }));
    // The local pointer keeps the second editor alive after it leaves the splitter, so it can
    // still be asked whether it has the focus.
    splitter->setComponent(0, 1, static_cast<TextFileEditor*>(first.get()));
    drainEvents();
    EXPECT_FALSE(static_cast<TextFileEditor*>(second.get())->hasFocus());
    splitter->reset();
}

TEST_F(FocusTest, AnAggregatedControlNeitherLoopsNorChangesItsOuterAnswers) {
    SmartObject<FocusTestViewer> viewer = makeObject<FocusTestViewer>("JGridControl");
    Component* control = viewer->component();
    ASSERT_NE(nullptr, control);
    // Starts as a non-null value, so the null check below proves that a failed query clears the
    // result.
    void* none = reinterpret_cast<void*>(1);
    const IID unknown = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The control asks its outer viewer, whose map in turn leads back to the control. An id that
    // neither knows has to end in a refusal instead of going round; the query below starts from
    // the viewer's side.
    EXPECT_EQ(E_NOINTERFACE, control->QueryInterface(unknown, &none)) << "asked of neither, answered by neither";
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_NOINTERFACE, static_cast<ActionListenerEx*>(viewer.get())->QueryInterface(unknown, &none));
    // Each side is asked for an interface that the other one supplies, and has to return the very
    // same pointer the viewer gives directly.
    EXPECT_EQ(static_cast<ActionListenerEx*>(viewer.get()), queryInterfaceOf<ActionListenerEx>(control, IID_ActionListenerEx));
    EXPECT_EQ(control, queryInterfaceOf<Component>(static_cast<ActionListenerEx*>(viewer.get()), IID_Component));
}

}  // namespace

}  // namespace FocusTestLocal
