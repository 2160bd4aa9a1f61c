// Dock containers float in a window of their own and come back to their
// place; closing them, docked or floating, tells the close listeners, which
// decide what goes (offscreen, pictures in test-output).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestApp.h"
#include "core/Uncounted.h"
#include "lang/Number.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/Splitter.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Tree.h"

namespace DockTestLocal {

using namespace larkwin::testing;

namespace {

// Keeps what each close notification carried, then lets the test react through onClose, so one
// object serves both to check what was heard and to play the listener that decides. The test holds
// it as a plain local, not through a SmartObject.
class CloseRecorder : public Uncounted<ActionListener> {
public:
    void actionPerformed(ActionEvent* event) override {
        commands.push_back(event->getActionCommand().c_str());
        sources.push_back(event->getSource());
        // Runs after both vectors have the event, so a callback that takes the dock away finds the
        // record complete. The check matters because calling an empty std::function throws.
        if (onClose) onClose();
    }
    std::vector<std::string> commands;
    std::vector<Object*> sources;
    std::function<void()> onClose;
};

class DockTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    void TearDown() override {
        // The frame closes first and the app goes last, so events left by the closing are drained
        // while the app still exists. m_frame is null when a test has closed its frame itself.
        if (m_frame) queryInterfaceOf<Frame>(m_frame.get(), IID_Frame)->close();
        m_frame = nullptr;
        drainEvents();
        m_app = nullptr;
    }
    void showFrame(Component* content) {
        m_frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* frame = queryInterfaceOf<Frame>(m_frame.get(), IID_Frame);
        frame->setBounds(0, 0, 700, 500);
        frame->add(content, "Center");
        frame->show();
        drainEvents();
    }
    template <class T>
    static SmartObject<T> made(const char* className) {
        // The cast below is unchecked, so T has to match the class that className names. The local
        // keeps the new object alive until the returned pointer has been built from it.
        SmartObject<Object> object = globalRuntime()->createObject(String(className));
        return SmartObject<T>(static_cast<T*>(object.get()));
    }

    SmartObject<TestApp> m_app;
    SmartObject<Object> m_frame;
};

TEST_F(DockTest, ADockFloatsComesBackAndTellsItsCloseListener) {
    SmartObject<JSplitter> splitter = made<JSplitter>("JSplitter");
    SmartObject<JTreeControl> tree = made<JTreeControl>("JTreeControl");
    SmartObject<Tree> model = made<Tree>("Tree");
    SmartObject<Integer> item = makeObject<Integer>(1);  // the model holds no reference
    model->addItem(item.get(), nullptr);
    tree->setTree(model);
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    SmartObject<JDockContainer> dock = makeObject<JDockContainer>(grid.get(), false);
    CloseRecorder closes;
    dock->setComponentBorder(1);
    dock->addCloseListener(&closes, String("2200"));
    // Two rows and one column: the tree takes row 0, fixed at 300, and the dock gets what is left
    // of the frame's height.
    splitter->setSplit(2, 1, 0);
    splitter->setRowHeight(0, 300);
    splitter->setComponent(0, 0, tree.get());
    splitter->setComponent(1, 0, dock.get());
    showFrame(splitter.get());
    // Read only after showFrame has drained the events, when the layout is done. It is the
    // yardstick for the floating and docked-again checks below.
    int dockedHeight = tree->getBounds().m_nHeight;
    EXPECT_EQ(300, dockedHeight);
    EXPECT_FALSE(isInWindowOfItsOwn(grid.get()));

    dock->setFloating(true);
    drainEvents();
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(isInWindowOfItsOwn(grid.get())) << "the grid shows in a window of its own";
    // With 300 docked, the tree has to grow beyond 400 in a frame 500 high, which a mere border or
    // rounding change could not reach.
    EXPECT_GT(tree->getBounds().m_nHeight, dockedHeight + 100) << "the tree takes the dock's room";
    EXPECT_EQ(dock.get(), componentObject(grid->getParent() ? static_cast<Component*>(grid->getParent()) : nullptr))
        << "the grid stays in its container";
    EXPECT_FALSE(grabWindowOf(grid.get(), "dock-floating").empty());

    // The window system's close button of the floating window: the
    // listener hears of it and the dock stays until it decides.
    ASSERT_TRUE(closeWindowOf(grid.get()));
    // An ASSERT, because sources[0] is read next and would be out of range if nothing had been
    // heard.
    ASSERT_EQ(std::vector<std::string>{"2200"}, closes.commands);
    EXPECT_EQ(static_cast<Object*>(static_cast<JComponent*>(dock.get())), closes.sources[0]);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(isInWindowOfItsOwn(grid.get()));

    dock->setFloating(false);
    drainEvents();
    EXPECT_FALSE(isInWindowOfItsOwn(grid.get())) << "back in its place";
    EXPECT_EQ(dockedHeight, tree->getBounds().m_nHeight);
    grab(splitter.get(), "dock-back");

    // Floating again, then closed by a listener that takes the dock away:
    // its window goes with it.
    dock->setFloating(true);
    drainEvents();
    // The dock is removed from the splitter while its close is still being reported. The local
    // dock and grid pointers keep both objects alive for the checks that follow.
    closes.onClose = [&] { splitter->setComponent(1, 0, nullptr); };
    ASSERT_TRUE(closeWindowOf(grid.get()));
    // The recorder is not cleared between the closes, so the first "2200" counts too: one from
    // before and one from this close make 2.
    EXPECT_EQ(2u, closes.commands.size());
    EXPECT_FALSE(isInWindowOfItsOwn(grid.get()));
    EXPECT_EQ(nullptr, splitter->getComponent(1, 0));
    closes.onClose = nullptr;
    // The frame shows the tree until TearDown, but item goes at the end of this body and the model
    // does not keep it alive, so the tree lets go of the model first.
    tree->setTree(nullptr);
}

TEST_F(DockTest, AFloatingDockGoesWithItsFrame) {
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    SmartObject<JDockContainer> dock = makeObject<JDockContainer>(grid.get(), true);
    dock->setFloating(true);  // before it shows: it floats once shown
    showFrame(dock.get());
    EXPECT_TRUE(isInWindowOfItsOwn(grid.get()));
    // Closed here instead of in TearDown, with m_frame cleared so that it is not closed twice. The
    // locals still hold the grid, so it can be asked about its window afterwards.
    queryInterfaceOf<Frame>(m_frame.get(), IID_Frame)->close();
    m_frame = nullptr;
    drainEvents();
    EXPECT_FALSE(isInWindowOfItsOwn(grid.get())) << "no window is left behind";
}

}  // namespace

}  // namespace DockTestLocal
