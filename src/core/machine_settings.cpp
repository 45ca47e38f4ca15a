/*
 * Reads one string value under the program's key in the machine registry hive, opened read-only; a
 * missing key or value, or any exception from the registry layer, gives an empty string.
 */
#include "core/machine_settings.h"

#include "platform/exception.h"
#include "platform/registry.h"

namespace marlo::core {

QString ReadMachineSetting(const QString& name) {
  static const QString key = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo");
  try {
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key)) return QString();
    if (!reg.ValueExists(name)) return QString();
    return reg.ReadString(name).trimmed();
  } catch (const ENorkaException&) {
    return QString();
  }
}

}  // namespace marlo::core
