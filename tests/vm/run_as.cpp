// Inside the test machine: moves itself into a cgroup, becomes the given user and runs a program,
// as a user's service manager starts the programs of a session.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s UID CGROUP-FOLDER PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    const std::string procs = std::string(argv[2]) + "/cgroup.procs";
    const int fd = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string pid = std::to_string(::getpid());
    if (fd < 0 || ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        std::fprintf(stderr, "run_as: cannot join %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    ::close(fd);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
        std::fprintf(stderr, "run_as: cannot become %u: %s\n", uid, std::strerror(errno));
        return 1;
    }
    ::execv(argv[3], argv + 3);
    std::fprintf(stderr, "run_as: cannot run %s: %s\n", argv[3], std::strerror(errno));
    return 1;
}
