// The text views' settings as a workbench object: the "Editor" node with
// four properties, its popup, and the modal dialog that alone changes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/ActionMenus.h"
#include "actions/BuiltInViewers.h"
#include "actions/ObjectActions.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace BuiltInViewersTestLocal {

using larkwin::testing::Script;

namespace {

// Each test gets a fresh registry of actions and a fresh settings object, so a value one test
// changes is not seen by the next. The tests reach the settings through the registry, as a
// workbench does, and read them back directly with values() to see what was really stored.
class BuiltInViewersTest : public testing::Test {
protected:
    void SetUp() override {
        // The registry has to exist before the settings' actions are registered in it; every later
        // question about the node goes through that registration.
        m_actions = makeObject<ObjectActions>();
        registerTextViewerOptionsActions(m_actions);
        m_options = makeObject<TextViewerOptions>();
        // Four values that differ from each other as values() lists them, 6, 2, 0 and 1, so two
        // settings swapped on the way to a row or a dialog field show up as a failure.
        m_options->setTabSize(6);
        m_options->setLeftMargin(2);
        m_options->setShowLineNumbers(false);
        m_options->setAutoIndent(true);
    }

    // One "name = value" line per property, in the order the actions give them. A null collection
    // ends the loop at once and yields an empty list, so a missing answer fails the comparison
    // instead of crashing.
    std::vector<std::string> properties() {
        ObjectActionContext ctx(m_options, m_actions);
        SmartObject<VectorObject> rows = m_actions->getProperties(&ctx);
        std::vector<std::string> lines;
        for (int i = 0; rows && i < rows->size(); ++i) lines.push_back(static_cast<Object*>(rows->get(i))->toString().c_str());
        return lines;
    }
    // The two flags become 0 or 1 here, so one vector comparison covers all four settings.
    std::vector<int> values() const {
        return {m_options->getTabSize(), m_options->getLeftMargin(), m_options->getShowLineNumbers(),
                m_options->getAutoIndent()};
    }

    SmartObject<ObjectActions> m_actions;
    SmartObject<TextViewerOptions> m_options;
};

}  // namespace

TEST_F(BuiltInViewersTest, TheSettingsShowAsAnEditorNodeWithFourProperties) {
    ObjectActionContext ctx(m_options, m_actions);
    EXPECT_EQ(std::string(m_actions->getDisplayName(&ctx).c_str()), "Editor");
    EXPECT_TRUE(m_actions->hasProperties(&ctx));
    EXPECT_FALSE(m_actions->hasChildren(&ctx));
    EXPECT_EQ(m_actions->getImageIndex(&ctx), 3);
    EXPECT_EQ(properties(), (std::vector<std::string>{"Tab Size = 6", "Left Margin = 2", "Show Line Numbers = 0",
                                                      "Auto Indent = 1"}));
    SmartObject<VectorObject> names = m_actions->getColumnNames(&ctx);
    // The first result is still held while the second is fetched, so equal addresses can only mean
    // the same object, not a new one placed where a freed one was.
    SmartObject<VectorObject> again = m_actions->getColumnNames(&ctx);
    ASSERT_TRUE(names);
    EXPECT_EQ(names.get(), again.get()) << "built once and shared";
    std::vector<std::string> texts;
    for (int i = 0; i < names->size(); ++i) texts.push_back(static_cast<Object*>(names->get(i))->toString().c_str());
    EXPECT_EQ(texts, (std::vector<std::string>{"Tab Size", "Left Margin", "Show Line Numbers", "Auto Indent"}));

    // Only "Properties..." is handled.
    for (const char* command : {"1101", "1102", "1103", "57634", "1", "x"})
        EXPECT_EQ(m_actions->getCommandState(&ctx, String(command)), 0) << command;
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1100")), 1);

    // The popup: the standard items with "Properties...", which is enabled.
    SmartObject<Menu> popup = m_actions->getPopupMenu(&ctx);
    ASSERT_TRUE(popup);
    std::vector<std::string> items;
    for (int i = 0; i < popup->getItemCount(); ++i) items.push_back(popup->getItem(i)->getText().c_str());
    EXPECT_EQ(items, (std::vector<std::string>{"Copy\t(Ctrl+C)", "View As Text", "View Detached", "Properties..."}));
    EXPECT_TRUE(popup->getItem(3)->isEnabled());
    EXPECT_FALSE(popup->getItem(2)->isEnabled());
}

// "Properties..." opens the dialog with the current values; OK writes the
// edited ones, Cancel nothing; the options page is a dialog not shown.
TEST_F(BuiltInViewersTest, OnlyTheDialogsOkChangesTheSettings) {
    std::vector<std::string> shown;
    // The answer must be queued before performCommand, because the dialog is modal and the script
    // runs inside that call. It fills `shown` by reference, which is read only after the command
    // returns.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        for (int item : {DlgEditorTabs::ITEM_TAB_SIZE, DlgEditorTabs::ITEM_LEFT_MARGIN})
            shown.push_back(dialog.getText(item).c_str());
        shown.push_back(dialog.getBoolean(DlgEditorTabs::ITEM_LINE_NUMBERS) ? "on" : "off");
        shown.push_back(dialog.getBoolean(DlgEditorTabs::ITEM_AUTO_INDENT) ? "on" : "off");
        // The fields are edited before the cancel: 6, 2, 0, 1 still stored afterwards then shows
        // that the edits were dropped.
        dialog.setText(DlgEditorTabs::ITEM_TAB_SIZE, String("8"));
        dialog.setBoolean(DlgEditorTabs::ITEM_LINE_NUMBERS, true);
        dialog.cancel();
    });
    ObjectActionContext ctx(m_options, m_actions);
    // Only the consumed bit is compared; the result may carry other bits.
    EXPECT_EQ(m_actions->performCommand(&ctx, kCommandProperties) & ObjectActionContext::kConsumed,
              ObjectActionContext::kConsumed);
    EXPECT_EQ(shown, (std::vector<std::string>{"6", "2", "off", "on"}));
    EXPECT_EQ(values(), (std::vector<int>{6, 2, 0, 1}));

    // Every field gets a value other than the stored one, so 8, 12, 1, 0 afterwards proves that
    // each of the four was written.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(std::string(dialog.getTitle().c_str()), "Editor");
        dialog.setText(DlgEditorTabs::ITEM_TAB_SIZE, String("8"));
        dialog.setText(DlgEditorTabs::ITEM_LEFT_MARGIN, String("12"));
        dialog.setBoolean(DlgEditorTabs::ITEM_LINE_NUMBERS, true);
        dialog.setBoolean(DlgEditorTabs::ITEM_AUTO_INDENT, false);
        EXPECT_TRUE(dialog.ok());
    });
    ObjectActionContext again(m_options, m_actions);
    m_actions->performCommand(&again, kCommandProperties);
    EXPECT_EQ(values(), (std::vector<int>{8, 12, 1, 0}));
    EXPECT_EQ(properties()[0], "Tab Size = 8");

    // The page is bound to the object and copies its values when made.
    SmartObject<Object> page = m_actions->getOptionsPage(m_options);
    auto* dialog = dynamic_cast<DlgTextViewerOptions*>(page.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getOptions(), m_options.get());
    EXPECT_EQ(dialog->m_nTabSize, 8);
    // The member now says 3 while the settings hold 8. updateData(false) must leave that 8 alone,
    // and updateData(true) carries the 3 over.
    dialog->m_nTabSize = 3;
    dialog->updateData(false);
    EXPECT_EQ(m_options->getTabSize(), 8) << "only a save writes the settings";
    dialog->updateData(true);
    EXPECT_EQ(m_options->getTabSize(), 3);
    // Both queued answers were used up, so each command really opened its dialog.
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

// The entries of the registry: the text editor lists the shared settings,
// the binary viewer none.
TEST_F(BuiltInViewersTest, TheEditorEntryHandsOverTheSharedSettings) {
    TextEditorDocViewer editor;
    EXPECT_EQ(std::string(editor.getName().c_str()), "TextFileEditor");
    // Compares identity, not values: the entry must hand out the global settings object itself,
    // which is not the fixture's m_options.
    EXPECT_EQ(editor.getOptions().get(), static_cast<Object*>(TextFileViewer::getGlobalOptions()));
    SmartObject<Object> component;
    editor.createViewer(component, nullptr);
    // The cast also gives null when createViewer left the component unset, so this covers both a
    // missing and a wrong viewer.
    EXPECT_TRUE(dynamic_cast<TextFileEditor*>(component.get()));
}

}  // namespace BuiltInViewersTestLocal
