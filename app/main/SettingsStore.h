// Where the main window's settings meet the module settings file: the one
// seam to change when the module registry keeps settings objects.
//
//   findStoredSettings  = globalModuleRegistry()->getSetting(&WendleSettings::s_class)
//                         (loads the module settings file on first use)
//   storeSettings       = globalModuleRegistry()->putSetting(settings)
//
// The file itself is written when the main module is deregistered
// (CodeModule::exit at the end of WinMain). Until then the object is kept
// in this process only: a second start in the same process finds it, a new
// process starts from the defaults.
#pragma once

class WendleSettings;

// The stored settings, or null; the store keeps the reference.
WendleSettings* findStoredSettings();
// Stores the settings under their class, replacing earlier ones.
void storeSettings(WendleSettings* settings);
// Forgets the stored settings, as a process without a settings file starts.
void forgetStoredSettings();
