#pragma once
#include "platform/shell.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvin::test {

// Records every request instead of opening anything, and answers with `result`.
class FakeShell : public Shell {
public:
    struct Request {
        unsigned long owner;
        std::optional<std::string> operation; // nullopt: no operation given (a null pointer)
        QString file, parameters, directory;
        int showCommand;
    };
    std::vector<Request> requests;
    int result = 2; // what the shell says: 2 is "file not found"
    int ShellExecute(unsigned long owner, const char* operation, const QString& file,
                     const QString& parameters, const QString& directory, int showCommand) override;
};

} // namespace quorvin::test
