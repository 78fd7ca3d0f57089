#pragma once
// Writing a large range of memory on a few threads at once, the calling thread among them: the
// ballast's first write and its later fills. Every call returns when the whole range is written;
// no thread outlives it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace quorvin {

// The pieces a range is dealt out in are whole multiples of this: a huge page, so that no two
// threads fault in the same one.
inline constexpr std::size_t kFillGrainBytes = 2 * 1024 * 1024;

// Runs work(begin, end) over [0, count) on up to `threads` threads, the calling thread among them.
// The range is dealt out in pieces of a whole number of `grain`, each thread taking the next piece
// when it is done, so a thread the scheduler holds back does not hold up the rest. Runs on fewer
// threads if the system refuses to start one.
template <typename F>
void parallelRanges(std::size_t count, std::size_t grain, unsigned threads, F&& work) {
    const std::size_t grains = (count + grain - 1) / grain;
    threads = static_cast<unsigned>(std::clamp<std::size_t>(grains, 1, std::max(threads, 1u)));
    if (threads <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    // About four pieces a thread: enough to even out, few enough to keep each one long.
    const std::size_t piece = std::max<std::size_t>(1, grains / (threads * 4)) * grain;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (;;) {
            const std::size_t begin = next.fetch_add(piece, std::memory_order_relaxed);
            if (begin >= count)
                break;
            work(begin, std::min(count, begin + piece));
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(worker);
    } catch (const std::exception&) {
        // No more threads to be had: those started and this one share the work.
    }
    worker();
    for (std::thread& w : workers)
        w.join();
}

// The number of threads a fill of this many bytes uses: one below 16 MiB, otherwise one per 4 MiB,
// at most the cores and at most 8 (more only fight over the memory bus).
unsigned fillThreadCount(std::size_t bytes);

// Writes value over [data, data + bytes) with fillThreadCount(bytes) threads; returns when every
// byte is written.
void fillBytes(std::uint8_t* data, std::size_t bytes, std::uint8_t value);

} // namespace quorvin
