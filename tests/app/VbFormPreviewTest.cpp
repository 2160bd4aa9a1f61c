// The live preview of a Visual Basic form: the form parsed from its file,
// its controls made as form items at the places, sizes, captions and states
// the property lines give (twips scaled into dialog units), frames holding
// their own controls, combo boxes as drop-downs, other controls as
// bordered labels, and the dialog shown with the form's caption.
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

namespace VbFormPreviewTestLocal {

namespace {

// Classes are registered by name, and parseForm creates its tokenizer and parser by name, so this
// must have run before either createObjectAs call. The static flag keeps repeated calls from
// registering again, because the tests share one process and parseForm calls this each time.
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

// Puts a carriage return before each newline, so the literals below can be written with plain \n
// and still reach the tokenizer with CRLF line ends. A text that already had CRLF would come out
// with two carriage returns.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The result of one parse. The file owns the tree that form() points into, so keep the ParsedForm
// alive for as long as the pointer from form() is in use.
struct ParsedForm {
    SmartObject<TokenizeObject> tokens;
    SmartObject<ObjectFileVB> file;
    // Gives the first form among the file's direct children. A null file, or a file with no form
    // such as a class module, gives nullptr, so the tests assert the result before building from
    // it.
    FormVB* form() const {
        // The file is tested inside the loop condition, so a failed parse skips the loop and falls
        // through to the nullptr below.
        for (int i = 0; file && i < file->getChildCount(); i++)
            if (auto* found = dynamic_cast<FormVB*>(file->getChild(i))) return found;
        return nullptr;
    }
};

// Runs a form's text through the tokenizer and then the parser, both created by class name. The
// tokens go to the parser and are also kept in the result beside the file they were parsed into.
ParsedForm parseForm(const std::string& text) {
    registerOnce();
    ParsedForm p;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerVB"));
    p.tokens = roundtrip::tokenize(tokenizer, crlf(text));
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserVB"));
    // The parser reads its input from this member, so it has to be set before parse() is called.
    parser->m_tokenizeObject = p.tokens;
    parser->m_name = String("frmEntry.frm");
    SmartObject<Object> root = parser->parse();
    // The cast leaves file null when the parse gives nothing or some other kind of object. The
    // test then fails at its assertion on form() instead of crashing here.
    p.file = dynamic_cast<ObjectFileVB*>(root.get());
    return p;
}

// The client area of 4620 by 2880 twips becomes 210 by 120 units, which is 22 twips to a unit
// across and 24 down. The places and sizes of the controls are multiples of these, so the expected
// values come out whole: Left 3080 is 140 and Top 2280 is 95. The order of the blocks matters too,
// since the tests address controls by item index.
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

// Builds the form without opening a window and checks the items directly: their kinds, texts,
// enabled state and bounds, first on the form and then inside the frame.
TEST(VbFormPreviewTest, ControlsSitWhereTheFormPlacesThem) {
    ParsedForm p = parseForm(kEntryForm);
    ASSERT_TRUE(p.form());
    VbFormBuilder builder;
    SmartObject<JFormContainer> form = builder.build(p.form());
    ASSERT_TRUE(form);
    EXPECT_EQ(std::string(form->getTitle().c_str()), "New Entry");
    // The form has five direct controls. The two option buttons are nested in the frame's block
    // and must not be counted here.
    ASSERT_EQ(form->getItemCount(), 5);
    EXPECT_EQ(form->getItemKind(0), FORM_LABEL);
    EXPECT_EQ(std::string(form->getText(0).c_str()), "Amount:");
    EXPECT_EQ(form->getItemKind(1), FORM_TEXT_FIELD);
    EXPECT_EQ(form->getItemKind(2), FORM_FRAME);
    EXPECT_EQ(form->getItemKind(3), FORM_LABEL);
    // The picture box has no Caption line, so the label that stands for it shows the control's
    // name.
    EXPECT_EQ(std::string(form->getText(3).c_str()), "picLogo");
    EXPECT_EQ(form->getItemKind(4), FORM_BUTTON);
    EXPECT_EQ(std::string(form->getText(4).c_str()), "OK");
    // The file says Enabled = 0, with 'False only as a trailing comment, so it is the number that
    // has to disable the button.
    EXPECT_FALSE(form->isItemEnabled(4));
    // 4620 twips over a scale of 4620 is the client width of 210 units.
    RectangleOb ok = form->getItemBounds(4);
    // Worked out, the OK button lies at 140, 95 and measures 60 by 15 units. The formulas multiply
    // before dividing; dividing 3080 by 4620 first would give 0 in whole numbers.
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
    // Top = 720 gives 30 units, counted from the frame's own corner. The frame itself also sits at
    // 720, so adding its offset by mistake would give 60 and fail here.
    EXPECT_EQ(frame->getItemBounds(1).m_y, 720 * 120 / 2880);
}

// An option-button array as VB6 saves it: two blocks of one name, told
// apart by Index. Each is a control of its own, shown with its own caption
// and place; the array's event procedure goes to the first.
TEST(VbFormPreviewTest, EveryElementOfAControlArrayIsShown) {
    // The block with Index 1 is written before the one with Index 0, so the test can tell file
    // order from index order.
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
    // The frame is the form's one direct control; both option buttons belong inside it.
    ASSERT_EQ(form->getItemCount(), 1);
    JFormContainer* frame = JFormContainer::cast(form->getItemComponent(0));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->getItemCount(), 2);
    for (int i = 0; i < 2; i++) EXPECT_EQ(frame->getItemKind(i), FORM_RADIO_BUTTON);
    // Items follow the order of the blocks in the file and not Index: Cheque has Index 1 but comes
    // first.
    EXPECT_EQ(std::string(frame->getText(0).c_str()), "Cheque");
    EXPECT_EQ(std::string(frame->getText(1).c_str()), "Cash");
    // 2400 twips high over a scale of 2400 is the client height of 100 units.
    EXPECT_EQ(frame->getItemBounds(0).m_y, 600 * 100 / 2400);
    // The two places differ, 25 units for Cheque and 10 for Cash, so an element that took over the
    // other's property lines would be noticed.
    EXPECT_EQ(frame->getItemBounds(1).m_y, 240 * 100 / 2400);
    // In the model: two controls of one name under the frame, each with the
    // "init" of its own block; the event procedure sits in the first.
    ClassC* fraType = nullptr;
    // A later match would replace an earlier one. The form has a single direct control, so the one
    // found is the frame.
    for (int i = 0; i < p.form()->getChildCount(); i++)
        if (auto* found = dynamic_cast<ControlVB*>(p.form()->getChild(i))) fraType = found;
    ASSERT_TRUE(fraType);
    std::vector<ControlVB*> buttons;
    for (int i = 0; i < fraType->getChildCount(); i++)
        if (auto* found = dynamic_cast<ControlVB*>(fraType->getChild(i))) buttons.push_back(found);
    ASSERT_EQ(buttons.size(), 2u);
    TokenDictionary* words = p.file->getDictionary();
    // Names in the model are tokens of the file's own dictionary, so "init" is looked up there
    // once and compared as a token below.
    Token init = words->getToken(String("init"));
    for (ControlVB* button : buttons) {
        EXPECT_EQ(std::string(words->toString(button->m_name).c_str()), "optType");
        // Counts the "init" methods of this button. If both blocks had been merged into one
        // control, the count would be 2; if the second block's lines had gone to the first, one
        // button would have 2 and the other 0.
        int inits = 0;
        for (int i = 0; i < button->getChildCount(); i++)
            if (auto* method = dynamic_cast<MethodC*>(button->getChild(i)); method && method->m_name.equals(init)) inits++;
        EXPECT_EQ(inits, 1);
    }
    // Both buttons have the same name, so a lookup by name can give just one of them. It has to be
    // the first, which is also where optType_Click is attached as the method Click.
    EXPECT_EQ(p.file->getObjectPool()->findNamespace(words->getToken(String("optType"))), buttons[0]);
    EXPECT_TRUE(buttons[0]->findMethod(words->getToken(String("Click"))));
}

// Covers how the scale properties turn a place into units, then two limits: a quotient that does
// not fit, since INT32_MIN over -1 would be 2147483648, one more than a 32-bit int can hold, and a
// module that is not a form.
TEST(VbFormPreviewTest, ScalesAndOddForms) {
    // A scale of half the client size doubles every place; a scale of 0
    // is ignored instead of divided by.
    ParsedForm half = parseForm(
        "Begin VB.Form F\nClientHeight = 2400\nClientWidth = 4400\nScaleHeight = 1200\nScaleWidth = 2200\n"
        "Begin VB.CommandButton B\nLeft = 100\nTop = 100\nEnd\nEnd\n");
    VbFormBuilder builder;
    SmartObject<JFormContainer> form = builder.build(half.form());
    ASSERT_TRUE(form);
    // The client area is 200 by 100 units. Left = 100 on a scale of 2200 gives 9, the fraction
    // being dropped, where the client width of 4400 as divisor would give 4. Top = 100 on 1200
    // gives 8.
    EXPECT_EQ(form->getItemBounds(0).m_x, 100 * 200 / 2200);
    EXPECT_EQ(form->getItemBounds(0).m_y, 100 * 100 / 1200);
    ParsedForm zero = parseForm(
        "Begin VB.Form F\nClientHeight = 2400\nClientWidth = 4400\nScaleHeight = 0\nScaleWidth = 0\n"
        "Begin VB.CommandButton B\nLeft = 4400\nTop = 2400\nEnd\nEnd\n");
    VbFormBuilder again;
    form = again.build(zero.form());
    ASSERT_TRUE(form);
    // With a scale of 0 the client size serves as the divisor: 4400 * 200 / 4400 is 200 and 2400 *
    // 100 / 2400 is 100. The button therefore lands exactly on the far corner of the client area.
    EXPECT_EQ(form->getItemBounds(0).m_x, 200);
    EXPECT_EQ(form->getItemBounds(0).m_y, 100);
    // Negative scales flip the axes; a negative place is kept.
    ParsedForm flipped = parseForm(
        "Begin VB.Form F\nClientHeight = 2400\nClientWidth = 4400\nScaleHeight = -2400\nScaleWidth = -4400\n"
        "Begin VB.CommandButton B\nLeft = -440\nTop = 240\nEnd\nEnd\n");
    VbFormBuilder third;
    form = third.build(flipped.form());
    ASSERT_TRUE(form);
    // Two negatives cancel: -440 * 200 / -4400 is 20. On the other axis the place is positive and
    // the scale negative, so 240 * 100 / -2400 is -10, and this is not clamped to 0.
    EXPECT_EQ(form->getItemBounds(0).m_x, 20);
    EXPECT_EQ(form->getItemBounds(0).m_y, -10);
    // The smallest number over -1 gives itself instead of a trap.
    EXPECT_EQ(VbFormBuilder::scaled(INT32_MIN, 1, -1), INT32_MIN);
    // A class module is in no form: no preview.
    ParsedForm module = parseForm("VERSION 1.0 CLASS\nBEGIN\nMultiUse = -1\nEND\nAttribute VB_Name = \"A\"\n");
    ClassVB* cls = nullptr;
    for (int i = 0; module.file && i < module.file->getChildCount(); i++)
        if (auto* found = dynamic_cast<ClassVB*>(module.file->getChild(i))) cls = found;
    // Makes sure the module really was parsed into a class. Without this, the empty result
    // expected below could come from a null argument and would prove nothing about class modules.
    ASSERT_TRUE(cls);
    VbFormBuilder none;
    EXPECT_FALSE(none.build(cls));
}

// Goes through the command handler, as a menu would: first the state of the command for a form,
// then the command itself, then the flag it leaves in the context.
TEST(VbFormPreviewTest, ThePreviewShowsAsADialog) {
    ParsedForm p = parseForm(kEntryForm);
    ASSERT_TRUE(p.form());
    VbFormActions handler;
    // The form is the object the command acts on. The same context is passed to the state query
    // and to the command, and is read again at the end for its flags.
    ObjectActionContext ctx(p.form(), nullptr);
    // The handler must answer 1 for the one id and 0 for its neighbour, so a handler that claimed
    // any command would fail.
    EXPECT_EQ(handler.getCommandState(String("1109"), &ctx), 1);
    EXPECT_EQ(handler.getCommandState(String("1110"), &ctx), 0);
    handler.performCommand(&ctx, kCommandPreviewForm);
    // Lets the events queued by opening the window run before the test goes on.
    larkwin::testing::drainEvents();
    // Set MIROVEX_VB_PREVIEW_SECONDS to keep the window up for a look under
    // a real display.
    if (const char* hold = std::getenv("MIROVEX_VB_PREVIEW_SECONDS")) {
        // The steady clock is used so that a change of the system time cannot shorten or stretch
        // the wait. A value that is not a number reads as 0 through atoi, and the loop then ends
        // at once.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(hold));
        while (std::chrono::steady_clock::now() < until) {
            // Events have to be handled throughout the wait, or the window would neither paint nor
            // respond while someone looks at it. The short sleep keeps the loop from using a whole
            // processor.
            larkwin::testing::drainEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(ctx.m_flags & 1);
}

// A login form as Visual Basic 6 saves it: each kind of control, with the
// property lines that say what it holds (Value, Text) and which buttons
// end the form (Default, Cancel), in the order the designer writes them.
const char* const kLoginForm =
    "VERSION 5.00\n"
    "Begin VB.Form frmLogin \n"
    "   BorderStyle     =   3  'Fixed Dialog\n"
    "   Caption         =   \"Login\"\n"
    "   ClientHeight    =   3480\n"
    "   ClientLeft      =   45\n"
    "   ClientTop       =   330\n"
    "   ClientWidth     =   4680\n"
    "   LinkTopic       =   \"Form1\"\n"
    "   MaxButton       =   0   'False\n"
    "   ScaleHeight     =   3480\n"
    "   ScaleWidth      =   4680\n"
    "   StartUpPosition =   2  'CenterScreen\n"
    "   Begin VB.TextBox txtName \n"
    "      Height          =   285\n"
    "      Left            =   1440\n"
    "      TabIndex        =   1\n"
    "      Text            =   \"guest\"\n"
    "      Top             =   240\n"
    "      Width           =   2895\n"
    "   End\n"
    "   Begin VB.ComboBox cboServer \n"
    "      Height          =   315\n"
    "      Left            =   1440\n"
    "      Style           =   2  'Dropdown List\n"
    "      TabIndex        =   3\n"
    "      Top             =   720\n"
    "      Width           =   2895\n"
    "   End\n"
    "   Begin VB.ComboBox cboSize \n"
    "      Height          =   315\n"
    "      Left            =   3240\n"
    "      TabIndex        =   12\n"
    "      Text            =   \"Medium\"\n"
    "      Top             =   720\n"
    "      Width           =   1095\n"
    "   End\n"
    "   Begin VB.CheckBox chkRemember \n"
    "      Caption         =   \"&Remember me\"\n"
    "      Height          =   255\n"
    "      Left            =   240\n"
    "      TabIndex        =   4\n"
    "      Top             =   1200\n"
    "      Value           =   1  'Checked\n"
    "      Width           =   2055\n"
    "   End\n"
    "   Begin VB.OptionButton optLocal \n"
    "      Caption         =   \"&Local\"\n"
    "      Height          =   255\n"
    "      Left            =   240\n"
    "      TabIndex        =   5\n"
    "      Top             =   1560\n"
    "      Value           =   -1  'True\n"
    "      Width           =   1335\n"
    "   End\n"
    "   Begin VB.OptionButton optRemote \n"
    "      Caption         =   \"R&emote\"\n"
    "      Height          =   255\n"
    "      Left            =   1680\n"
    "      TabIndex        =   6\n"
    "      Top             =   1560\n"
    "      Width           =   1335\n"
    "   End\n"
    "   Begin VB.CheckBox chkAudit \n"
    "      Caption         =   \"Audit\"\n"
    "      Height          =   255\n"
    "      Left            =   3120\n"
    "      TabIndex        =   7\n"
    "      Top             =   1560\n"
    "      Value           =   0  'Unchecked\n"
    "      Width           =   1335\n"
    "   End\n"
    "   Begin VB.Frame fraMode \n"
    "      Caption         =   \"Mode\"\n"
    "      Height          =   615\n"
    "      Left            =   240\n"
    "      TabIndex        =   8\n"
    "      Top             =   1920\n"
    "      Width           =   4215\n"
    "      Begin VB.OptionButton optFast \n"
    "         Caption         =   \"Fast\"\n"
    "         Height          =   255\n"
    "         Left            =   120\n"
    "         Top             =   240\n"
    "         Value           =   False\n"
    "         Width           =   1335\n"
    "      End\n"
    "      Begin VB.OptionButton optSafe \n"
    "         Caption         =   \"Safe\"\n"
    "         Height          =   255\n"
    "         Left            =   1560\n"
    "         Top             =   240\n"
    "         Value           =   True\n"
    "         Width           =   1335\n"
    "      End\n"
    "   End\n"
    "   Begin VB.CommandButton cmdBrowse \n"
    "      Caption         =   \"&Browse...\"\n"
    "      Height          =   375\n"
    "      Left            =   240\n"
    "      TabIndex        =   9\n"
    "      Top             =   2880\n"
    "      Width           =   1215\n"
    "   End\n"
    "   Begin VB.CommandButton cmdOK \n"
    "      Caption         =   \"OK\"\n"
    "      Default         =   -1  'True\n"
    "      Height          =   375\n"
    "      Left            =   1920\n"
    "      TabIndex        =   10\n"
    "      Top             =   2880\n"
    "      Width           =   1215\n"
    "   End\n"
    "   Begin VB.CommandButton cmdCancel \n"
    "      Cancel          =   -1  'True\n"
    "      Caption         =   \"Cancel\"\n"
    "      Height          =   375\n"
    "      Left            =   3240\n"
    "      TabIndex        =   11\n"
    "      Top             =   2880\n"
    "      Width           =   1215\n"
    "   End\n"
    "   Begin VB.Label lblServer \n"
    "      Caption         =   \"&Server:\"\n"
    "      Height          =   255\n"
    "      Left            =   240\n"
    "      TabIndex        =   2\n"
    "      Top             =   720\n"
    "      Width           =   1095\n"
    "   End\n"
    "   Begin VB.Label lblName \n"
    "      Caption         =   \"&Name:\"\n"
    "      Height          =   255\n"
    "      Left            =   240\n"
    "      TabIndex        =   0\n"
    "      Top             =   240\n"
    "      Width           =   1095\n"
    "   End\n"
    "End\n"
    "Attribute VB_Name = \"frmLogin\"\n"
    "Attribute VB_GlobalNameSpace = False\n"
    "Attribute VB_Creatable = False\n"
    "Attribute VB_PredeclaredId = True\n"
    "Attribute VB_Exposed = False\n"
    "Private Sub cmdCancel_Click()\n"
    "    Unload Me\n"
    "End Sub\n";

// Item indexes of the login form, in the order of its top-level blocks, not by TabIndex: the Name
// label has TabIndex 0 but is last. The option buttons inside the frame have no entry, as they are
// counted from 0 within the frame. Adding or moving a top-level block in kLoginForm means changing
// this list to match.
enum LoginItem { kName, kServer, kSize, kRemember, kLocal, kRemote, kAudit, kMode, kBrowse, kOk, kCancel, kServerLabel, kNameLabel };

// Opens the login form's preview for the length of a scope and closes it at the end if a button
// has not done so. The constructor cannot report failure by itself; it leaves form null, so a test
// must assert form or isOpen() before using anything else.
struct OpenPreview {
    ParsedForm parsed = parseForm(kLoginForm);
    SmartObject<Object> window;
    // A plain pointer to the form inside the dialog, usable while window holds that dialog.
    JFormContainer* form = nullptr;
    OpenPreview() {
        if (!parsed.form()) return;
        ObjectActionContext ctx(parsed.form(), nullptr);
        // The function is called directly instead of through the command handler because the tests
        // need the window object it returns.
        window = showVbFormPreview(&ctx);
        larkwin::testing::drainEvents();
        auto* dialog = dynamic_cast<JDialog*>(window.get());
        // If no window came back, or it is not a JDialog, form stays null and isOpen() answers
        // false.
        form = dialog ? dialog->findForm() : nullptr;
    }
    ~OpenPreview() {
        // Disposes the dialog only if it is still showing. After a click on OK or Cancel isOpen()
        // is false and the dialog is left alone.
        if (SmartInterface<Dialog, &IID_Dialog> dialog{static_cast<IUnknown*>(window.get())}; dialog && isOpen()) dialog->dispose();
        // Lets the closing finish before the next preview opens, so that no events of this window
        // are left for a later test.
        larkwin::testing::drainEvents();
    }
    // False both for a preview that never opened and for one that has been closed, so a test has
    // to see it true once before a later false means the dialog ended.
    bool isOpen() const { return form && larkwin::testing::isShownInOpenWindow(form); }
    // Sends a real mouse click to an item and handles the events that follow, so the caller can
    // check the effect at once. The index counts within the given container, or within the
    // top-level form when none is given.
    void click(int item, JFormContainer* in = nullptr) {
        JFormContainer* owner = in ? in : form;
        Component* control = owner->getItemComponent(item);
        // The picture is taken just for its size, which gives the click position in pixels; the
        // item bounds are in dialog units and would not do here.
        larkwin::testing::Pixels size = larkwin::testing::grabComponentPixels(control);
        // Check boxes and radio buttons take the click on their box, at the left.
        int x = owner->getItemKind(item) == FORM_BUTTON ? size.width / 2 : 6;
        // A failed assertion in a helper returns from the helper alone. The calling test goes on,
        // and its own checks then fail as well.
        ASSERT_TRUE(larkwin::testing::clickAt(control, x, size.height / 2, 1, false));
        larkwin::testing::drainEvents();
    }
};

// What each control shows in the open dialog is what its property lines
// say: a combo box is a drop-down showing its Text.
TEST(VbFormPreviewTest, TheOpenPreviewShowsWhatThePropertiesSay) {
    OpenPreview preview;
    ASSERT_TRUE(preview.form);
    ASSERT_TRUE(preview.isOpen());
    JFormContainer* form = preview.form;
    // Thirteen top-level controls; the two option buttons in the Mode frame are not among them.
    ASSERT_EQ(form->getItemCount(), 13);
    // One expected row of the table below: which item, its kind, the text seen on screen and the
    // state of its box.
    struct Shown {
        int item;
        int kind;
        const char* text;
        int checked;  // -1: no box
    };
    // The & that marks an access key is not part of the shown text, so "R&emote" appears as
    // "Remote". The server box has no Text line and shows nothing. A check box is on with Value =
    // 1 and an option button with Value = -1, yet both are reported as 1; optRemote has no Value
    // line and counts as off.
    const Shown shown[] = {
        {kName, FORM_TEXT_FIELD, "guest", -1},
        {kServer, FORM_CHOICE, "", -1},
        {kSize, FORM_CHOICE, "Medium", -1},
        {kRemember, FORM_CHECKBOX, "Remember me", 1},
        {kLocal, FORM_RADIO_BUTTON, "Local", 1},
        {kRemote, FORM_RADIO_BUTTON, "Remote", 0},
        {kAudit, FORM_CHECKBOX, "Audit", 0},
        {kMode, FORM_FRAME, "Mode", -1},
        {kBrowse, FORM_BUTTON, "Browse...", -1},
        {kOk, FORM_BUTTON, "OK", -1},
        {kCancel, FORM_BUTTON, "Cancel", -1},
        {kServerLabel, FORM_LABEL, "Server:", -1},
        {kNameLabel, FORM_LABEL, "Name:", -1},
    };
    for (const Shown& expected : shown) {
        // Names the row in a failure message, since the checks below are the same lines for all
        // rows.
        SCOPED_TRACE(expected.text);
        EXPECT_EQ(form->getItemKind(expected.item), expected.kind);
        // Text and check state are read from the open dialog, so this covers the step from the
        // form items to what is displayed, which the tests on a built form alone do not reach.
        EXPECT_EQ(larkwin::testing::shownItemText(form, expected.item), expected.text);
        EXPECT_EQ(larkwin::testing::shownCheckState(form, expected.item), expected.checked);
    }
    // Words stand for truths too: Value = True selects, Value = False not.
    JFormContainer* mode = JFormContainer::cast(form->getItemComponent(kMode));
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->getItemCount(), 2);
    // Item 0 is Fast with Value = False and item 1 is Safe with Value = True. Having one of each
    // shows that the word is read, and not just the presence of a Value line.
    EXPECT_EQ(larkwin::testing::shownCheckState(mode, 0), 0);
    EXPECT_EQ(larkwin::testing::shownCheckState(mode, 1), 1);
    EXPECT_EQ(larkwin::testing::shownItemText(mode, 1), "Safe");
}

// The form's Default and Cancel buttons end the preview; a button with no
// such part and every check box leave it open, whatever their index.
TEST(VbFormPreviewTest, OkAndCancelEndThePreviewAndOtherControlsDoNot) {
    {
        OpenPreview preview;
        // An open preview also means that form is not null, so the clicks and state checks below
        // can use it.
        ASSERT_TRUE(preview.isOpen());
        // The check box is item 2, the number Cancel sends.
        preview.click(kRemember);
        // The box starts checked through Value = 1, so one click clears it. This proves that the
        // click arrived; otherwise the preview staying open would mean nothing.
        EXPECT_EQ(larkwin::testing::shownCheckState(preview.form, kRemember), 0);
        EXPECT_TRUE(preview.isOpen()) << "a check box ended the preview";
        preview.click(kRemote);
        // Local starts selected, so choosing Remote must also clear Local: the two act as one
        // group on the form.
        EXPECT_EQ(larkwin::testing::shownCheckState(preview.form, kRemote), 1);
        EXPECT_EQ(larkwin::testing::shownCheckState(preview.form, kLocal), 0);
        // Browse has neither a Default nor a Cancel line in the file, which is what sets it apart
        // from the two buttons that close the dialog.
        preview.click(kBrowse);
        EXPECT_TRUE(preview.isOpen()) << "a button that is neither OK nor Cancel ended the preview";
        // Comes last in this block because it ends the preview, and nothing can be clicked after
        // that.
        preview.click(kOk);
        EXPECT_FALSE(preview.isOpen());
    }
    {
        // Cancel needs a preview of its own, as the first was ended by OK. The separate scopes
        // make sure the first one is torn down before this one opens.
        OpenPreview preview;
        ASSERT_TRUE(preview.isOpen());
        preview.click(kCancel);
        EXPECT_FALSE(preview.isOpen());
    }
}

}  // namespace

}  // namespace VbFormPreviewTestLocal
