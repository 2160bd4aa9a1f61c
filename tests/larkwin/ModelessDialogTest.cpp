// A modeless dialog stays on screen after its maker lets go of it (as the
// live preview of a dialog resource does), and goes away, freed, once the
// user closes it, also with its form's OK or Cancel. Sized but not placed,
// it opens centred on the main window.
#include <gtest/gtest.h>

#include "TestApp.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/Frame.h"
#include "larkwin/Layouts.h"
#include "larkwin/TestSeams.h"

namespace ModelessDialogTestLocal {

using namespace larkwin::testing;

namespace {

TEST(ModelessDialog, StaysOpenWithoutItsMakerAndGoesWhenClosed) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    const int before = JDialog::s_class.getObjectCount();
    JFormContainer* content = nullptr;  // the dialog's, alive while the dialog is
    {
        SmartObject<Object> made = globalRuntime()->createObject(String("JDialog"));
        SmartInterface<Dialog, &IID_Dialog> dialog(static_cast<IUnknown*>(made.get()));
        ASSERT_TRUE(dialog);
        dialog->setModal(false);
        dialog->setLayout(makeObject<BorderLayout>(0, 0).get());
        SmartObject<JFormContainer> form = makeObject<JFormContainer>();
        form->addLabel(String("Preview"), 0);
        dialog->add(form.get(), "Center");
        content = form.get();
        dialog->setTitle(String("Modeless preview"));
        dialog->setSize(200, 100);
        dialog->show();
    }
    drainEvents();
    ASSERT_EQ(JDialog::s_class.getObjectCount(), before + 1);
    EXPECT_FALSE(grabWindowOf(content, "modeless-dialog").empty());
    ASSERT_TRUE(closeWindowOf(content));
    drainEvents();
    EXPECT_EQ(JDialog::s_class.getObjectCount(), before);
}

// A form with OK and Cancel in a dialog, made and let go of as the live
// preview of a dialog resource does; the form stays alive with the dialog.
JFormContainer* showFormDialog(int width, int height) {
    SmartObject<Object> made = globalRuntime()->createObject(String("JDialog"));
    SmartInterface<Dialog, &IID_Dialog> dialog(static_cast<IUnknown*>(made.get()));
    dialog->setModal(false);
    dialog->setLayout(makeObject<BorderLayout>(0, 0).get());
    SmartObject<JFormContainer> form = makeObject<JFormContainer>();
    form->addOkCancelButtons();
    form->addLabel(String("Preview"), 0);
    dialog->add(form.get(), "Center");
    dialog->addNotify();
    dialog->setSize(width, height);
    dialog->show();
    drainEvents();
    return form.get();
}

int itemWithId(JFormContainer* form, int id) {
    for (int item = 0; item < form->getItemCount(); ++item)
        if (form->getItemId(item) == id) return item;
    return -1;
}

TEST(ModelessDialog, OkAndCancelOfItsFormCloseIt) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    const int before = JDialog::s_class.getObjectCount();
    for (int id : {IDOK, IDCANCEL}) {
        JFormContainer* form = showFormDialog(200, 100);
        ASSERT_EQ(JDialog::s_class.getObjectCount(), before + 1) << id;
        int item = itemWithId(form, id);
        ASSERT_GE(item, 0) << id;
        form->activateItem(item);
        drainEvents();
        EXPECT_EQ(JDialog::s_class.getObjectCount(), before) << "button " << id << " left the dialog open";
    }
}

TEST(ModelessDialog, OpensCentredOnTheMainWindow) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    SmartObject<Object> made = globalRuntime()->createObject(String("JFrameAutoClose"));
    auto* main = static_cast<JFrameAutoClose*>(made.get());
    Frame* frame = queryInterfaceOf<Frame>(made.get(), IID_Frame);
    frame->setBounds(300, 200, 600, 400);
    frame->show();
    JAppContext::get()->setMainFrame(main);
    drainEvents();
    RectangleOb outer = frame->getBounds();
    JFormContainer* form = showFormDialog(200, 100);
    auto* dialog = static_cast<JDialog*>(form->getParent());
    RectangleOb inner = dialog->getBounds();
    EXPECT_NEAR(inner.m_x + inner.m_nWidth / 2, outer.m_x + outer.m_nWidth / 2, 40);
    EXPECT_NEAR(inner.m_y + inner.m_nHeight / 2, outer.m_y + outer.m_nHeight / 2, 40);
    form->activateItem(itemWithId(form, IDCANCEL));
    drainEvents();
    frame->close();
    drainEvents();
}

}  // namespace

}  // namespace ModelessDialogTestLocal
