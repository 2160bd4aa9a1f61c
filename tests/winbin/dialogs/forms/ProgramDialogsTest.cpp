// The program's dialogs: templates of a module's compiled-in resources,
// found through the module registry, become forms and dialog layouts.
#include <gtest/gtest.h>

#include "core/Module.h"
#include "core/resources/ResourceBuilder.h"
#include "larkwin/Forms.h"
#include "winbin/dialogs/DialogBuilder.h"
#include "winbin/dialogs/forms/LiveDialogs.h"

namespace ProgramDialogsTestLocal {

namespace {

std::string str(const String& s) { return std::string(s.data(), size_t(s.length())); }

TEST(ProgramDialogs, DialogsComeFromTheRegisteredModules) {
    static const DialogItemLine kItems[] = {{0x80, "Go", 1, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 1, 5, 5, 40, 14},
                                            {0x81, "", 3, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 25, 80, 12}};
    static const DialogDefinition kDialogs[] = {{4242, 0x80C80000, 0, 0, 100, 50, "From a table", 8, "MS Sans Serif", kItems, 2}};
    ResourceBuilder table;
    table.addDialogs(kDialogs, 1);
    CodeModule module(String("forms-test"));
    module.setResources(&table);
    module.init(nullptr);
    SmartObject<JFormContainer> form = loadDialogForm(4242);
    ASSERT_TRUE(form);
    EXPECT_EQ(str(form->getTitle()), "From a table");
    EXPECT_EQ(form->getItemCount(), 2);
    EXPECT_EQ(form->getItemKind(1), FORM_TEXT_FIELD);
    EXPECT_FALSE(loadDialogForm(4243));

    SmartObject<Win32DialogLayout> layout = makeObject<Win32DialogLayout>(4242);
    EXPECT_EQ(str(layout->getTitle()), "From a table");
    EXPECT_EQ(layout->getContainer()->getOwnerDialog(), layout.get());
    // Without a template the dialog keeps an empty form of its own.
    SmartObject<Win32DialogLayout> missing = makeObject<Win32DialogLayout>(4243);
    ASSERT_TRUE(missing->getContainer());
    EXPECT_EQ(missing->getContainer()->getItemCount(), 0);
    module.exit();
}

}  // namespace

}  // namespace ProgramDialogsTestLocal
