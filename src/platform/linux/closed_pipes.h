#pragma once
// What a write to a pipe or socket whose reader has gone does to this process: it fails with
// EPIPE, which the writer reports, instead of ending the process with SIGPIPE. Done with a
// handler that does nothing rather than by ignoring the signal, so that programs started from
// here (a browser for the help's links) get the usual disposition back when they are run.
namespace quorvin {

// Call once, first thing in main(), before any thread is started.
void failWritesToClosedPipes();

} // namespace quorvin
