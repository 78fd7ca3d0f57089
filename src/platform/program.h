#pragma once
// Facts about the running program itself.
#include <QString>

namespace quorvin {

class ProgramInfo {
public:
    virtual ~ProgramInfo() = default;
    // The full path of the running executable.
    virtual QString programPath() = 0;
};

} // namespace quorvin
