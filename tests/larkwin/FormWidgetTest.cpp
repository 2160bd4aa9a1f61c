// Forms realised as widgets: what the user does in them reaches the item
// model, and the model's values show in them. Grabs of the layer's dialogs
// go to test-output for a person to look at.
#include <gtest/gtest.h>

#include <string>

#include "TestApp.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Frame.h"
#include "larkwin/ScrollComponent.h"
#include "larkwin/TestSeams.h"

namespace FormWidgetTestLocal {

using namespace larkwin::testing;

namespace {

class FormWidgetTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    void TearDown() override {
        if (m_frame) queryInterfaceOf<Frame>(m_frame.get(), IID_Frame)->close();
        m_frame = nullptr;
        m_app = nullptr;
        drainEvents();
    }

    // Shows the dialog's form in a frame as its window would.
    void show(DialogLayout* dialog) {
        dialog->prepare();
        JFormContainer* form = dialog->getContainer();
        SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), 0, 9);
        form->setFont(font.get());
        m_frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* frame = queryInterfaceOf<Frame>(m_frame.get(), IID_Frame);
        frame->setTitle(dialog->getTitle());
        Dimension size = form->getPreferredSize();
        frame->setBounds(0, 0, size.m_nWidth, size.m_nHeight);
        frame->add(form, "Center");
        frame->show();
        drainEvents();
    }

    SmartObject<TestApp> m_app;
    SmartObject<Object> m_frame;
};

}  // namespace

TEST_F(FormWidgetTest, TypingAndClickingReachTheModel) {
    SmartObject<DlgFind> find = makeObject<DlgFind>(1);
    find->setText(String("old"));
    show(find.get());
    JFormContainer* form = find->getContainer();
    Component* field = form->getItemComponent(DlgFind::ITEM_TEXT);
    field->requestFocus();
    drainEvents();
    ASSERT_TRUE(pressKey(field, 'S', 0));
    EXPECT_EQ(std::string(form->getText(DlgFind::ITEM_TEXT).c_str()), "olds");
    // Space on a focused check box ticks it.
    Component* box = form->getItemComponent(DlgFind::ITEM_OPTION2);
    box->requestFocus();
    drainEvents();
    pressKey(box, ' ', 0);
    EXPECT_TRUE(form->getBoolean(DlgFind::ITEM_OPTION2));
    // The model's values show in the widgets at once.
    form->setText(DlgFind::ITEM_TEXT, String("main"));
    form->setBoolean(DlgFind::ITEM_OPTION1, true);
    drainEvents();
    grab(form, "dialog-find");
    Pixels pixels = grabPixels(form);
    EXPECT_GT(pixels.width, 150);
    // Space on the focused OK button runs the dialog's OK.
    Component* ok = form->getItemComponent(0);
    ok->requestFocus();
    drainEvents();
    pressKey(ok, ' ', 0);
    EXPECT_TRUE(find->isEnded());
    EXPECT_EQ(find->getResult(), IDOK);
    EXPECT_EQ(std::string(find->getText().c_str()), "main");
    EXPECT_TRUE(find->getOption(2));
}

TEST_F(FormWidgetTest, EditorSettingsAndFramedItemsShow) {
    SmartObject<DlgEditorTabs> tabs = makeObject<DlgEditorTabs>();
    show(tabs.get());
    grab(tabs->getContainer(), "dialog-editor-settings");
    EXPECT_EQ(std::string(tabs->getContainer()->getText(DlgEditorTabs::ITEM_TAB_SIZE).c_str()), "4");

    // A form of every kind of item, a frame holding two options.
    SmartObject<DialogLayout> all = makeObject<DialogLayout>();
    JFormContainer* form = all->getContainer();
    form->setTitle(String("Items"));
    form->addOkCancelButtons();
    form->addLabel(String("Label"), 0);
    form->addTextField(12);
    form->addTextArea(3, 20);
    form->addCheckbox(String("Check"));
    form->addChoice();
    form->add(6, String("first"));
    form->add(6, String("second"));
    form->setSel(6, 1);
    form->addListBox(3, false);
    form->add(7, String("one"));
    Component* frame = form->addFrame(String("Frame"), 0);
    JFormContainer* nested = JFormContainer::cast(frame);
    nested->addRadioButton(String("A"));
    nested->addRadioButton(String("B"));
    nested->setItemBounds(0, RectangleOb(6, 10, 40, 10));
    nested->setItemBounds(1, RectangleOb(6, 22, 40, 10));
    form->addStatic(String("Static"));
    form->setEchoChar(3, '*');
    show(all.get());
    grab(form, "dialog-all-items");
    EXPECT_EQ(std::string(form->getText(6).c_str()), "second");
    // Choosing a list entry in the model shows; a user's choice comes back.
    form->setSel(7, 0);
    EXPECT_EQ(form->getSel(7), 0);
}

namespace {

// A name and a path beside their labels, laid out as the folder dialogs do:
// each field one unit right of its label.
class NameAndPathDialog : public DialogLayout {
public:
    NameAndPathDialog() {
        m_pForm->addOkCancelButtons();
        m_pForm->addLabel(String("Name"), 0);
        m_pForm->addTextField(20);
        m_pForm->addLabel(String("Path"), 0);
        m_pForm->addTextField(20);
    }
    void layout() override {
        m_pForm->setDefaultBounds(2, 0, 0, 0);
        m_pForm->alignRight(3, 2, 1);
        m_pForm->alignBelow(4, 2, 8);
        m_pForm->alignBelow(5, 3, 8);
        m_pForm->setDefaultBounds(0, -4, 0, 0);
        m_pForm->alignBelow(1, 0, 4);
    }
};

}  // namespace

// Dialog units follow the font's letters as the system's dialogs measure
// them, so a label sized for its text shows the whole text.
TEST_F(FormWidgetTest, LabelsShowTheirWholeText) {
    SmartObject<NameAndPathDialog> dialog = makeObject<NameAndPathDialog>();
    show(dialog.get());
    JFormContainer* form = dialog->getContainer();
    SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), 0, 9);
    FontMetrics metrics(font.get());
    for (int label : {2, 4}) {
        // The field starts right of the label's box, so a box as wide as
        // its text leaves the text uncovered.
        Pixels shown = grabComponentPixels(form->getItemComponent(label));
        String caption = form->getText(label);
        EXPECT_GE(shown.width, metrics.stringWidth(caption)) << caption.c_str();
    }
    grab(form, "form-name-and-path");
}

}  // namespace FormWidgetTestLocal
