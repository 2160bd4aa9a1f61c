// The program's About box: its name and what it is for, and OK.
#pragma once

#include "larkwin/Dialogs.h"

class DlgAbout : public DialogLayout {
    LARK_DECLARE_CLASS(DlgAbout)
public:
    enum { ITEM_NAME = 1, ITEM_PURPOSE = 2 };

    explicit DlgAbout(const String& programName = String("Mirovex"));
    void layout() override;
};

void registerAboutDialogClass();
