#include "platform/linux/fill_pool.h"

#include <cstring>

namespace quorvin {
namespace {

// Measured: below 16 MiB one thread is quicker than starting others, and each further thread
// pays for itself only with about 4 MiB of its own to write.
constexpr std::size_t threadedFillBytes = 16 * 1024 * 1024;
constexpr std::size_t bytesPerFillThread = 4 * 1024 * 1024;
constexpr unsigned maxFillThreads = 8;

} // namespace

unsigned fillThreadCount(std::size_t bytes) {
    if (bytes < threadedFillBytes)
        return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t byShare = bytes / bytesPerFillThread;
    return static_cast<unsigned>(std::min<std::size_t>({cores, maxFillThreads, byShare}));
}

void fillBytes(std::uint8_t* data, std::size_t bytes, std::uint8_t value) {
    parallelRanges(
        bytes, kFillGrainBytes, fillThreadCount(bytes),
        [=](std::size_t begin, std::size_t end) { std::memset(data + begin, value, end - begin); });
}

} // namespace quorvin
