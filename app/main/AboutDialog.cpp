#include "AboutDialog.h"

#include <algorithm>

#include "larkwin/Forms.h"

LARK_IMPLEMENT_CLASS(DlgAbout, DialogLayout)

DlgAbout::DlgAbout(const String& programName) {
    m_pForm->setTitle(String("About ") + programName);
    m_pForm->addButton(String("OK"), true, 1);
    m_pForm->addLabel(programName, 0);
    m_pForm->addLabel(String("A workbench for software developers: folders, archives, compiled code and sources "
                             "as browsable trees."),
                      0);
}

namespace {

// The purpose breaks into lines of this width (dialog units), so that the
// box stays narrow enough for any screen; a line of text takes 8 units and
// a character about 5, and one line more than the estimate keeps a wider
// font from cutting the last words.
constexpr int kTextWidth = 200;
constexpr int kLineHeight = 8;
constexpr int kCharWidth = 5;

int linesFor(const String& text) { return (text.length() * kCharWidth + kTextWidth - 1) / kTextWidth + 1; }

}  // namespace

// The texts at the top, OK below them at the right.
void DlgAbout::layout() {
    m_pForm->setDefaultBounds(ITEM_NAME, 0, 0, 0);
    m_pForm->alignBelow(ITEM_PURPOSE, ITEM_NAME, 6);
    RectangleOb purpose = m_pForm->getItemBounds(ITEM_PURPOSE);
    m_pForm->setItemBounds(ITEM_PURPOSE, RectangleOb(purpose.m_x, purpose.m_y, kTextWidth,
                                                     linesFor(m_pForm->getText(ITEM_PURPOSE)) * kLineHeight));
    m_pForm->setDefaultBounds(0, 0, 0, 0);
    RectangleOb text = m_pForm->getItemBounds(ITEM_PURPOSE);
    RectangleOb ok = m_pForm->getItemBounds(0);
    m_pForm->setItemBounds(0, RectangleOb(std::max(text.m_x, text.m_x + text.m_nWidth - ok.m_nWidth),
                                          text.m_y + text.m_nHeight + 8, ok.m_nWidth, ok.m_nHeight));
}

void registerAboutDialogClass() { DlgAbout::registerClass(); }
