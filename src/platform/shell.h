#pragma once
// Opening a document with the desktop, the way a shell's "open" does. Returns at once; the
// viewer runs on its own and the result is not waited for.
#include <QString>

namespace quorvin {

constexpr int SW_SHOW = 5;

class Shell {
public:
    virtual ~Shell() = default;
    // owner: a native window or 0; operation: nullptr for the default action.
    virtual int ShellExecute(unsigned long owner, const char* operation, const QString& file,
                             const QString& parameters, const QString& directory,
                             int showCommand) = 0;
};

} // namespace quorvin
