#pragma once
// The reclaim log on Linux: $XDG_STATE_HOME/velto-quorvin/reclaims.jsonl (~/.local/state/... when
// XDG_STATE_HOME is unset or not absolute). A line goes out in one write(2) on a descriptor opened
// with O_APPEND, so concurrent writers (the program and a --free-now beside it) never interleave
// with each other. A SIGKILL can still cut a line short: the kernel ends an interrupted write to a
// file at a page boundary. Readers skip a last piece without its newline, and the next append ends
// it first.
#include "platform/reclaim_log.h"

#include <cstdint>
#include <string>

namespace quorvin {

class LinuxReclaimLogFile : public ReclaimLogFile {
public:
    static constexpr std::int64_t kDefaultLimitBytes = 1024 * 1024;

    // The file in the given folder, made (with its parents, mode 0700) on the first append.
    explicit LinuxReclaimLogFile(std::string folder = defaultFolder(),
                                 std::int64_t limitBytes = kDefaultLimitBytes);

    bool append(const QByteArray& line) override;
    QList<QByteArray> lines() override;

    const std::string& path() const { return path_; }
    // $XDG_STATE_HOME/velto-quorvin, or $HOME/.local/state/velto-quorvin.
    static std::string defaultFolder();

private:
    std::string folder_;
    std::string path_;
    std::int64_t limit_;
};

} // namespace quorvin
