#pragma once
// The parser of the kernel's memory summary (/proc/meminfo). Pure: it takes the file's text and
// allocates nothing, since the monitor reads the file every second.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvin {

// The fields the program uses, in KiB (the file writes "kB" and means 1024 bytes). A field is
// nothing when its line is missing or unreadable.
struct MeminfoKiB {
    std::optional<std::int64_t> memTotal;
    std::optional<std::int64_t> memFree;
    std::optional<std::int64_t> memAvailable;
    std::optional<std::int64_t> buffers;
    std::optional<std::int64_t> cached;
    std::optional<std::int64_t> shmem;
    std::optional<std::int64_t> swapTotal;
    std::optional<std::int64_t> swapFree;
};

// Reads "Name:   <digits> kB" lines. Lines it does not know or cannot read (no colon, no digits,
// a number too large for 64 bits, something after the unit) are skipped, so one damaged line does
// not hide the others. A name that appears twice keeps its first readable value.
MeminfoKiB parseMeminfo(std::string_view text);

// The memory available to programs now: MemAvailable where the kernel provides it, otherwise the
// older estimate MemFree + Buffers + Cached - Shmem (never below MemFree). Nothing without MemFree
// or MemAvailable.
std::optional<std::int64_t> availableKiB(const MeminfoKiB& info);

} // namespace quorvin
