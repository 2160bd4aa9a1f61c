#include "SettingsStore.h"

#include "WendleSettings.h"

static WendleSettings* s_stored = nullptr;

WendleSettings* findStoredSettings() { return s_stored; }

void storeSettings(WendleSettings* settings) {
    if (settings == s_stored) return;
    if (settings) settings->AddRef();
    if (s_stored) s_stored->Release();
    s_stored = settings;
}

void forgetStoredSettings() { storeSettings(nullptr); }
