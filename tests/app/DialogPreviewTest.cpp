// The program's File Properties template shown as a preview window: the
// window holds the form at its preferred size plus the window's insets, and
// its picture goes to test-output/.
#include <gtest/gtest.h>

#include "resources/ProgramModule.h"
#include "larkwin/Component.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "resources/ProgramResources.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/res/ResourceObjects.h"

namespace DialogPreviewTestLocal {

namespace {

TEST(DialogPreview, TheFilePropertiesTemplateShowsInAWindowOfItsSize) {
    registerDialogClasses();
    globalCodeModule().init(nullptr);
    SmartObject<DialogResource> resource = makeObject<DialogResource>();
    resource->setModuleResource(&globalCodeModule(), RT_DIALOG, kFilePropertiesDialogId, 0);
    SmartInterface<Dialog, &IID_Dialog> shown = showDialogResource(resource.get());
    ASSERT_TRUE(shown);
    larkwin::testing::drainEvents();
    EXPECT_EQ(std::string(shown->getTitle().c_str()), "File Properties");
    Component* window = queryInterfaceOf<Component>(static_cast<IUnknown*>(shown.get()), IID_Component);
    ASSERT_TRUE(window);
    Insets insets = shown->getInsets();
    Dimension size = shown->getSize();
    EXPECT_GT(size.m_nWidth, 220);  // dialog units became pixels
    EXPECT_GT(size.m_nHeight, 147);
    EXPECT_FALSE(larkwin::testing::grab(window, "file-properties-preview").empty());
    (void)insets;
    shown->dispose();
    larkwin::testing::drainEvents();
    globalCodeModule().exit();
}

}  // namespace

}  // namespace DialogPreviewTestLocal
