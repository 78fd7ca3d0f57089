/*
 * Opens the file first and inspects the descriptor afterwards, so the checks describe the very
 * file that is returned, whatever happens to its name meanwhile. A descriptor that fails a check
 * is closed here; one that passes is the caller's to close. Reading works on any such descriptor
 * and leaves its file offset alone.
 */
#include "platform/linux/checked_file.h"

#include "platform/linux/file_reads.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {

int openChecked(int dirFd, const char* name, int flags, bool noFollow, std::optional<uid_t> owner,
                FileCheck* check, mode_t createMode) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat could
    // reject it.
    flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (noFollow)
        flags |= O_NOFOLLOW;
    const int fd = ::openat(dirFd, name, flags, createMode);
    if (fd < 0) {
        // ENXIO comes from a socket, or a FIFO opened for writing without a reader: no descriptor
        // exists to inspect.
        if (errno == ENOENT || errno == ENOTDIR)
            *check = FileCheck::Missing;
        else if (errno == ELOOP && noFollow)
            *check = FileCheck::Link;
        else if (errno == EISDIR || errno == ENXIO)
            *check = FileCheck::NotRegular;
        else
            *check = FileCheck::Failed;
        return -1;
    }
    struct stat st {};
    FileCheck result = FileCheck::Ok;
    if (::fstat(fd, &st) != 0)
        result = FileCheck::Failed;
    else if (!S_ISREG(st.st_mode))
        result = FileCheck::NotRegular;
    else if (owner && st.st_uid != *owner)
        result = FileCheck::NotOwned;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        result = FileCheck::Failed;
    *check = result;
    if (result != FileCheck::Ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> readBounded(int fd, std::size_t limit, bool tail, bool* cut) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    off_t at = 0;
    if (tail && size > limit)
        at = static_cast<off_t>(size - limit);
    // One byte more than the bound tells a file that just fits from one that grew past it.
    std::string text(limit + 1, '\0');
    const std::optional<std::size_t> read = preadFull(fd, text.data(), text.size(), at);
    if (!read)
        return std::nullopt;
    const std::size_t used = *read;
    // With limit 10, a 10-byte file gives used 10 and is whole; an 11-byte one gives 11 and is
    // cut. A 25-byte tail starts at 15, so it counts as cut even with used 10.
    const bool over = used > limit || at > 0;
    text.resize(used);
    if (used > limit) {
        if (tail) // the file grew while read: its newest bytes are the ones to keep
            text.erase(0, used - limit);
        else
            text.resize(limit);
    }
    if (cut)
        *cut = over;
    return text;
}

} // namespace quorvin
