/*
 * Drives frames, docking, accelerators, menus and tool bars through the layer's interfaces and
 * compares the bounds, positions, pixels and commands that come back. The frames are made by class
 * name through the runtime, and the tests work on them through the Frame interface. Commands from
 * accelerators, menu items and tool buttons end in the command list of the TestApp object, so one
 * comparison covers both which were sent and in what order. Where results depend on showing or
 * dragging, events are drained before they are read.
 */
#include <gtest/gtest.h>

#include "TestApp.h"
#include "core/resources/ResourceBuilder.h"
#include "larkwin/Bars.h"
#include "larkwin/Frame.h"
#include "larkwin/MenuBar.h"
#include "larkwin/TestSeams.h"

namespace FrameTestLocal {

using namespace larkwin::testing;

namespace {

SmartObject<JFrameAutoClose> makeFrame() {
    SmartObject<Object> object = globalRuntime()->createObject(String("JFrameAutoClose"));
    EXPECT_TRUE(object);
    // The cast is unchecked and rests on the class name given above. A failed creation is reported
    // but does not stop the test, so callers may get an empty holder.
    return SmartObject<JFrameAutoClose>(static_cast<JFrameAutoClose*>(object.get()));
}

// Callers do not release the result; they keep the frame's own SmartObject beside it for as long
// as they use the interface.
Frame* frameOf(JFrameAutoClose* frame) { return queryInterfaceOf<Frame>(static_cast<Object*>(frame), IID_Frame); }

class FrameTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    // The application's end closes every frame that is left.
    void TearDown() override {
        // The test body's own holders are gone by now. The application goes first and the events
        // are drained after it, so the frame count is read once closing has settled.
        m_app = nullptr;
        drainEvents();
        EXPECT_EQ(JAppContext::get()->getFrameCount(), 0);
    }
    SmartObject<TestApp> m_app;
};

}  // namespace

TEST_F(FrameTest, MadeByNameAndAnsweringFrame) {
    SmartObject<JFrameAutoClose> frame = makeFrame();
    Frame* f = frameOf(frame);
    ASSERT_NE(f, nullptr);
    f->setTitle(String("mirovex"));
    f->setBounds(50, 20, 880, 680);
    SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 9);
    f->setFont(font);
    EXPECT_FALSE(f->isVisible());
    f->show();
    drainEvents();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(frame->isShowing());
    EXPECT_STREQ(f->getTitle().c_str(), "mirovex");
    {
        RectangleOb expected(50, 20, 880, 680);
        EXPECT_TRUE(f->getBounds().equals(&expected));
    }
    EXPECT_STREQ(f->getFont()->getName().c_str(), "MS Sans Serif");
    // A frame shown alone is the main frame without a call to setMainFrame.
    EXPECT_EQ(JAppContext::get()->getMainFrame(), frame.get());
    EXPECT_FALSE(globalRuntime()->createObject(String("NoSuchFrame")));
}

TEST_F(FrameTest, DockingPlacesBarsAndRemembersWhereTheUserMovedThem) {
    SmartObject<JFrameAutoClose> frame = makeFrame();
    Frame* f = frameOf(frame);
    JDockingLayout* docking = new JDockingLayout;
    f->setLayout(docking);
    // The test gives up the reference that came with new; from here the frame keeps the layout
    // alive.
    docking->Release();
    SmartObject<JToolBar> bar = makeObject<JToolBar>();
    bar->addItem(1, 0, String("One"));
    bar->setHorizontal(false);
    f->add(bar, JBorderLayout::WEST);
    SmartObject<JStatusBar> status = makeObject<JStatusBar>();
    status->setText(String("Ready"));
    f->add(status, JBorderLayout::SOUTH);
    SmartObject<JComponent> content = makeObject<JComponent>();
    // Color keeps red in its low byte, while a grabbed pixel holds alpha, red, green and blue from
    // the top byte down, so 0x80 is expected as 0xFF800000 below.
    content->setBackground(Color(0x80));
    f->add(content, JBorderLayout::CENTER);
    f->setBounds(0, 0, 400, 300);
    f->show();
    drainEvents();

    DockingManager* manager = queryInterfaceOf<DockingManager>(f->getLayout(), IID_DockingManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->getPosition(bar).c_str(), "West");
    EXPECT_FALSE(bar->isHorizontal());
    // The content fills the middle in its own colour; the tool bar holds
    // the left edge.
    Pixels pixels = grabPixels(frame.get());
    // An assertion, because the fixed coordinates below only make sense in an image of this width.
    ASSERT_EQ(pixels.width, 400);
    EXPECT_EQ(pixels.at(200, 150), 0xFF800000u);
    EXPECT_NE(pixels.at(3, 150), 0xFF800000u);

    ASSERT_TRUE(dragToolBar(bar, JBorderLayout::NORTH));
    drainEvents();
    EXPECT_STREQ(manager->getPosition(bar).c_str(), "North");
    // Nothing but the drag has turned the bar: docking at the top edge made it horizontal again.
    EXPECT_TRUE(bar->isHorizontal());
    EXPECT_FALSE(manager->getPosition(status).isEmpty());

    // After the window is gone, the layout still knows.
    f->setBounds(10, 12, 500, 400);
    f->close();
    drainEvents();
    EXPECT_TRUE(frame->isClosed());
    // The manager is still usable because the frame object, held by the test, outlives its window
    // and keeps its layout.
    EXPECT_STREQ(manager->getPosition(bar).c_str(), "North");
    EXPECT_TRUE(bar->isHorizontal());
    {
        RectangleOb expected(10, 12, 500, 400);
        EXPECT_TRUE(f->getBounds().equals(&expected));
    }
    EXPECT_EQ(frame->getComponentCount(), 0);  // closing released the content
}

TEST_F(FrameTest, ClosingTheMainFrameQuitsOthersOnlyLeave) {
    SmartObject<JFrameAutoClose> main = makeFrame();
    SmartObject<JFrameAutoClose> other = makeFrame();
    // Neither frame is named as the main one; the frame shown first takes that part, as the quit
    // below shows.
    frameOf(main)->show();
    frameOf(other)->show();
    JAppContext* context = JAppContext::get();
    ASSERT_EQ(context->getFrameCount(), 2);
    EXPECT_EQ(context->getFrame(0), main.get());
    EXPECT_EQ(context->getFrame(1), other.get());

    frameOf(other)->close();
    // No events are drained between close and this check, so close itself must take the frame off
    // the list.
    EXPECT_EQ(context->getFrameCount(), 1);
    EXPECT_FALSE(m_app->isQuitting());
    frameOf(main)->close();
    EXPECT_EQ(context->getFrameCount(), 0);
    EXPECT_TRUE(m_app->isQuitting());
}

TEST_F(FrameTest, AcceleratorsSendTheirCommandToTheApplication) {
    SmartObject<JFrameAutoClose> frame = makeFrame();
    Frame* f = frameOf(frame);
    f->addAccelerator(String("57634"), 'C', true, false);
    f->addAccelerator(String("1050"), KeyEvent::VK_F5, false, false);
    // F5 is registered twice, so only the Ctrl flag tells command 1005 from 1050.
    f->addAccelerator(String("1005"), KeyEvent::VK_F5, true, false);
    SmartObject<JComponent> content = makeObject<JComponent>();
    f->add(content, JBorderLayout::CENTER);
    f->show();
    drainEvents();
    ASSERT_TRUE(pressKey(content, 'C', InputEvent::CTRL_MASK));
    ASSERT_TRUE(pressKey(content, KeyEvent::VK_F5, 0));
    ASSERT_TRUE(pressKey(content, KeyEvent::VK_F5, InputEvent::CTRL_MASK));
    // True here does not mean that a command ran: the plain C also returns true, yet the list
    // below holds just three commands.
    ASSERT_TRUE(pressKey(content, 'C', 0));  // no accelerator
    EXPECT_EQ(m_app->commands, (std::vector<std::string>{"57634", "1050", "1005"}));
    ASSERT_EQ(Recorder::get().accelerators.size(), 3u);
    EXPECT_EQ(Recorder::get().accelerators[2].command, "1005");
    EXPECT_EQ(Recorder::get().accelerators[2].key, 116);
    EXPECT_TRUE(Recorder::get().accelerators[2].control);
}

namespace {

typedef MenuLine L;
// A flat list with nesting: Popup opens a level and End closes the innermost one. The first two
// End lines close Sub and then File, which leaves two top menus, File and View.
const MenuLine kLines[] = {
    {L::Popup, "&File", 0}, {L::Item, "&Open", 10}, {L::Popup, "Sub", 0}, {L::Item, "Deep", 12},
    {L::End, nullptr, 0}, {L::End, nullptr, 0}, {L::Popup, "&View", 0}, {L::Item, "&Toolbar", 11}, {L::End, nullptr, 0},
};
const MenuDefinition kMenus[] = {{4242, kLines, sizeof kLines / sizeof kLines[0]}};

class MenuModule {
public:
    MenuModule() : m_module(String("FrameTestMenus")) {
        m_table.addMenus(kMenus, 1);
        m_module.setResources(&m_table);
        m_module.init(nullptr);
    }
    ~MenuModule() { m_module.exit(); }

private:
    // Declared before the module, which is given a pointer to it, so that the table is destroyed
    // after the module.
    ResourceBuilder m_table;
    CodeModule m_module;
};

}  // namespace

TEST_F(FrameTest, MenuItemsSendTheirCommandAndFollowStates) {
    // Must come before the load, which finds menu 4242 in this module's table.
    MenuModule module;
    SmartObject<Object> object = globalRuntime()->createObject(String("JMenuBarEx"));
    MenuBar* bar = queryInterfaceOf<MenuBar>(object, IID_MenuBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->load(String("4242")));
    EXPECT_FALSE(bar->load(String("4243")));
    EXPECT_FALSE(bar->load(String("12x")));
    // Still two menus: the failed loads of an unknown number and of a text that is no number left
    // the loaded ones in place.
    ASSERT_EQ(bar->getMenuCount(), 2);
    EXPECT_STREQ(bar->getMenu(1)->getText().c_str(), "&View");

    SmartObject<JFrameAutoClose> frame = makeFrame();
    Frame* f = frameOf(frame);
    f->setMenuBar(bar);
    f->show();
    drainEvents();
    // Item 12 sits in the nested Sub menu, so the search goes below the top level.
    EXPECT_TRUE(chooseMenuItem(f, 12));
    EXPECT_TRUE(chooseMenuItem(f, 11));
    EXPECT_FALSE(chooseMenuItem(f, 99));
    m_app->states = {{"10", STATE_DISABLED}, {"11", STATE_CHECKED}, {"12", STATE_ENABLED}};
    // The new states reach the items only through this update, which asks the application once the
    // table is filled.
    for (int i = 0; i < bar->getMenuCount(); ++i) MenuHelper::updateState(bar->getMenu(i), m_app.get());
    EXPECT_FALSE(chooseMenuItem(f, 10));  // disabled
    EXPECT_TRUE(bar->getMenu(1)->getItem(0)->getState());
    EXPECT_EQ(m_app->commands, (std::vector<std::string>{"12", "11"}));
    bar->detach();
}

TEST_F(FrameTest, ToolBarButtonsFollowStatesAndClick) {
    SmartObject<JFrameAutoClose> frame = makeFrame();
    Frame* f = frameOf(frame);
    SmartObject<JToolBar> bar = makeObject<JToolBar>();
    bar->addItem(1, 0, String("One"));
    bar->addItem(JToolBar::NO_COMMAND, JToolBar::SEPARATOR_IMAGE);
    bar->addItem(2, 1);
    bar->addItem(JToolBar::NO_COMMAND, 2);
    bar->setItemEnabled(2, false);
    bar->setActionListener(m_app.get());
    f->add(bar, JBorderLayout::NORTH);
    f->show();
    drainEvents();
    EXPECT_TRUE(clickToolButton(bar, 1));
    EXPECT_FALSE(clickToolButton(bar, 2));
    EXPECT_FALSE(clickToolButton(bar, JToolBar::NO_COMMAND));

    m_app->states = {{"1", STATE_CHECKED}, {"2", STATE_ENABLED}};
    bar->updateState();
    EXPECT_TRUE(bar->isItemChecked(1));
    // The listener's answer replaces the setItemEnabled(2, false) made above.
    EXPECT_TRUE(bar->isItemEnabled(2));
    EXPECT_TRUE(clickToolButton(bar, 2));
    m_app->states = {};
    bar->updateState();
    EXPECT_FALSE(bar->isItemEnabled(1));  // not handled shows disabled
    EXPECT_EQ(m_app->commands, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(bar->getItemCount(), 4);
    // Here 1 is a position, the separator's, while isItemChecked(1) and clickToolButton(bar, 1)
    // take it as the command of button One.
    EXPECT_EQ(bar->getItemImage(1), JToolBar::SEPARATOR_IMAGE);
}

TEST_F(FrameTest, BorderLayoutPlacesFiveRegionsWithGaps) {
    SmartObject<JFrameAutoClose> frame = makeFrame();
    Frame* f = frameOf(frame);
    // The first gap is between columns and the second between rows. With no west or east part the
    // 4 has no effect, and the centre keeps the full 300.
    BorderLayout* layout = new BorderLayout(4, 2);
    f->setLayout(layout);
    layout->Release();
    SmartObject<JToolBar> north = makeObject<JToolBar>();
    north->addItem(1, 0, String("North"));
    SmartObject<JStatusBar> south = makeObject<JStatusBar>();
    south->setText(String("South"));
    SmartObject<JComponent> center = makeObject<JComponent>();
    f->add(north, "north");  // positions are read without case
    f->add(south, JBorderLayout::SOUTH);
    f->add(center, nullptr);
    f->setBounds(0, 0, 300, 200);
    f->show();
    drainEvents();
    RectangleOb n = north->getBounds(), s = south->getBounds(), c = center->getBounds();
    EXPECT_EQ(n.getY(), 0);
    EXPECT_EQ(n.getWidth(), 300);
    EXPECT_EQ(c.getY(), n.getHeight() + 2);
    EXPECT_EQ(c.getWidth(), 300);
    // The bars keep their own heights and the centre takes the rest. With a north of 30 and a
    // south of 20, the centre would run from 32 to 178 and the south from 180 to 200.
    EXPECT_EQ(s.getY(), c.getY() + c.getHeight() + 2);
    EXPECT_EQ(s.getY() + s.getHeight(), 200);
    EXPECT_STREQ(frame->getConstraint(north).c_str(), "North");
    EXPECT_STREQ(frame->getConstraint(center).c_str(), "Center");
}

}  // namespace FrameTestLocal
