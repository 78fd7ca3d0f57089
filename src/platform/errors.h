#pragma once
// The program's errors. Every failure the user can see is one of these, carrying the exact message
// the error box shows (without the closing full stop, which the box adds).
#include <stdexcept>
#include <string>

namespace quorvin {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The class name the fatal box names ("EConvertError" and the like).
    virtual const char* className() const noexcept { return "Exception"; }
};

// A caption or value that the strict integer conversion rejects.
class ConvertError : public Error {
public:
    using Error::Error;
    const char* className() const noexcept override { return "EConvertError"; }
};

// The window system (here: the memory budget) refused a bitmap.
class OutOfResources : public Error {
public:
    OutOfResources() : Error("Out of system resources") {}
    const char* className() const noexcept override { return "EOutOfResources"; }
};

// A profile write that the file system refused: "Unable to write to <file name>".
class ProfileWriteError : public Error {
public:
    explicit ProfileWriteError(const std::string& fileName)
        : Error("Unable to write to " + fileName) {}
    const char* className() const noexcept override { return "EIniFileException"; }
};

// The kernel refused to reclaim the session's memory, or the session offers no way to ask it.
class KernelReclaimError : public Error {
public:
    using Error::Error;
    const char* className() const noexcept override { return "EKernelReclaimError"; }
};

// The desktop could not open a document: none by that name, nothing to open it with, or an
// operation other than opening.
class ShellError : public Error {
public:
    using Error::Error;
    const char* className() const noexcept override { return "EShellError"; }
};

} // namespace quorvin
