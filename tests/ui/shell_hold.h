#pragma once

// Shell file hooks for the tests of long copies and moves that are cancelled midway.

#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/shell_file_operation.h"

namespace marlo::test {

// Every move counts as one across file systems (so it copies file by file), and writing the
// file whose path ends with heldName sets reached and then waits until released is set. The
// flags must outlive the hooks' use.
inline core::TShellFileTestHooks HoldWritingOf(const QString& heldName, std::atomic<bool>& reached,
                                               std::atomic<bool>& released) {
  core::TShellFileTestHooks hooks;
  hooks.WriteFault = [heldName, &reached, &released](const QString& target, int64_t, int64_t) {
    if (target.endsWith(heldName)) {
      reached = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
  };
  hooks.CrossDevice = [](const QString&, const QString&) { return true; };
  return hooks;
}

}  // namespace marlo::test
