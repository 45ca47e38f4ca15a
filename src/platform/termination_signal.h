#pragma once

#include <functional>

namespace marlo::platform {

// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C in a terminal) into a call of
// `handler` on the UI thread, so the program closes its window and saves its data instead of dying
// mid-way. The handler must cope with being called again while it is at work.
//
// A quit request that is repeated ends the process at once, whatever the UI thread is doing (it
// may be stuck, or in a box nobody answers): when a signal arrives that was received before (a
// second SIGTERM, a second Ctrl+C), or a third request of any kind, `forced` runs on a thread of
// its own with the signal number (it should only log, and quickly: after three seconds the
// process ends anyway), and then the process dies of that signal. Another signal right after the
// first is the same request (a logout sends SIGTERM and SIGHUP together).
//
// Call once on the UI thread after the application object exists; later calls do nothing.
void InstallTerminationHandler(std::function<void()> handler,
                               std::function<void(int signal)> forced = nullptr);

}  // namespace marlo::platform
