#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::projects {

// Key material of the folder-structure files (".fd"). Every file of every installation is
// enciphered with the same key and IV, so these are constants of the program, kept here in one
// place. An installation may override them in the machine hive (key SOFTWARE\Dunmarsh\marlo):
//   "FolderDataKey" - 32 lower-case hexadecimal characters; their ASCII bytes are the key
//   "FolderDataIV"  - 16 hexadecimal digits, the 8 bytes of the IV
// An override that is missing or malformed is ignored. Files written with other values cannot be
// read by installations that keep the built-in ones.

// The built-in key text: the 32 ASCII bytes themselves are the Blowfish key (256 bits); the hex
// text is not decoded.
inline constexpr char kFolderDataDefaultKey[] = "bd117cf8b4d996d364a209db21edc934";
// The built-in IV, as the hex text of its 8 bytes.
inline constexpr char kFolderDataDefaultIV[] = "3db7a6a673a40f87";

inline const QString kFolderDataKeyValue = QStringLiteral("FolderDataKey");
inline const QString kFolderDataIVValue = QStringLiteral("FolderDataIV");

// The key bytes and the 8 IV bytes in force: the machine hive's override when valid, else the
// built-in values. Reads the hive on each call; any thread.
QByteArray FolderDataKey();
QByteArray FolderDataIV();

// Validation of the override texts (also used by tools that write them).
bool IsValidFolderDataKeyText(const QString& text);
bool IsValidFolderDataIVText(const QString& text);

}  // namespace marlo::projects
