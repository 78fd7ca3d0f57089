/*
 * Swaps the handlers of three signals for one that sets a flag, and puts them back on destruction.
 * The flag is shared by the whole process, so constructing an instance clears what an earlier one
 * noted.
 */
#include "platform/linux/interruptible.h"

namespace quorvin {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t gInterrupted = 0;

void note(int) {
    gInterrupted = 1;
}

} // namespace

Interruptible::Interruptible() {
    // Cleared before the handlers go in, so a signal arriving during the set-up still counts.
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the blocking call returns EINTR
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &previous_[i]);
}

Interruptible::~Interruptible() {
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
}

bool Interruptible::interrupted() const {
    return gInterrupted != 0;
}

} // namespace quorvin
