#pragma once
// Whole files read with plain system calls: /proc and /sys files, which are read afresh on every
// tick or reclaim, so these neither buffer nor throw.
#include <cstddef>
#include <optional>
#include <string>

namespace quorvin {

// Reads a whole small file with one open, read loop and close into the caller's buffer, without
// allocating. The number of bytes read (at most the buffer's size), or nothing on failure.
std::optional<std::size_t> readSmallFile(const char* path, char* buffer, std::size_t size);
// Reads from an open file at `offset` until the buffer is full or the file ends, going on after
// a signal. The number of bytes read, or nothing on a read error.
std::optional<std::size_t> preadFull(int fd, char* buffer, std::size_t size, long long offset);
// Reads a whole file of any length (for files such as mountinfo that may be long).
std::optional<std::string> readWholeFile(const std::string& path);

} // namespace quorvin
