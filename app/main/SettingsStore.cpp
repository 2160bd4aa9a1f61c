/*
 * Reads and writes the one settings object under its class; a stored object of another class
 * counts as none.
 */
#include "SettingsStore.h"

#include "WendleSettings.h"
#include "core/Module.h"

WendleSettings* findStoredSettings() {
    Object* stored = globalModuleRegistry()->getSetting(&WendleSettings::s_class);
    return stored && WendleSettings::s_class.isKindOf(stored) ? static_cast<WendleSettings*>(stored) : nullptr;
}

void storeSettings(WendleSettings* settings) { globalModuleRegistry()->putSetting(settings); }
