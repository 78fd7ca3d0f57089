#pragma once

namespace quorvin {

class TForm1;

// Copies every setting from the main window's controls into the settings file.
void SaveSettings(TForm1& form);
// Copies every setting from the settings file into the controls and places the window.
void LoadSettings(TForm1& form);

} // namespace quorvin
