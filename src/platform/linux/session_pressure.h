#pragma once
// The session's pressure, refaults and size on Linux: the memory.pressure, memory.stat and
// memory.current of user@UID.service on cgroup v2, /proc/pressure/memory for the pressure where
// the session has no folder of its own; PSI triggers where the kernel takes them unprivileged.
#include "platform/session_pressure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvin {

// A pressure file's text ("some avg10=0.12 avg60=... total=1234", "full ..."). Missing lines and
// unreadable fields are absent figures.
PressureFigures parsePressure(std::string_view text);
// What the loop reads of a memory.stat: the refaults, workingset_refault_file plus
// workingset_refault_anon (before 5.9 the kernel kept one workingset_refault), and active_file
// and inactive_file; a figure the text does not name is absent.
struct MemoryStatFigures {
    std::optional<std::uint64_t> refaults;
    std::optional<std::uint64_t> activeFileBytes;
    std::optional<std::uint64_t> inactiveFileBytes;
    bool operator==(const MemoryStatFigures&) const = default;
};
MemoryStatFigures parseMemoryStat(std::string_view text);
// The line written to a pressure file to arm a trigger on the "some" stall.
std::string triggerRequest(std::uint64_t stallMicros, std::uint64_t windowMicros);

class LinuxSessionPressure : public SessionPressure {
public:
    // `managerFolder`: the session's cgroup folder, empty where the session has none; the
    // system's figures are read under `root`.
    explicit LinuxSessionPressure(std::string managerFolder, std::string root = "/");

    PressureFigures pressure() override;
    std::optional<SessionSample> sample() override;

    // The pressure file a trigger would go on first: the session's, else the system's.
    const std::string& folder() const { return folder_; }
    std::string systemPressureFile() const;

private:
    std::string folder_;
    std::string root_;
};

class LinuxPressureWatch : public PressureWatch {
public:
    // Triggers go on the first of `files` that takes one.
    explicit LinuxPressureWatch(std::initializer_list<std::string> files);
    ~LinuxPressureWatch() override;
    LinuxPressureWatch(const LinuxPressureWatch&) = delete;
    LinuxPressureWatch& operator=(const LinuxPressureWatch&) = delete;

    bool arm(std::uint64_t stallMicros, std::uint64_t windowMicros) override;
    Woken wait(std::int64_t timeoutMs) override;
    void stop() override;

    // The file the trigger is on, empty when none is armed.
    const std::string& armedFile() const { return armedFile_; }

private:
    std::string files_[2];
    int stopFd_ = -1;
    int triggerFd_ = -1;
    std::string armedFile_;
};

} // namespace quorvin
