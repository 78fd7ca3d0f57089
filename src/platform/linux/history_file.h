#pragma once
// The stored history on Linux: $XDG_STATE_HOME/velto-quorvin/history.txt (~/.local/state/...),
// one line a sample, and history.txt.1 before it.
//
// Each line is a record of exactly 64 bytes (the five figures in decimal, blanks between, blanks
// to fill, a newline), appended with one write(2) to a file opened with O_APPEND, so records
// start at multiples of 64 and never straddle a page: the kernel ends a write cut short by a
// signal only at a page boundary, so a record is on disk whole or not at all, also when the
// program is killed mid-write. A file that holds anything else at its end (edited by hand) is
// padded to the next record first. When a record would take the file past a day of them, the
// file is renamed to history.txt.1 (replacing the day before) and a new one begun: at most two
// days, 2 x 92,160 bytes, are on disk. Writers take turns (flock) only to rename.
//
// Only regular files of this user are read or written, never through a symbolic link
// (O_NOFOLLOW); the folder must be this user's too and is made with mode 0700, the files 0600.
// Reading takes at most the size the rotation leaves (the newest part of a larger file), and
// keeps only the lines that are whole records.
#include "platform/history_store.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvin {

inline constexpr std::size_t kHistoryRecordBytes = 64;

// A sample's record, 64 bytes with its newline; nothing for a sample out of range.
std::optional<std::string> historyRecord(const StoredSample& sample);
// The sample of a line (without its newline); nothing unless it is five figures in range.
std::optional<StoredSample> parseHistoryRecord(std::string_view line);

class LinuxHistoryFile : public HistoryStore {
public:
    static constexpr std::size_t kDayRecords = 1440;

    // The files in `folder` (made with its parents when first written), each holding at most
    // `recordsPerFile` records.
    explicit LinuxHistoryFile(std::string folder = defaultFolder(),
                              std::size_t recordsPerFile = kDayRecords);

    std::optional<std::string> append(const StoredSample& sample) override;
    StoredHistory load(std::int64_t nowMs) override;

    const std::string& path() const { return path_; }
    // $XDG_STATE_HOME/velto-quorvin, or $HOME/.local/state/velto-quorvin.
    static std::string defaultFolder();

private:
    std::string folder_;
    std::string path_;
    std::size_t limitBytes_;
};

} // namespace quorvin
