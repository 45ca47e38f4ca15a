#pragma once

#include <QHash>
#include <QString>

namespace marlo::albumlink {

// An INI file of the older album application ("Profile.dat"), read the way the original
// platform's profile functions read it: "[section]" lines and "key=value" lines, section and key
// names trimmed and compared ignoring case, the first of several equal entries counting, values
// trimmed and freed from one pair of enclosing quotes, lines starting with ";" ignored. Text is
// the narrow encoding. A file that is missing or unreadable reads as empty values; only its first
// 4 MiB are read, which is far more than the application ever writes.
// A value object: read once on construction, then any thread may read it.
class TProfileDat {
 public:
  explicit TProfileDat(const QString& fileName);

  bool IsLoaded() const { return FLoaded; }
  // The value of key in section, or defaultValue when either is missing.
  QString ReadString(const QString& section, const QString& key,
                     const QString& defaultValue = QString()) const;

 private:
  bool FLoaded = false;
  QHash<QString, QHash<QString, QString>> FSections;  // lower-case section → lower-case key → value
};

// The folder name the older edition makes from its install folder for its per-user folder: the
// folder's short form (on this platform the path itself), without trailing delimiter, with each
// of " * ? \ / : < > | replaced by the digit 0. Pure; any thread.
QString ClassicFolderNameOf(const QString& installFolder);

// The data folder of an older edition whose executable is executablePath: the install folder
// when its "Profile.dat" has CHECKED=1 in [common], else the per-user folder below the
// application-data folder ("Pev Systems/Hollin" above major version 14, else "Pevsoft/Hollin");
// then the folder named by RootDir in [common] of that base folder's "Profile.dat" when it
// exists (a relative name is taken below the base folder), else the base folder itself.
// Reads files only; any thread.
QString ClassicDataFolder(const QString& executablePath, int majorVersion);

}  // namespace marlo::albumlink
