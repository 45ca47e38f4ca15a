#pragma once

#include <functional>

namespace marlo::platform {

// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C in a terminal) into a call on the UI
// thread, so the program closes its window and saves its data instead of dying mid-way.
// Call once on the UI thread after the application object exists.
void InstallTerminationHandler(std::function<void()> handler);

}  // namespace marlo::platform
