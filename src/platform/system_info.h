#pragma once

#include <QString>

namespace marlo::platform {

// The host name, at most 15 characters; empty when the system does not tell. Any thread.
QString ComputerName();
// The login name of the current user, at most 255 characters; empty when unknown. Any thread.
QString CurrentUserName();
// True while a debugger or tracer is attached to this process. Any thread.
bool IsDebuggerPresent();

}  // namespace marlo::platform
