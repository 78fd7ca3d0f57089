#pragma once
// The settings file: every setting of the main window copied to it and back, and the window
// placed from it.
#include "settings/settings_schema.h"

namespace quorvin {

class TForm1;

// Copies every setting from the main window's controls into the settings file, in a fixed order;
// a refused write stops the save at that entry (ProfileWriteError).
void SaveSettings(TForm1& form);
// Copies every setting from the settings file into the controls and places the window: the stored
// corner, or the centre of the primary screen when none is stored or the corner lies beyond the
// desktop's right or bottom edge. "Always on Top" comes last, so its handler's save writes what
// was just loaded. An error from a check box's handler ends the load with SettingsLoaded false.
void LoadSettings(TForm1& form);

// Whether a save now writes values that a completed load (or the load under way) has put into the
// controls. After a load that an error ended, the controls hold values never loaded, and a save
// would replace the stored settings with them.
bool SettingsMaySave(const TForm1& form);

} // namespace quorvin
