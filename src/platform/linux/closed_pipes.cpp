/*
 * Gives SIGPIPE a process-wide handler that returns at once.
 */
#include "platform/linux/closed_pipes.h"

#include <csignal>

namespace quorvin {

namespace {

extern "C" void onBrokenPipe(int) {}

} // namespace

void failWritesToClosedPipes() {
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    // Restartable calls that the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace quorvin
