#pragma once

#include <QString>

namespace marlo::core {

// An installation's own setting: a string value under the program's key of the machine hive,
// trimmed; empty when the key, the value or its kind is missing (the caller's default then
// holds). Settings with a built-in default (the update service, the folder-structure cipher) are
// read this way. Any thread.
QString ReadMachineSetting(const QString& name);

}  // namespace marlo::core
