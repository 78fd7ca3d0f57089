/*
 * Asks the kernel to reclaim memory from the cgroup of the user's own service manager, and reports
 * that cgroup's memory figures. locate() goes from the process's cgroup and mount tables to the
 * manager's folder, or to a reason why there is none; state(), managerFolder(), reclaim() and
 * session() each call it afresh. Requests are worded by reclaimRequest() and sent by writeOnce().
 * Only the kernel's answer about the swappiness option is remembered, for one folder at a time and
 * under the probe_ mutex.
 */
#include "platform/linux/kernel_reclaim.h"

#include "platform/errors.h"
#include "platform/linux/cgroup_files.h"
#include "platform/linux/file_reads.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {
namespace {

constexpr const char* kV1 = "The system runs cgroup v1, which offers no reclaim on request";
constexpr const char* kNoCgroup2 = "No cgroup v2 file system is mounted";
constexpr const char* kNoReclaimFile = "The kernel offers no memory.reclaim for your session";
constexpr const char* kNotWritable = "Your session's memory.reclaim is not writable by you";

std::string notDelegated(std::uint32_t uid) {
    return "The program does not run under your own service manager (user@" + std::to_string(uid) +
           ".service)";
}

// Writes the whole text with one write(2), as the kernel reads a request from one write.
// 0 on success, else the errno.
int writeOnce(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Holds the write's errno, which close() may overwrite. A short write becomes EIO, since
    // sending the rest would reach the kernel as a second request.
    int err = 0;
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0)
        err = errno;
    else if (static_cast<std::size_t>(n) != text.size())
        err = EIO;
    ::close(fd);
    return err;
}

} // namespace

std::optional<std::string> delegatedManagerPath(std::string_view cgroupPath, std::uint32_t uid) {
    const std::string slice = "user-" + std::to_string(uid) + ".slice";
    const std::string manager = "user@" + std::to_string(uid) + ".service";
    std::string_view previous;
    std::size_t at = 0;
    while (at < cgroupPath.size()) {
        if (cgroupPath[at] == '/') {
            ++at;
            continue;
        }
        // The last component has no slash after it; find() then gives npos, which min() turns into
        // the end of the path.
        const std::size_t end = std::min(cgroupPath.find('/', at), cgroupPath.size());
        const std::string_view component = cgroupPath.substr(at, end - at);
        if (component == manager && previous == slice)
            return std::string(cgroupPath.substr(0, end));
        previous = component;
        at = end;
    }
    return std::nullopt;
}

// For 1048576 bytes with cacheOnly the text is "1048576 swappiness=0"; without it, the number
// alone, which leaves the choice between page cache and swap to the kernel.
std::string reclaimRequest(std::uint64_t bytes, bool cacheOnly) {
    return std::to_string(bytes) + (cacheOnly ? " swappiness=0" : "");
}

std::string reclaimRefusalMessage(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return "Not allowed to reclaim the memory of your session";
    case ENOENT:
        return kNoReclaimFile;
    case EINVAL:
        return "The kernel refused the reclaim request";
    case EINTR:
        return "The reclaim was interrupted";
    default:
        return std::string("The kernel refused the reclaim: ") + std::strerror(err);
    }
}

LinuxKernelReclaimer::LinuxKernelReclaimer(std::string root)
    : LinuxKernelReclaimer(std::move(root), static_cast<std::uint32_t>(::getuid())) {}

LinuxKernelReclaimer::LinuxKernelReclaimer(std::string root, std::uint32_t uid)
    : root_(std::move(root)), uid_(uid) {
    // Paths are joined as root_ plus "/proc/...", so trailing slashes go: the default "/" becomes
    // empty and "/tmp/fake/" becomes "/tmp/fake".
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();
}

LinuxKernelReclaimer::Location LinuxKernelReclaimer::locate() const {
    // An unreadable table is parsed as empty text, so it ends in a reason for refusal rather than
    // an exception.
    const std::optional<std::string> cgroupText = readWholeFile(root_ + "/proc/self/cgroup");
    const std::optional<std::string> mountText = readWholeFile(root_ + "/proc/self/mountinfo");
    const ProcessCgroups groups = parseProcessCgroups(cgroupText.value_or(""));
    const CgroupMounts mounts = parseCgroupMounts(mountText.value_or(""));
    // Where the memory controller is bound to a v1 hierarchy, v2 cgroups have no memory files.
    if (groups.v1Memory)
        return {{}, kV1};
    // A mounted v1 memory hierarchy does not rule the method out by itself; it only picks the
    // reason given if a later v2 step fails.
    const bool v1 = !mounts.v1Memory.empty();
    if (!groups.v2 || mounts.v2.empty())
        return {{}, v1 ? kV1 : kNoCgroup2};

    const std::optional<std::string> manager = delegatedManagerPath(*groups.v2, uid_);
    if (!manager)
        return {{}, notDelegated(uid_)};
    std::string folder;
    // The same hierarchy can be mounted more than once, and a mount may not show the manager's
    // cgroup, so the first one that yields a folder is taken.
    for (const CgroupMount& mount : mounts.v2) {
        const std::vector<std::string> folders = cgroupFolders(mount, *manager);
        if (!folders.empty()) {
            folder = root_ + folders.front();
            break;
        }
    }
    if (folder.empty())
        return {{}, notDelegated(uid_)};

    const std::string file = folder + "/memory.reclaim";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        // A hybrid system keeps the memory controller on its v1 hierarchy.
        return {{}, v1 ? kV1 : kNoReclaimFile};
    // access() checks with the real user ID, the same one the default constructor takes from
    // getuid().
    if (::access(file.c_str(), W_OK) != 0)
        return {{}, kNotWritable};
    return {folder, {}};
}

bool LinuxKernelReclaimer::cacheOnlyOffered(const std::string& folder) {
    // Held during the write as well, so a second thread waits for the first one's answer instead
    // of probing too.
    const std::lock_guard<std::mutex> lock(probe_);
    // probedFolder_ starts empty and both callers pass a non-empty folder, so the first call
    // cannot match here and does probe.
    if (folder == probedFolder_)
        return probedCacheOnly_;
    // Nothing to reclaim, so harmless: a kernel that knows the option accepts it and does
    // nothing, one that does not refuses the whole line with EINVAL. Only those two answers are
    // kept; any other failure says nothing about the kernel and is asked again next time.
    const int err = writeOnce(folder + "/memory.reclaim", reclaimRequest(0, true));
    if (err == 0 || err == EINVAL) {
        probedFolder_ = folder;
        probedCacheOnly_ = err == 0;
    }
    return err == 0;
}

// Throws when the figure is missing or unreadable, so a reclaim whose starting figure cannot be
// read stops before anything is requested.
std::uint64_t LinuxKernelReclaimer::current(const std::string& folder) const {
    const std::optional<std::string> text = readWholeFile(folder + "/memory.current");
    const std::optional<std::uint64_t> bytes = parseCgroupBytes(text.value_or(""));
    if (!bytes)
        throw KernelReclaimError("Cannot read the memory use of your session");
    return *bytes;
}

KernelReclaimState LinuxKernelReclaimer::state() {
    const Location at = locate();
    if (at.folder.empty())
        return {false, at.whyNot, false};
    return {true, {}, cacheOnlyOffered(at.folder)};
}

std::optional<std::string> LinuxKernelReclaimer::managerFolder() {
    const Location at = locate();
    if (at.folder.empty())
        return std::nullopt;
    return at.folder;
}

KernelReclaimResult LinuxKernelReclaimer::reclaim(std::uint64_t bytes, bool cacheOnly) {
    const Location at = locate();
    if (at.folder.empty())
        throw KernelReclaimError(at.whyNot);
    // Asked before the real request, because a kernel without the option would answer EINVAL,
    // which has only a general message. A probe that fails for another reason also stops the
    // request here.
    if (cacheOnly && !cacheOnlyOffered(at.folder))
        throw KernelReclaimError("This kernel cannot keep a reclaim to the page cache");

    KernelReclaimResult result;
    result.askedBytes = bytes;
    result.cacheOnly = cacheOnly;
    result.currentBeforeBytes = current(at.folder);
    int err = 0;
    // Zero bytes sends no request, yet the figures before and after are still read and returned.
    if (bytes > 0)
        err = writeOnce(at.folder + "/memory.reclaim", reclaimRequest(bytes, cacheOnly));
    // EAGAIN and EINTR may follow a partly done reclaim, so they are flagged in the result and the
    // figure afterwards is still read.
    if (err != 0 && err != EAGAIN && err != EINTR)
        throw KernelReclaimError(reclaimRefusalMessage(err));
    result.partial = err == EAGAIN;
    result.interrupted = err == EINTR;
    result.currentAfterBytes = current(at.folder);
    return result;
}

SessionMemory LinuxKernelReclaimer::session() {
    const Location at = locate();
    if (at.folder.empty())
        throw KernelReclaimError(at.whyNot);
    SessionMemory memory;
    memory.currentBytes = current(at.folder);
    const std::string stat = readWholeFile(at.folder + "/memory.stat").value_or("");
    // A figure absent from memory.stat counts as 0, unlike memory.current above, without which the
    // call throws.
    memory.fileBytes = memoryStatValue(stat, "file").value_or(0);
    memory.inactiveFileBytes = memoryStatValue(stat, "inactive_file").value_or(0);
    memory.anonBytes = memoryStatValue(stat, "anon").value_or(0);
    // Without this file swapBytes keeps its initial value.
    if (const std::optional<std::string> swap = readWholeFile(at.folder + "/memory.swap.current"))
        memory.swapBytes = parseCgroupBytes(*swap);
    return memory;
}

bool LinuxKernelReclaimer::swapCompressed() {
    return swapsCompressed(readWholeFile(root_ + "/proc/swaps").value_or(""));
}

std::optional<std::uint64_t> memoryStatValue(std::string_view stat, std::string_view name) {
    std::size_t at = 0;
    while (at < stat.size()) {
        const std::size_t end = std::min(stat.find('\n', at), stat.size());
        const std::string_view line = stat.substr(at, end - at);
        // The name must start the line and be followed by a space, so "file" matches "file 8192"
        // but neither "file_mapped 4096" nor "inactive_file 4096". The size test comes first so
        // that line[name.size()] stays in range.
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            line[name.size()] == ' ')
            return parseCgroupBytes(line.substr(name.size() + 1));
        // After the last line this passes the end of the text, which ends the loop.
        at = end + 1;
    }
    return std::nullopt;
}

bool swapsCompressed(std::string_view procSwaps) {
    // "Filename Type Size Used Priority", one device a line after the heading.
    std::size_t at = procSwaps.find('\n');
    // at stands on the newline before the next line, which skips the heading; text with no
    // newline, including empty text, lists no device and gives false.
    while (at != std::string_view::npos && at + 1 < procSwaps.size()) {
        const std::size_t start = at + 1;
        at = procSwaps.find('\n', start);
        const std::string_view line =
            procSwaps.substr(start, at == std::string_view::npos ? procSwaps.npos : at - start);
        const std::size_t nameEnd = line.find_first_of(" \t");
        const std::string_view device = line.substr(0, nameEnd);
        const std::size_t slash = device.rfind('/');
        // "/dev/zram0" becomes "zram0", so a folder name cannot match. One such device is enough,
        // even beside ordinary swap.
        const std::string_view base =
            slash == std::string_view::npos ? device : device.substr(slash + 1);
        if (base.substr(0, 4) == "zram")
            return true;
    }
    return false;
}

} // namespace quorvin
