#pragma once
// Opening a document with the desktop, the way a shell's "open" does. Returns at once; the
// viewer runs on its own and is not waited for.
#include <QString>

namespace quorvin {

constexpr int SW_SHOW = 5;

class Shell {
public:
    virtual ~Shell() = default;
    // owner: a native window or 0; operation: nullptr for the default action. Returns a value
    // above 32 once the document is handed to its viewer. A request that cannot be handed on (no
    // such document, nothing to open it with, an operation other than opening) throws ShellError
    // saying so, which the window's guard shows in the standard error box, as a desktop shows its
    // own; nothing else changes, so the next request tries again.
    virtual int ShellExecute(unsigned long owner, const char* operation, const QString& file,
                             const QString& parameters, const QString& directory,
                             int showCommand) = 0;
};

} // namespace quorvin
