// Where the main window's settings meet the module settings file. The
// module registry keeps the settings object, loads the file on first use
// and writes it when the main module is deregistered (CodeModule::exit at
// the end of WinMain).
#pragma once

class WendleSettings;

// The stored settings, or null; the registry keeps the reference.
WendleSettings* findStoredSettings();
// Stores the settings under their class, replacing earlier ones.
void storeSettings(WendleSettings* settings);
