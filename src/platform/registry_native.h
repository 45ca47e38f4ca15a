#pragma once

// Internal to the registry: the system's own registry, which TRegistry uses on Windows unless
// MARLO_REGISTRY_DIR names a folder of hive files (the tests isolate themselves that way). The
// functions exist in the Windows build only (registry_win.cpp). Keys are paths below the root
// with "\" between levels. Every call opens the key anew, so keys deleted or made by another
// program meanwhile are seen. Any thread.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/registry.h"
#include "platform/registry_hive.h"

namespace marlo::platform::sysreg {

// True when TRegistry is to use the system's registry rather than hive files.
bool InUse();

bool KeyExists(TRootKey root, const QString& path);
// Creates the key with every missing parent; false when the system refuses.
bool CreateKey(TRootKey root, const QString& path);
// Deletes the key with all its subkeys and values; false when it does not exist or stays.
bool DeleteTree(TRootKey root, const QString& path);
// Names of the direct subkeys, ordered ignoring case.
QStringList KeyNames(TRootKey root, const QString& path);
// Names of the key's values, in the order the system lists them.
QStringList ValueNames(TRootKey root, const QString& path);
// The value, with strings as UTF-16LE bytes without terminator; none when it does not exist.
std::optional<TRegValue> Value(TRootKey root, const QString& path, const QString& name);
// Writes the value, making the key when it is gone; raises ERegistryException on failure.
void PutValue(TRootKey root, const QString& path, const QString& name, TRegDataType type,
              const QByteArray& data);
bool RemoveValue(TRootKey root, const QString& path, const QString& name);

// The root as a plain number, for code that sees the system's macros of the same names.
inline bool IsMachineRoot(TRootKey root) {
  return root == TRootKey::HKEY_LOCAL_MACHINE;
}

}  // namespace marlo::platform::sysreg
