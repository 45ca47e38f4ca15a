#pragma once

#include <QString>

namespace marlo::update {

// Whether the machine reports a working Internet connection. The start-up check is skipped
// without one. Where the system offers no reachability information the answer is yes, and an
// unreachable service then costs only the check's timeout. UI thread.
bool IsInternetConnected();

}  // namespace marlo::update
