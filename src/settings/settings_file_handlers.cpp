#include "settings/settings_file_handlers.h"

#include "app/form1.h"

namespace quorvin {

void SaveSettings(TForm1&) {}

void LoadSettings(TForm1& form) {
    form.SettingsLoaded = true;
}

void TForm1::CheckBox2Click() {
    SaveSettings(*this);
    SetStayOnTop(CheckBox2->Checked());
    LoadSettings(*this);
}

void TForm1::FormClose() {
    SaveSettings(*this);
}

void TForm1::FormDestroy() {
    SaveSettings(*this);
}

} // namespace quorvin
