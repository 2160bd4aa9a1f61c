// The live preview of a Visual Basic form: the form parsed from its file,
// its controls made as form items at the places, sizes, captions and states
// the property lines give (twips scaled into dialog units), frames holding
// their own controls, other controls as bordered labels, and the dialog
// shown with the form's caption.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "TokenRoundTrip.h"
#include "codemodel/ObjectFileC.h"
#include "actions/ActionMenus.h"
#include "codemodel/actions/VbFormActions.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/TokenizerVB.h"
#include "larkwin/Dialogs.h"
#include "larkwin/TestSeams.h"

namespace {

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerTokenizerVBClasses();
    registerParserVBClasses();
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct ParsedForm {
    SmartObject<TokenizeObject> tokens;
    SmartObject<ObjectFileVB> file;
    FormVB* form() const {
        for (int i = 0; file && i < file->getChildCount(); i++)
            if (auto* found = dynamic_cast<FormVB*>(file->getChild(i))) return found;
        return nullptr;
    }
};

ParsedForm parseForm(const std::string& text) {
    registerOnce();
    ParsedForm p;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerVB"));
    p.tokens = roundtrip::tokenize(tokenizer, crlf(text));
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserVB"));
    parser->m_tokenizeObject = p.tokens;
    parser->m_name = String("frmEntry.frm");
    SmartObject<Object> root = parser->parse();
    p.file = dynamic_cast<ObjectFileVB*>(root.get());
    return p;
}

const char* const kEntryForm =
    "VERSION 5.00\n"
    "Begin VB.Form frmEntry \n"
    "   Caption         =   \"New Entry\"\n"
    "   ClientHeight    =   2880\n"
    "   ClientLeft      =   60\n"
    "   ClientTop       =   345\n"
    "   ClientWidth     =   4620\n"
    "   ScaleHeight     =   2880\n"
    "   ScaleWidth      =   4620\n"
    "   Begin VB.Label lblAmount \n"
    "      Caption         =   \"Amount:\"\n"
    "      Height          =   240\n"
    "      Left            =   220\n"
    "      Top             =   264\n"
    "      Width           =   880\n"
    "   End\n"
    "   Begin VB.TextBox txtAmount \n"
    "      Height          =   288\n"
    "      Left            =   1320\n"
    "      Text            =   \"0.00\"\n"
    "      Top             =   240\n"
    "      Width           =   1980\n"
    "   End\n"
    "   Begin VB.Frame fraKind \n"
    "      Caption         =   \"Kind\"\n"
    "      Height          =   1200\n"
    "      Left            =   220\n"
    "      Top             =   720\n"
    "      Width           =   2200\n"
    "      Begin VB.OptionButton optDebit \n"
    "         Caption         =   \"Debit\"\n"
    "         Height          =   240\n"
    "         Left            =   220\n"
    "         Top             =   360\n"
    "         Width           =   1320\n"
    "      End\n"
    "      Begin VB.OptionButton optCredit \n"
    "         Caption         =   \"Credit\"\n"
    "         Height          =   240\n"
    "         Left            =   220\n"
    "         Top             =   720\n"
    "         Width           =   1320\n"
    "      End\n"
    "   End\n"
    "   Begin VB.PictureBox picLogo \n"
    "      Height          =   1200\n"
    "      Left            =   2640\n"
    "      Top             =   720\n"
    "      Width           =   1760\n"
    "   End\n"
    "   Begin VB.CommandButton cmdOK \n"
    "      Caption         =   \"OK\"\n"
    "      Enabled         =   0   'False\n"
    "      Height          =   360\n"
    "      Left            =   3080\n"
    "      Top             =   2280\n"
    "      Width           =   1320\n"
    "   End\n"
    "End\n"
    "Attribute VB_Name = \"frmEntry\"\n";

TEST(VbFormPreviewTest, ControlsSitWhereTheFormPlacesThem) {
    ParsedForm p = parseForm(kEntryForm);
    ASSERT_TRUE(p.form());
    VbFormBuilder builder;
    SmartObject<JFormContainer> form = builder.build(p.form());
    ASSERT_TRUE(form);
    EXPECT_EQ(std::string(form->getTitle().c_str()), "New Entry");
    ASSERT_EQ(form->getItemCount(), 5);
    EXPECT_EQ(form->getItemKind(0), FORM_LABEL);
    EXPECT_EQ(std::string(form->getText(0).c_str()), "Amount:");
    EXPECT_EQ(form->getItemKind(1), FORM_TEXT_FIELD);
    EXPECT_EQ(form->getItemKind(2), FORM_FRAME);
    EXPECT_EQ(form->getItemKind(3), FORM_LABEL);
    EXPECT_EQ(std::string(form->getText(3).c_str()), "picLogo");
    EXPECT_EQ(form->getItemKind(4), FORM_BUTTON);
    EXPECT_EQ(std::string(form->getText(4).c_str()), "OK");
    EXPECT_FALSE(form->isItemEnabled(4));
    // 4620 twips over a scale of 4620 is the client width of 210 units.
    RectangleOb ok = form->getItemBounds(4);
    EXPECT_EQ(ok.m_x, 3080 * 210 / 4620);
    EXPECT_EQ(ok.m_y, 2280 * 120 / 2880);
    EXPECT_EQ(ok.m_nWidth, 1320 * 210 / 4620);
    EXPECT_EQ(ok.m_nHeight, 360 * 120 / 2880);
    // The option buttons are inside the frame, not on the form.
    JFormContainer* frame = JFormContainer::cast(form->getItemComponent(2));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->getItemCount(), 2);
    EXPECT_EQ(frame->getItemKind(0), FORM_RADIO_BUTTON);
    EXPECT_EQ(std::string(frame->getText(1).c_str()), "Credit");
    EXPECT_EQ(frame->getItemBounds(1).m_y, 720 * 120 / 2880);
}

// An option-button array as VB6 saves it: two blocks of one name, told
// apart by Index. Each is a control of its own, shown with its own caption
// and place; the array's event procedure goes to the first.
TEST(VbFormPreviewTest, EveryElementOfAControlArrayIsShown) {
    ParsedForm p = parseForm(
        "VERSION 5.00\n"
        "Begin VB.Form frmPay \n"
        "   Caption         =   \"Payment\"\n"
        "   ClientHeight    =   2400\n"
        "   ClientWidth     =   4200\n"
        "   ScaleHeight     =   2400\n"
        "   ScaleWidth      =   4200\n"
        "   Begin VB.Frame fraType \n"
        "      Caption         =   \"Type\"\n"
        "      Height          =   1200\n"
        "      Left            =   120\n"
        "      Top             =   120\n"
        "      Width           =   2400\n"
        "      Begin VB.OptionButton optType \n"
        "         Caption         =   \"Cheque\"\n"
        "         Height          =   255\n"
        "         Index           =   1\n"
        "         Left            =   120\n"
        "         Top             =   600\n"
        "         Width           =   1800\n"
        "      End\n"
        "      Begin VB.OptionButton optType \n"
        "         Caption         =   \"Cash\"\n"
        "         Height          =   255\n"
        "         Index           =   0\n"
        "         Left            =   120\n"
        "         Top             =   240\n"
        "         Value           =   -1  'True\n"
        "         Width           =   1800\n"
        "      End\n"
        "   End\n"
        "End\n"
        "Attribute VB_Name = \"frmPay\"\n"
        "Private Sub optType_Click(Index As Integer)\n"
        "End Sub\n");
    ASSERT_TRUE(p.form());
    VbFormBuilder builder;
    SmartObject<JFormContainer> form = builder.build(p.form());
    ASSERT_TRUE(form);
    ASSERT_EQ(form->getItemCount(), 1);
    JFormContainer* frame = JFormContainer::cast(form->getItemComponent(0));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->getItemCount(), 2);
    for (int i = 0; i < 2; i++) EXPECT_EQ(frame->getItemKind(i), FORM_RADIO_BUTTON);
    EXPECT_EQ(std::string(frame->getText(0).c_str()), "Cheque");
    EXPECT_EQ(std::string(frame->getText(1).c_str()), "Cash");
    // 2400 twips high over a scale of 2400 is the client height of 100 units.
    EXPECT_EQ(frame->getItemBounds(0).m_y, 600 * 100 / 2400);
    EXPECT_EQ(frame->getItemBounds(1).m_y, 240 * 100 / 2400);
    // In the model: two controls of one name under the frame, each with the
    // "init" of its own block; the event procedure sits in the first.
    ClassC* fraType = nullptr;
    for (int i = 0; i < p.form()->getChildCount(); i++)
        if (auto* found = dynamic_cast<ControlVB*>(p.form()->getChild(i))) fraType = found;
    ASSERT_TRUE(fraType);
    std::vector<ControlVB*> buttons;
    for (int i = 0; i < fraType->getChildCount(); i++)
        if (auto* found = dynamic_cast<ControlVB*>(fraType->getChild(i))) buttons.push_back(found);
    ASSERT_EQ(buttons.size(), 2u);
    TokenDictionary* words = p.file->getDictionary();
    Token init = words->getToken(String("init"));
    for (ControlVB* button : buttons) {
        EXPECT_EQ(std::string(words->toString(button->m_name).c_str()), "optType");
        int inits = 0;
        for (int i = 0; i < button->getChildCount(); i++)
            if (auto* method = dynamic_cast<MethodC*>(button->getChild(i)); method && method->m_name.equals(init)) inits++;
        EXPECT_EQ(inits, 1);
    }
    EXPECT_EQ(p.file->getObjectPool()->findNamespace(words->getToken(String("optType"))), buttons[0]);
    EXPECT_TRUE(buttons[0]->findMethod(words->getToken(String("Click"))));
}

TEST(VbFormPreviewTest, ScalesAndOddForms) {
    // A scale of half the client size doubles every place; a scale of 0
    // is ignored instead of divided by.
    ParsedForm half = parseForm(
        "Begin VB.Form F\nClientHeight = 2400\nClientWidth = 4400\nScaleHeight = 1200\nScaleWidth = 2200\n"
        "Begin VB.CommandButton B\nLeft = 100\nTop = 100\nEnd\nEnd\n");
    VbFormBuilder builder;
    SmartObject<JFormContainer> form = builder.build(half.form());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->getItemBounds(0).m_x, 100 * 200 / 2200);
    EXPECT_EQ(form->getItemBounds(0).m_y, 100 * 100 / 1200);
    ParsedForm zero = parseForm(
        "Begin VB.Form F\nClientHeight = 2400\nClientWidth = 4400\nScaleHeight = 0\nScaleWidth = 0\n"
        "Begin VB.CommandButton B\nLeft = 4400\nTop = 2400\nEnd\nEnd\n");
    VbFormBuilder again;
    form = again.build(zero.form());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->getItemBounds(0).m_x, 200);
    EXPECT_EQ(form->getItemBounds(0).m_y, 100);
    // Negative scales flip the axes; a negative place is kept.
    ParsedForm flipped = parseForm(
        "Begin VB.Form F\nClientHeight = 2400\nClientWidth = 4400\nScaleHeight = -2400\nScaleWidth = -4400\n"
        "Begin VB.CommandButton B\nLeft = -440\nTop = 240\nEnd\nEnd\n");
    VbFormBuilder third;
    form = third.build(flipped.form());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->getItemBounds(0).m_x, 20);
    EXPECT_EQ(form->getItemBounds(0).m_y, -10);
    // The smallest number over -1 gives itself instead of a trap.
    EXPECT_EQ(VbFormBuilder::scaled(INT32_MIN, 1, -1), INT32_MIN);
    // A class module is in no form: no preview.
    ParsedForm module = parseForm("VERSION 1.0 CLASS\nBEGIN\nMultiUse = -1\nEND\nAttribute VB_Name = \"A\"\n");
    ClassVB* cls = nullptr;
    for (int i = 0; module.file && i < module.file->getChildCount(); i++)
        if (auto* found = dynamic_cast<ClassVB*>(module.file->getChild(i))) cls = found;
    ASSERT_TRUE(cls);
    VbFormBuilder none;
    EXPECT_FALSE(none.build(cls));
}

TEST(VbFormPreviewTest, ThePreviewShowsAsADialog) {
    ParsedForm p = parseForm(kEntryForm);
    ASSERT_TRUE(p.form());
    VbFormActions handler;
    ObjectActionContext ctx(p.form(), nullptr);
    EXPECT_EQ(handler.getCommandState(String("1109"), &ctx), 1);
    EXPECT_EQ(handler.getCommandState(String("1110"), &ctx), 0);
    handler.performCommand(&ctx, kCommandPreviewForm);
    larkwin::testing::drainEvents();
    // Set MIROVEX_VB_PREVIEW_SECONDS to keep the window up for a look under
    // a real display.
    if (const char* hold = std::getenv("MIROVEX_VB_PREVIEW_SECONDS")) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(hold));
        while (std::chrono::steady_clock::now() < until) {
            larkwin::testing::drainEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(ctx.m_flags & 1);
}

}  // namespace
