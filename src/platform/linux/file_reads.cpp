/*
 * Reads files through raw descriptors, with loops that carry on after short reads. readSmallFile()
 * and readWholeFile() open the file, share readFull() and close the descriptor before they look at
 * the result, so the error return has nothing left to close; preadFull() works on the caller's
 * descriptor and leaves it open.
 */
#include "platform/linux/file_reads.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvin {

namespace {

// Reads until the end of the file or until the buffer is full; -1 on a read error.
ssize_t readFull(int fd, char* buffer, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(used);
}

} // namespace

std::optional<std::size_t> readSmallFile(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = readFull(fd, buffer, size);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    // A result equal to size does not tell whether the file goes on.
    return static_cast<std::size_t>(n);
}

std::optional<std::size_t> preadFull(int fd, char* buffer, std::size_t size, long long offset) {
    std::size_t used = 0;
    while (used < size) {
        // pread() leaves the descriptor's own position alone, so the offset has to move on with
        // used.
        const ssize_t n = ::pread(fd, buffer + used, size - used,
                                  static_cast<off_t>(offset + static_cast<long long>(used)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    return used;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    constexpr std::size_t step = 16384;
    std::string text;
    ssize_t n = 0;
    do {
        const std::size_t used = text.size();
        text.resize(used + step);
        n = readFull(fd, text.data() + used, step);
        // Cuts off the unread part of the step. A file of 40000 bytes takes 16384, 16384 and 7232,
        // and the short third read ends the loop; an exact multiple ends on a read of 0 bytes.
        text.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    } while (n == static_cast<ssize_t>(step));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return text;
}

} // namespace quorvin
