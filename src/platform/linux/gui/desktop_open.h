#pragma once
// Opens a web address or a document with the desktop's program for it, as the desktop's own
// launcher would: in the environment the session gave this process, whatever this process made
// of its own session bus variable.
#include <QUrl>

namespace quorvin {

// False when no program could be started for it.
bool openWithDesktop(const QUrl& url);

} // namespace quorvin
