#include "projects/fd_cipher_settings.h"

#include "platform/registry.h"

namespace marlo::projects {

namespace {

const QString kMachineKey = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo");

bool IsHexText(const QString& text, qsizetype length, bool lowerOnly) {
  if (text.size() != length) return false;
  for (QChar c : text) {
    const bool digit = c >= u'0' && c <= u'9';
    const bool lower = c >= u'a' && c <= u'f';
    const bool upper = c >= u'A' && c <= u'F';
    if (!digit && !lower && !(upper && !lowerOnly)) return false;
  }
  return true;
}

// The machine hive's string value, or empty when the key, the value or its kind is missing.
QString ReadOverride(const QString& name) {
  try {
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(kMachineKey)) return QString();
    if (!reg.ValueExists(name)) return QString();
    return reg.ReadString(name).trimmed();
  } catch (const ENorkaException&) {
    return QString();
  }
}

}  // namespace

bool IsValidFolderDataKeyText(const QString& text) {
  return IsHexText(text, 32, true);
}

bool IsValidFolderDataIVText(const QString& text) {
  return IsHexText(text, 16, false);
}

QByteArray FolderDataKey() {
  const QString text = ReadOverride(kFolderDataKeyValue);
  if (IsValidFolderDataKeyText(text)) return text.toLatin1();
  return QByteArray(kFolderDataDefaultKey);
}

QByteArray FolderDataIV() {
  const QString text = ReadOverride(kFolderDataIVValue);
  if (IsValidFolderDataIVText(text)) return QByteArray::fromHex(text.toLatin1());
  return QByteArray::fromHex(kFolderDataDefaultIV);
}

}  // namespace marlo::projects
