/*
 * Parses a narrow-encoded INI profile into a hash of lower-cased section names to hashes of
 * lower-cased keys, and uses two such profiles to find an older edition's data folder. TProfileDat
 * does all its parsing in the constructor; ReadString then only looks values up, normalising its
 * arguments the way the parser normalised the file. ClassicDataFolder reads the install folder's
 * profile to choose a base folder, then the base folder's profile for a RootDir that may move the
 * data elsewhere.
 */
#include "albumlink/profile_dat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/ansi.h"
#include "platform/special_folders.h"

namespace marlo::albumlink {

namespace {

// Bytes past this count are never parsed, so the last line read from a longer file may be cut
// short.
constexpr qint64 kMaxProfileBytes = 4 * 1024 * 1024;

// Strips one pair of matching quotes, double or single: "\"abc\"" gives abc, while "\"abc'" and a
// lone quote come back unchanged.
QString Unquote(const QString& value) {
  if (value.size() >= 2 &&
      (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

}  // namespace

TProfileDat::TProfileDat(const QString& fileName) {
  QFile file(fileName);
  // A file that cannot be opened leaves FLoaded false and no sections, so every ReadString returns
  // its default.
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray bytes = file.read(kMaxProfileBytes);
  // Drops a UTF-8 byte-order mark so that it cannot hide the "[" of the first line.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  FLoaded = true;
  QHash<QString, QString>* section = nullptr;
  for (const QByteArray& rawLine : bytes.split('\n')) {
    const QString line = core::AnsiToString(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      const qsizetype close = line.indexOf(QLatin1Char(']'));
      // A header without "]" takes the rest of the line, so "[ Common" gives common.
      const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
      section = &FSections[name];  // a repeated section continues the first one
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines before the first header and lines whose "=" is missing or comes first, since
    // they have no key.
    if (!section || eq <= 0) continue;
    const QString key = line.left(eq).trimmed().toLower();
    // contains() keeps the first value of a key that appears twice in a section, also across
    // repeated headers.
    if (!section->contains(key)) section->insert(key, Unquote(line.mid(eq + 1).trimmed()));
  }
}

QString TProfileDat::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
  const auto s = FSections.constFind(section.trimmed().toLower());
  if (s == FSections.constEnd()) return defaultValue;
  const auto v = s->constFind(key.trimmed().toLower());
  return v == s->constEnd() ? defaultValue : *v;
}

QString ClassicFolderNameOf(const QString& installFolder) {
  QString name = installFolder;
  // Chopping stops at one character; "C:\App\" becomes "C:\App" here and "C00App" after the loop
  // below.
  while (name.size() > 1 && (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))))
    name.chop(1);
  for (QChar& c : name)
    if (QStringLiteral("\"*?\\/:<>|").contains(c)) c = QLatin1Char('0');
  return name;
}

QString ClassicDataFolder(const QString& executablePath, int majorVersion) {
  const QString installFolder = QFileInfo(executablePath).absolutePath();
  const QString profileName = QStringLiteral("Profile.dat");
  QString base;
  if (TProfileDat(installFolder + QLatin1Char('/') + profileName)
          .ReadString(QStringLiteral("common"), QStringLiteral("CHECKED")) == QLatin1String("1")) {
    base = installFolder;
  } else {
    const QString vendor =
        majorVersion > 14 ? QStringLiteral("Pev Systems/Hollin") : QStringLiteral("Pevsoft/Hollin");
    base = platform::GetSpecialFolderPath(platform::CSIDL_APPDATA) + QLatin1Char('/') + vendor +
           QLatin1Char('/') + ClassicFolderNameOf(installFolder);
  }
  const QString rootDir = TProfileDat(base + QLatin1Char('/') + profileName)
                              .ReadString(QStringLiteral("common"), QStringLiteral("RootDir"));
  if (!rootDir.isEmpty()) {
    const QFileInfo root(QDir(base).absoluteFilePath(rootDir));
    // Only an existing directory counts; a relative RootDir has been resolved against the base
    // folder, not the working folder.
    if (root.isDir()) return QDir::cleanPath(root.absoluteFilePath());
  }
  return base;
}

}  // namespace marlo::albumlink
