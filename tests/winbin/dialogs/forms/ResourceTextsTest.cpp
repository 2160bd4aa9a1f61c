// What the resource views show of a script that windres compiles here from
// UTF-8 (code page 65001): strings, menu texts and dialog texts keep their
// characters (a pair of surrogates is one), and the live menu shows its
// items grayed, disabled and checked as the script says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "larkwin/Forms.h"
#include "larkwin/Menu.h"
#include "props/ObjectProperties.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/dialogs/forms/MenuSource.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceTables.h"

namespace ResourceTextsTestLocal {

namespace {

// Nothing checks that this program exists; without it the run in SetUp fails and its ASSERT ends
// the test.
const std::string kWindres = "/usr/bin/i686-w64-mingw32-windres";

// The three strings share one string table block, and the tests expect them in this order. String
// 2 holds a character beyond 16 bits, which UTF-16 stores as the pair D834 DD1E and UTF-8 as four
// bytes.
const char* const kScript = R"(STRINGTABLE
BEGIN
  1 "Grüße aus Köln"
  2 "clef 𝄞 end"
  3 "plain"
END
100 MENU
BEGIN
  POPUP "&Datei"
  BEGIN
    MENUITEM "Ö&ffnen", 101
    MENUITEM "Grayed", 102, GRAYED
    MENUITEM "Checked", 103, CHECKED
    MENUITEM "Inactive", 104, INACTIVE
    MENUITEM SEPARATOR
    MENUITEM "Both", 105, CHECKED, GRAYED
  END
  POPUP "Off", GRAYED
  BEGIN
    MENUITEM "Inner", 106
  END
END
200 DIALOG 10, 20, 200, 100
STYLE 0x80C800C8
CAPTION "Größe"
FONT 8, "MS Shell Dlg"
BEGIN
  DEFPUSHBUTTON "OK", 1, 140, 10, 50, 14
  PUSHBUTTON "Abbruch", 2, 140, 30, 50, 14
  LTEXT "Straße:", -1, 10, 10, 40, 8
END
)";

// Reads up to the first zero character, which is enough for these texts.
std::string str(const String& text) { return text.c_str(); }

class ResourceTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerResourceTestClasses();
        TempDir::write(m_dir / "texts.rc", kScript);
        // The option -c 65001 makes windres read the script as UTF-8. Under another code page the
        // two bytes of an accented letter would be taken as something other than that letter.
        ProgramResult made = runProgram({kWindres, "--preprocessor=cat", "-c", "65001", "-i", m_dir / "texts.rc", "-o",
                                         m_dir / "texts.res", "-O", "res"},
                                        ProgramErrors::merged);
        ASSERT_TRUE(made.ok()) << made.output;
        m_bytes = byteArrayOf(TempDir::read(m_dir / "texts.res"));
        ParseRES parser;
        parser.setByteArray(m_bytes.get());
        m_root = parser.parseResFile(String("texts.res"));
        ASSERT_TRUE(m_root);
        collect(m_root.get(), 0);
        // Every test uses at least one of these pointers without checking it, so all three must be
        // found here.
        ASSERT_TRUE(m_table && m_menu && m_dialog);
    }

    // Keeps the first table, menu and dialog met on the way down through ObjectVector nodes, to a
    // depth of 6.
    void collect(Object* node, int depth) {
        if (!node || depth > 6) return;
        if (!m_table && StringTableResource::s_class.isKindOf(node)) m_table = static_cast<StringTableResource*>(node);
        if (!m_menu && MenuResource::s_class.isKindOf(node)) m_menu = static_cast<MenuResource*>(node);
        if (!m_dialog && DialogResource::s_class.isKindOf(node)) m_dialog = static_cast<DialogResource*>(node);
        if (ObjectVector::s_class.isKindOf(node)) {
            auto* list = static_cast<ObjectVector*>(node);
            for (int i = 0; i < list->size(); ++i) collect(list->getObject(i), depth + 1);
        }
    }

    TempDir m_dir;
    SmartInterface<IByteArray, &IID_IByteArray> m_bytes;
    SmartObject<ObjectByteArray> m_root;
    // These three point into the tree that m_root holds and are valid only as long as it is.
    StringTableResource* m_table = nullptr;
    MenuResource* m_menu = nullptr;
    DialogResource* m_dialog = nullptr;
};

TEST_F(ResourceTextsTest, StringsKeepTheirCharacters) {
    std::vector<std::string> values;
    SmartObject<VectorObject> strings = m_table->getChildren();
    // If there are no children the loop does not run, and the comparison below fails on an empty
    // list.
    for (int i = 0; strings && i < strings->size(); ++i) {
        auto* property = dynamic_cast<ResourceProperty*>(static_cast<Object*>(strings->get(i)));
        ASSERT_TRUE(property);
        values.push_back(str(property->m_strValue));
    }
    // Only the strings the script defines may appear; the unused places of the block must not show
    // up as empty entries.
    EXPECT_EQ(values, (std::vector<std::string>{"Grüße aus Köln", "clef 𝄞 end", "plain"}));
}

TEST_F(ResourceTextsTest, MenuAndDialogTextsKeepTheirCharacters) {
    SmartObject<PopupMenu> popup = createMenuPopup(m_menu);
    ASSERT_TRUE(popup);
    Menu* file = popup->getItem(0)->asMenu();
    ASSERT_TRUE(file);
    EXPECT_EQ(str(file->getItem(0)->getText()), "Ö&ffnen");
    SmartObject<JFormContainer> form = createDialogForm(m_dialog);
    ASSERT_TRUE(form);
    EXPECT_EQ(str(form->getTitle()), "Größe");
    std::vector<std::string> texts;
    // The label is searched for among all texts, so this check does not depend on its position.
    for (int item = 0; item < form->getItemCount(); ++item) texts.push_back(str(form->getText(item)));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Straße:"), texts.end()) << testing::PrintToString(texts);
}

TEST_F(ResourceTextsTest, TheLiveMenuShowsGrayedAndChecked) {
    SmartObject<PopupMenu> popup = createMenuPopup(m_menu);
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->getItemCount(), 2);
    Menu* file = popup->getItem(0)->asMenu();
    ASSERT_TRUE(file);
    struct Expected {
        const char* text;
        bool enabled, checked;
    };
    const Expected expected[] = {
        {"Ö&ffnen", true, false}, {"Grayed", false, false}, {"Checked", true, true},
        {"Inactive", false, false}, {"", true, false},      {"Both", false, true},
    };
    ASSERT_EQ(file->getItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        MenuItem* item = file->getItem(i);
        if (item->isSeparator()) continue;
        EXPECT_EQ(str(item->getText()), expected[i].text);
        EXPECT_EQ(item->isEnabled(), expected[i].enabled) << expected[i].text;
        EXPECT_EQ(item->getState(), expected[i].checked) << expected[i].text;
    }
    Menu* off = popup->getItem(1)->asMenu();
    ASSERT_TRUE(off);
    // GRAYED on the pop-up itself must reach the menu object, not just plain items.
    EXPECT_FALSE(off->isEnabled());
}

}  // namespace

}  // namespace ResourceTextsTestLocal
