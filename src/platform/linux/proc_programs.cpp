/*
 * Sums the memory of one user's processes by program, largest first. programs() gathers the
 * numeric folder names under /proc, then reads each process's status text and passes it to
 * parseProcessStatus. Processes of another user or without a resident figure drop out; for the
 * rest, the exe link and the status name go to programName, whose result is the key under which
 * figures are added up. No state is carried from one call to the next beyond the root and user id
 * fixed at construction.
 */
#include "platform/linux/proc_programs.h"

#include "platform/linux/file_reads.h"
#include "platform/linux/proc_text.h"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <map>
#include <unistd.h>

namespace quorvin {

namespace {

// "\t  123456 kB" to 123456.
std::optional<std::uint64_t> kib(std::string_view value) {
    // Exactly two fields are accepted, so a bare number or another unit gives nothing rather than
    // a figure of the wrong scale.
    const std::vector<std::string_view> f = fields(value);
    if (f.size() != 2 || f[1] != "kB")
        return std::nullopt;
    return parseUnsigned(f[0]);
}

std::optional<std::uint32_t> parsePid(std::string_view name) {
    const std::optional<std::uint64_t> n = parseUnsigned(name);
    if (!n || *n == 0 || *n > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

} // namespace

ProcessStatus parseProcessStatus(std::string_view text) {
    ProcessStatus s;
    forEachLine(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (key == "Name") {
            // The name is the rest of the line after the tab; it may hold blanks of its own.
            std::string_view name = value;
            if (name.starts_with('\t'))
                name.remove_prefix(1);
            s.name = std::string(name);
        } else if (key == "Uid") {
            // The first number is the real user: "1000 0 0 0" gives 1000, so a setuid program
            // still belongs to whoever started it.
            const std::vector<std::string_view> f = fields(value);
            if (!f.empty())
                if (const std::optional<std::uint64_t> uid = parseUnsigned(f.front());
                    uid && *uid <= UINT32_MAX)
                    s.uid = static_cast<std::uint32_t>(*uid);
        } else if (key == "VmRSS") {
            s.residentKiB = kib(value);
        } else if (key == "RssAnon") {
            s.anonKiB = kib(value);
        } else if (key == "RssFile") {
            s.fileKiB = kib(value);
        } else if (key == "RssShmem") {
            s.shmemKiB = kib(value);
        } else if (key == "VmSwap") {
            s.swapKiB = kib(value);
        }
    });
    return s;
}

std::string programName(std::string_view exePath, std::string_view processName) {
    constexpr std::string_view deleted = " (deleted)";
    if (exePath.ends_with(deleted))
        exePath.remove_suffix(deleted.size());
    // "/usr/bin/foo (deleted)" has become "/usr/bin/foo" here and gives "foo". An empty path has
    // no slash, which leaves file empty and selects the process name.
    const std::size_t slash = exePath.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? std::string_view{} : exePath.substr(slash + 1);
    return std::string(file.empty() ? processName : file);
}

LinuxProgramLister::LinuxProgramLister(std::string root, std::uint32_t uid)
    : root_(std::move(root)), uid_(uid) {
    // "/" becomes empty and "/tmp/x/" becomes "/tmp/x", so appending "/proc" never doubles the
    // slash.
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();
}

LinuxProgramLister::LinuxProgramLister()
    : LinuxProgramLister("/", static_cast<std::uint32_t>(::getuid())) {}

std::vector<ProgramGroup> LinuxProgramLister::programs() {
    std::vector<std::uint32_t> pids;
    const std::string procFolder = root_ + "/proc";
    // When the folder cannot be opened, pids stays empty and the result is an empty list, not an
    // error.
    if (DIR* dir = ::opendir(procFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (pids.size() >= kMaxProcesses)
                break;
            if (const std::optional<std::uint32_t> pid = parsePid(entry->d_name))
                pids.push_back(*pid);
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting here makes the pids within each group ascend.
    std::sort(pids.begin(), pids.end());

    std::map<std::string, ProgramGroup> byProgram;
    std::array<char, 16384> buffer{};
    for (const std::uint32_t pid : pids) {
        const std::string base = procFolder + "/" + std::to_string(pid);
        // A process that ends meanwhile is passed over.
        const std::optional<std::size_t> n =
            readSmallFile((base + "/status").c_str(), buffer.data(), buffer.size());
        if (!n)
            continue;
        const ProcessStatus s = parseProcessStatus(std::string_view(buffer.data(), *n));
        if (s.uid != uid_ || !s.residentKiB)
            continue;
        std::array<char, 4096> link{};
        // readlink adds no terminator and cuts a long target silently. A result that fills the
        // buffer may be cut, so it counts as unreadable and the process name is used.
        const ssize_t length = ::readlink((base + "/exe").c_str(), link.data(), link.size());
        const std::string_view exe =
            length > 0 && static_cast<std::size_t>(length) < link.size()
                ? std::string_view(link.data(), static_cast<std::size_t>(length))
                : std::string_view{};
        const std::string program = programName(exe, s.name);
        ProgramGroup& g = byProgram[program];
        g.program = program;
        g.pids.push_back(pid);
        g.residentBytes += *s.residentKiB * 1024;
        g.anonBytes += s.anonKiB.value_or(0) * 1024;
        g.fileBytes += s.fileKiB.value_or(0) * 1024;
        g.shmemBytes += s.shmemKiB.value_or(0) * 1024;
        g.swapBytes += s.swapKiB.value_or(0) * 1024;
    }
    std::vector<ProgramGroup> groups;
    groups.reserve(byProgram.size());
    for (auto& [name, g] : byProgram)
        groups.push_back(std::move(g));
    // Swap counts too: 100 MiB resident with 300 MiB swapped ranks above 350 MiB resident. Equal
    // sums keep the map's name order because the sort is stable.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ProgramGroup& a, const ProgramGroup& b) {
                         return a.residentBytes + a.swapBytes > b.residentBytes + b.swapBytes;
                     });
    return groups;
}

} // namespace quorvin
