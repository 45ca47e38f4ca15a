/*
 * Supplies the folder-data key and IV, preferring the machine setting's texts when they pass
 * validation and otherwise using the built-in constants.
 */
#include "projects/fd_cipher_settings.h"

#include "core/machine_settings.h"

namespace marlo::projects {

namespace {

// Demands the exact length and hex digits only; with lowerOnly set, A to F are refused, so a key
// text with capitals falls back to the built-in key while the IV accepts both cases.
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

}  // namespace

bool IsValidFolderDataKeyText(const QString& text) {
  return IsHexText(text, 32, true);
}

bool IsValidFolderDataIVText(const QString& text) {
  return IsHexText(text, 16, false);
}

QByteArray FolderDataKey() {
  const QString text = core::ReadMachineSetting(kFolderDataKeyValue);
  // The key text's Latin-1 bytes are used as they are, not hex-decoded.
  if (IsValidFolderDataKeyText(text)) return text.toLatin1();
  return QByteArray(kFolderDataDefaultKey);
}

QByteArray FolderDataIV() {
  const QString text = core::ReadMachineSetting(kFolderDataIVValue);
  // The 16 hex digits decode to the 8 IV bytes.
  if (IsValidFolderDataIVText(text)) return QByteArray::fromHex(text.toLatin1());
  return QByteArray::fromHex(kFolderDataDefaultIV);
}

}  // namespace marlo::projects
