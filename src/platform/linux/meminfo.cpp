#include "platform/linux/meminfo.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace quorvin {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of one line's remainder after the colon: blanks, digits, optionally blanks and "kB",
// then only blanks. Nothing when the line has another shape or the number overflows.
std::optional<std::int64_t> parseValue(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && isBlank(rest[i]))
        ++i;
    if (i == rest.size() || rest[i] < '0' || rest[i] > '9')
        return std::nullopt;
    std::int64_t value = 0;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        const int digit = rest[i] - '0';
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++i;
    }
    while (i < rest.size() && isBlank(rest[i]))
        ++i;
    if (rest.substr(i).starts_with("kB"))
        i += 2;
    while (i < rest.size() && (isBlank(rest[i]) || rest[i] == '\r'))
        ++i;
    if (i != rest.size())
        return std::nullopt;
    return value;
}

struct Entry {
    std::string_view name;
    std::optional<std::int64_t> MeminfoKiB::*field;
};
constexpr Entry kEntries[] = {
    {"MemTotal", &MeminfoKiB::memTotal},
    {"MemFree", &MeminfoKiB::memFree},
    {"MemAvailable", &MeminfoKiB::memAvailable},
    {"Buffers", &MeminfoKiB::buffers},
    {"Cached", &MeminfoKiB::cached},
    {"Shmem", &MeminfoKiB::shmem},
    {"SwapTotal", &MeminfoKiB::swapTotal},
    {"SwapFree", &MeminfoKiB::swapFree},
};

std::optional<std::int64_t>* fieldFor(MeminfoKiB& info, std::string_view name) {
    for (const Entry& e : kEntries)
        if (e.name == name)
            return &(info.*e.field);
    return nullptr;
}

} // namespace

MeminfoKiB parseMeminfo(std::string_view text) {
    MeminfoKiB info;
    // The figures wanted stand in the first third of the file: the rest is not read once all
    // of them have been found.
    std::size_t found = 0;
    while (!text.empty() && found < std::size(kEntries)) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::optional<std::int64_t>* field = fieldFor(info, line.substr(0, colon));
        if (field == nullptr || field->has_value())
            continue;
        *field = parseValue(line.substr(colon + 1));
        if (field->has_value())
            ++found;
    }
    return info;
}

std::optional<std::int64_t> availableKiB(const MeminfoKiB& info) {
    if (info.memAvailable)
        return info.memAvailable;
    if (!info.memFree)
        return std::nullopt;
    // Shmem is counted inside Cached but cannot be dropped. Damaged figures saturate rather
    // than overflow.
    std::int64_t estimate = *info.memFree;
    for (const std::int64_t part : {info.buffers.value_or(0), info.cached.value_or(0)})
        if (__builtin_add_overflow(estimate, part, &estimate))
            estimate = std::numeric_limits<std::int64_t>::max();
    estimate -= info.shmem.value_or(0); // both are non-negative: no overflow
    return std::max(estimate, *info.memFree);
}

} // namespace quorvin
