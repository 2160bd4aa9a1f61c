#include "AboutDialog.h"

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

void DlgAbout::layout() {
    m_pForm->setDefaultBounds(ITEM_NAME, 0, 0, 0);
    m_pForm->alignBelow(ITEM_PURPOSE, ITEM_NAME, 6);
    m_pForm->setDefaultBounds(0, 0, 0, 0);
}

void registerAboutDialogClass() { DlgAbout::registerClass(); }
