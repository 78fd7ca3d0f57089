#pragma once
#include "platform/shell.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvin::test {

// Records every request instead of opening anything; answers 42 (handed on), or throws
// ShellError with `failure` while one is set.
class FakeShell : public Shell {
public:
    struct Request {
        unsigned long owner;
        std::optional<std::string> operation; // nullopt: no operation given (a null pointer)
        QString file, parameters, directory;
        int showCommand;
    };
    std::vector<Request> requests;
    std::optional<std::string> failure;
    int ShellExecute(unsigned long owner, const char* operation, const QString& file,
                     const QString& parameters, const QString& directory, int showCommand) override;
};

} // namespace quorvin::test
