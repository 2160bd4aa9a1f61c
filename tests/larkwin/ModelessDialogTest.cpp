// A modeless dialog stays on screen after its maker lets go of it (as the
// live preview of a dialog resource does), and goes away, freed, once the
// user closes it.
#include <gtest/gtest.h>

#include "TestApp.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/Layouts.h"
#include "larkwin/TestSeams.h"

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

}  // namespace
