#pragma once
// Files opened only when they are what they should be: a regular file (never a FIFO that would
// block, a device that never ends or a folder), optionally not through a symbolic link in its
// last part and only of a given owner; and read only up to a bound.
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quorvin {

enum class FileCheck {
    Ok,
    Missing,    // no such file (or a folder on its way is missing)
    Link,       // a symbolic link where none was to be followed
    NotRegular, // a folder, FIFO, socket or device
    NotOwned,   // another user's
    Failed,     // the system refused to open or inspect it
};

// Opens `name` relative to the folder `dirFd` (AT_FDCWD: as a path) with `flags` (O_CLOEXEC,
// O_NONBLOCK and O_NOCTTY are added; O_NONBLOCK is taken away again once the file is known to be
// regular). The descriptor, or -1 with `*check` saying why not (also set to Ok on success).
int openChecked(int dirFd, const char* name, int flags, bool noFollow, std::optional<uid_t> owner,
                FileCheck* check, mode_t createMode = 0600);

// Up to `limit` bytes of an open file from its start, or from `limit` before its end when
// `tail`; `*cut` (when given) tells whether part of the file was left unread. Nothing on a read
// error.
std::optional<std::string> readBounded(int fd, std::size_t limit, bool tail, bool* cut = nullptr);

} // namespace quorvin
