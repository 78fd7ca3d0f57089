/*
 * Keeps each shell request before looking at failure, so one that ends in ShellError is recorded
 * too.
 */
#include "support/fake_shell.h"

#include "platform/errors.h"

namespace quorvin::test {

int FakeShell::ShellExecute(unsigned long owner, const char* operation, const QString& file,
                            const QString& parameters, const QString& directory, int showCommand) {
    // A null operation must not reach std::string, whose constructor needs a real pointer.
    requests.push_back({owner, operation ? std::optional<std::string>(operation) : std::nullopt,
                        file, parameters, directory, showCommand});
    if (failure)
        throw ShellError(*failure);
    return 42;
}

} // namespace quorvin::test
