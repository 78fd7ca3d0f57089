#pragma once
// The running program as Linux knows it.
#include "platform/program.h"

namespace quorvin {

class LinuxProgramInfo : public ProgramInfo {
public:
    // The canonical absolute path of the running executable (the target of /proc/self/exe:
    // every symbolic link resolved, "." and ".." gone), in its own case. When the file was
    // replaced while the program runs, the path where the new file stands.
    QString programPath() override;
};

} // namespace quorvin
