#pragma once
#include <QString>

namespace quorvin {

// The user's home folder: $HOME, or where it is unset or empty the account's own (the password
// database), as GLib finds it; never the root folder for want of a variable.
QString homeFolder();

// $XDG_CONFIG_HOME where it is an absolute path, else ~/.config.
QString configFolder();

} // namespace quorvin
