#pragma once
// The reclaim log on Linux: $XDG_STATE_HOME/velto-quorvin/reclaims.jsonl (~/.local/state/... when
// XDG_STATE_HOME is unset or not absolute). A line goes out in one write(2) on a descriptor opened
// with O_APPEND, so concurrent writers (the program and a --free-now beside it) never interleave
// with each other. A SIGKILL can still cut a line short: the kernel ends an interrupted write to a
// file at a page boundary. Readers skip a last piece without its newline, and the next append ends
// it first.
//
// Both ends open the files with O_NOFOLLOW and O_NONBLOCK and look at what they opened before
// they use it: a symbolic link, a FIFO, a device or a folder at the log's path is refused, and
// the writer also refuses a file that belongs to another user. A reader takes at most
// readBound() bytes of each of the two files (the newest ones): the current file stays under the
// limit, the moved-aside one was under it when it was moved, and writers that rotate at the same
// moment can each add one more line; a longer file was put there by hand.
#include "platform/reclaim_log.h"

#include <cstdint>
#include <string>

namespace quorvin {

class LinuxReclaimLogFile : public ReclaimLogFile {
public:
    static constexpr std::int64_t kDefaultLimitBytes = 1024 * 1024;
    // What a file may hold beyond the limit: the lines of writers that moved the file aside at
    // the same moment, each well under a kilobyte.
    static constexpr std::int64_t kReadRoomBytes = 64 * 1024;

    // The file in the given folder, made (with its parents, mode 0700) on the first append.
    explicit LinuxReclaimLogFile(std::string folder = defaultFolder(),
                                 std::int64_t limitBytes = kDefaultLimitBytes);

    std::optional<LogProblem> append(const QByteArray& line) override;
    LogLines read() const override;

    const std::string& path() const { return path_; }
    // The most a read takes of each file: the limit and kReadRoomBytes.
    std::int64_t readBound() const { return limit_ + kReadRoomBytes; }
    // $XDG_STATE_HOME/velto-quorvin, or $HOME/.local/state/velto-quorvin.
    static std::string defaultFolder();

private:
    std::string folder_;
    std::string path_;
    std::int64_t limit_;
};

} // namespace quorvin
