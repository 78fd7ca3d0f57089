/*
 * Turns the kernel's cgroup v2 and PSI text files into optional figures, and sleeps until a stall,
 * a timeout or a stop request. LinuxSessionPressure reads its files anew on every call and passes
 * the text to the parsers, which leave a figure absent when it cannot be parsed.
 * LinuxPressureWatch holds two descriptors: an eventfd that stop() writes to and a PSI trigger
 * that arm() opens. wait() polls both and works on its timeout alone while no trigger is armed.
 */
#include "platform/linux/session_pressure.h"

#include "platform/linux/cgroup_files.h"
#include "platform/linux/file_reads.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quorvin {
namespace {

std::optional<double> parseDouble(std::string_view text) {
    // strtod: from_chars for doubles is missing from Debian 12's compilers' libraries.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // The end check refuses trailing characters, so "0.12x" gives nothing rather than 0.12; errno
    // catches values out of range.
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || value < 0)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12 kB" stops at the blank and is refused, and a number too
    // large for 64 bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The value of `key=` among the blank-separated fields of a line.
std::string_view field(std::string_view line, std::string_view key) {
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view word = line.substr(at, end - at);
        // The '=' must follow the key directly, so "avg10" does not match a word such as
        // "avg100=1". For "some avg10=0.12 total=1234" and the key "total" the result is "1234".
        if (word.size() > key.size() && word.substr(0, key.size()) == key &&
            word[key.size()] == '=')
            return word.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

template <typename F> void eachLine(std::string_view text, F&& f) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further newline, end becomes the text's size, so an unterminated last line is
        // still passed on.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        f(text.substr(at, end - at));
        at = end + 1;
    }
}

} // namespace

PressureFigures parsePressure(std::string_view text) {
    PressureFigures p;
    eachLine(text, [&](std::string_view line) {
        const bool some = line.substr(0, 5) == "some ";
        const bool full = line.substr(0, 5) == "full ";
        if (!some && !full)
            return;
        (some ? p.someAvg10 : p.fullAvg10) = parseDouble(field(line, "avg10"));
        (some ? p.someTotalMicros : p.fullTotalMicros) = parseCount(field(line, "total"));
    });
    return p;
}

MemoryStatFigures parseMemoryStat(std::string_view text) {
    MemoryStatFigures m;
    eachLine(text, [&](std::string_view line) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return;
        const std::string_view key = line.substr(0, blank);
        const std::optional<std::uint64_t> n = parseCount(line.substr(blank + 1));
        if (!n)
            return;
        // The refault counters add up whatever their order: 300 for file and 20 for anon give 320.
        // Starting from value_or(0) keeps the figure absent, not 0, when no such line is there.
        if (key == "workingset_refault_file" || key == "workingset_refault_anon" ||
            key == "workingset_refault")
            m.refaults = m.refaults.value_or(0) + *n;
        else if (key == "active_file")
            m.activeFileBytes = *n;
        else if (key == "inactive_file")
            m.inactiveFileBytes = *n;
    });
    return m;
}

std::string triggerRequest(std::uint64_t stallMicros, std::uint64_t windowMicros) {
    return "some " + std::to_string(stallMicros) + " " + std::to_string(windowMicros);
}

LinuxSessionPressure::LinuxSessionPressure(std::string managerFolder, std::string root)
    : folder_(std::move(managerFolder)), root_(std::move(root)) {
    // The default "/" becomes empty, so systemPressureFile() gives "/proc/pressure/memory" without
    // a doubled slash.
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();
}

std::string LinuxSessionPressure::systemPressureFile() const {
    return root_ + "/proc/pressure/memory";
}

PressureFigures LinuxSessionPressure::pressure() {
    // A kernel without PSI has no such file, or one that refuses to be read.
    if (!folder_.empty())
        if (const std::optional<std::string> text = readWholeFile(folder_ + "/memory.pressure"))
            return parsePressure(*text);
    return parsePressure(readWholeFile(systemPressureFile()).value_or(""));
}

std::optional<SessionSample> LinuxSessionPressure::sample() {
    if (folder_.empty())
        return std::nullopt;
    // The size is the one required figure: without it there is no sample, while the other figures
    // may be absent.
    const std::optional<std::uint64_t> current =
        parseCgroupBytes(readWholeFile(folder_ + "/memory.current").value_or(""));
    if (!current)
        return std::nullopt;
    SessionSample s;
    s.currentBytes = *current;
    // May be the system's figures when the session's own pressure file cannot be read.
    s.pressure = pressure();
    const MemoryStatFigures stat =
        parseMemoryStat(readWholeFile(folder_ + "/memory.stat").value_or(""));
    s.refaults = stat.refaults;
    s.activeFileBytes = stat.activeFileBytes;
    s.inactiveFileBytes = stat.inactiveFileBytes;
    return s;
}

LinuxPressureWatch::LinuxPressureWatch(std::initializer_list<std::string> files) {
    std::size_t n = 0;
    for (const std::string& f : files)
        if (n < 2)
            files_[n++] = f;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LinuxPressureWatch::~LinuxPressureWatch() {
    if (triggerFd_ >= 0)
        ::close(triggerFd_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

bool LinuxPressureWatch::arm(std::uint64_t stallMicros, std::uint64_t windowMicros) {
    // The old trigger goes first, so when no file takes the new one, none stays armed.
    if (triggerFd_ >= 0) {
        ::close(triggerFd_);
        triggerFd_ = -1;
        armedFile_.clear();
    }
    const std::string request = triggerRequest(stallMicros, windowMicros);
    for (const std::string& file : files_) {
        if (file.empty())
            continue;
        const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The kernel reads the trigger with its terminating NUL.
        if (::write(fd, request.c_str(), request.size() + 1) < 0) {
            ::close(fd);
            continue;
        }
        // The descriptor stays open because closing it would remove the trigger from the kernel.
        triggerFd_ = fd;
        armedFile_ = file;
        return true;
    }
    return false;
}

PressureWatch::Woken LinuxPressureWatch::wait(std::int64_t timeoutMs) {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {triggerFd_, POLLPRI, 0}};
    // Without a trigger only the stop descriptor is polled.
    const nfds_t n = triggerFd_ >= 0 ? 2 : 1;
    // A negative timeout would make poll wait forever, so it becomes 0; the upper bound of one
    // hour also keeps the value within int.
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(timeoutMs, 0, 3'600'000));
    const int ready = ::poll(fds, n, timeout);
    if (ready <= 0)
        return Woken::Timeout; // EINTR too: the loop looks at the figures and waits again
    // Checked first, so a stop wins when a stall is reported at the same moment.
    if (fds[0].revents & POLLIN)
        return Woken::Stopped;
    // Has to come before the Pressure result: a dead trigger also makes poll return, and left open
    // it would end each later wait at once.
    if (n == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
        // The pressure file went away (the cgroup was removed): on the tick from now on.
        ::close(triggerFd_);
        triggerFd_ = -1;
        armedFile_.clear();
        return Woken::Timeout;
    }
    return Woken::Pressure;
}

void LinuxPressureWatch::stop() {
    // An eventfd takes writes of eight bytes, hence the 64-bit type.
    const std::uint64_t one = 1;
    // Once written the counter stays readable, so a wait after stop() ends at once too.
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
}

} // namespace quorvin
