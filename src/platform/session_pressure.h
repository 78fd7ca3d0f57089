#pragma once
// The session's memory pressure as the kernel measures it (pressure-stall information, PSI), its
// refaults and its size: what keeping the session lean steers by.
//
// Figures are of the user's own service manager (user@UID.service) where its files can be read,
// else of the whole system (/proc/pressure/memory). Where the kernel keeps no PSI the pressure
// figures are absent, never 0.
#include <cstdint>
#include <optional>

namespace quorvin {

struct PressureFigures {
    // Share of the last 10 s in which some (or all) of the tasks stalled on memory, in percent.
    std::optional<double> someAvg10;
    std::optional<double> fullAvg10;
    // Microseconds stalled since the cgroup (or the system) started.
    std::optional<std::uint64_t> someTotalMicros;
    std::optional<std::uint64_t> fullTotalMicros;
    // Whether any of the averages was read: a report made with no tick in it has none.
    bool hasAverages() const { return someAvg10 || fullAvg10; }
    bool operator==(const PressureFigures&) const = default;
};

struct SessionSample {
    PressureFigures pressure;
    // memory.current of the session.
    std::uint64_t currentBytes = 0;
    // workingset_refault_file + workingset_refault_anon of memory.stat, in pages.
    std::optional<std::uint64_t> refaults;
    // The session's page cache on the kernel's lists: recently used twice (active) or not.
    std::optional<std::uint64_t> activeFileBytes;
    std::optional<std::uint64_t> inactiveFileBytes;
    bool operator==(const SessionSample&) const = default;
};

class SessionPressure {
public:
    virtual ~SessionPressure() = default;
    // The pressure figures now (the session's where readable, else the system's).
    virtual PressureFigures pressure() = 0;
    // The session's figures, nothing where the session has no cgroup of its own to read.
    virtual std::optional<SessionSample> sample() = 0;
};

// Sleeps between the steps of a loop and wakes early where the kernel says the session stalls,
// or when told to stop from another thread.
class PressureWatch {
public:
    enum class Woken { Timeout, Pressure, Stopped };
    virtual ~PressureWatch() = default;
    // Asks the kernel to wake the watch when the session stalls for `stallMicros` within
    // `windowMicros`. False where the kernel takes no such trigger from this user: the loop then
    // reads the figures on its tick alone.
    virtual bool arm(std::uint64_t stallMicros, std::uint64_t windowMicros) = 0;
    // Waits up to `timeoutMs`; Stopped as soon as stop() was called, also before the wait.
    virtual Woken wait(std::int64_t timeoutMs) = 0;
    // From any thread.
    virtual void stop() = 0;
};

} // namespace quorvin
