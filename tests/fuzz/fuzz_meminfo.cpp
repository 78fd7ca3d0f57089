// The kernel memory summary's parser against arbitrary text: no crash, no undefined behaviour, a
// field keeps its first readable value, and no line, however damaged, hides a good line behind it.
#include "platform/linux/meminfo.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace quorvin;

namespace {

using Field = std::optional<std::int64_t> MeminfoKiB::*;
struct Named {
    const char* name;
    Field field;
};
const Named kFields[] = {
    {"MemTotal", &MeminfoKiB::memTotal},
    {"MemFree", &MeminfoKiB::memFree},
    {"MemAvailable", &MeminfoKiB::memAvailable},
    {"Buffers", &MeminfoKiB::buffers},
    {"Cached", &MeminfoKiB::cached},
    {"Shmem", &MeminfoKiB::shmem},
    {"SwapTotal", &MeminfoKiB::swapTotal},
    {"SwapFree", &MeminfoKiB::swapFree},
};

// The fields as the kernel writes them.
std::string render(const MeminfoKiB& info) {
    std::string text;
    for (const auto& f : kFields) {
        if (const auto& v = info.*f.field)
            text += std::string(f.name) + ":" + std::string(6, ' ') + std::to_string(*v) + " kB\n";
    }
    return text;
}

bool same(const MeminfoKiB& a, const MeminfoKiB& b) {
    for (const auto& f : kFields) {
        if (a.*f.field != b.*f.field)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const MeminfoKiB info = parseMeminfo(text);

    const auto available = availableKiB(info);
    if (info.memAvailable && available != info.memAvailable)
        abort();
    if (!info.memAvailable && available.has_value() != info.memFree.has_value())
        abort();
    if (!info.memAvailable && info.memFree && *available < *info.memFree)
        abort();

    // Values for every field taken from the input's first bytes, as large as 62 bits.
    MeminfoKiB other;
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        std::uint64_t v = 0;
        std::memcpy(&v, data + std::min(size, i * 8),
                    std::min<std::size_t>(8, size - std::min(size, i * 8)));
        other.*kFields[i].field = std::int64_t(v >> 2);
    }
    // Good lines in front win over whatever follows them.
    if (!same(parseMeminfo(render(info) + text), info))
        abort();
    // Good lines behind fill exactly the fields the text left unread.
    MeminfoKiB expected = info;
    for (const auto& f : kFields) {
        if (!(expected.*f.field))
            expected.*f.field = other.*f.field;
    }
    if (!same(parseMeminfo(text + "\n" + render(other)), expected))
        abort();
    return 0;
}
