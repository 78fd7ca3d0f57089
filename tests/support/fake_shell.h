#pragma once
#include "platform/shell.h"

#include <vector>

namespace quorvin::test {

// Records every request instead of opening anything.
class FakeShell : public Shell {
public:
    struct Request {
        unsigned long owner;
        bool hasOperation;
        QString file, parameters, directory;
        int showCommand;
    };
    std::vector<Request> requests;
    int ShellExecute(unsigned long owner, const char* operation, const QString& file,
                     const QString& parameters, const QString& directory,
                     int showCommand) override {
        requests.push_back({owner, operation != nullptr, file, parameters, directory, showCommand});
        return 2; // file not found
    }
};

} // namespace quorvin::test
