// Desktop services: the screen, the bell and the clipboard.
#pragma once

#include "larkwin/Values.h"

class LARKWIN_API Toolkit {
public:
    Dimension getScreenSize();
    void beep();
    void setClipboardText(const String& text);
    String getClipboardText();
};

// The one toolkit of the process.
LARKWIN_API Toolkit* getDefaultToolkit();
