// "Run at windows Startup": the box puts the program into the list of programs the desktop
// session starts, or takes it out again.
#include "app/form1.h"
#include "platform/load_list.h"
#include "settings/settings_schema.h"

namespace quorvin {

void TForm1::CheckBox1Click() {
    const std::unique_ptr<Profile> winIni = platform.profiles.open(kLoginFile);
    const QString list = winIni->ReadString(kLoginSection, kLoginEntry, QString());
    const QString path = platform.program.programPath();
    const std::optional<QString> updated =
        CheckBox1->Checked() ? addToLoadList(list, path) : removeFromLoadList(list, path);
    if (updated)
        winIni->WriteString(kLoginSection, kLoginEntry, *updated);
}

} // namespace quorvin
