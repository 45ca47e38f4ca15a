/*
 * Manages the update's files on disk: the update folder and download path, moving a finished
 * download into the installer or onto the desktop, and the shell script that runs the installer
 * and restarts the program. It also holds a process-wide pending-updater path under a mutex.
 * PrepareInstallNow clears that path first and sets it only after every step succeeds, and
 * StartPendingUpdater later reads it and launches it detached. The desktop name comes from the
 * FileVersion string scanned out of the installer's bytes.
 */
#include "update/update_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <mutex>

#include "core/file_transfer.h"
#include "core/log_file.h"
#include "platform/checked_file_write.h"
#include "platform/special_folders.h"

namespace marlo::update {

namespace {

const QString kLogTag = QStringLiteral("TUpdateFiles");
// Version resources are looked for only in the file's first 64 MiB. A resource beyond that yields
// an empty version.
constexpr qint64 kMaxVersionScan = 64LL * 1024 * 1024;

// Guards the pending-updater path, so it can be read and set from any thread.
std::mutex PendingLock;

QString& PendingPath() {
  static QString path;
  return path;
}

// The text in single quotes for the shell; a quote inside becomes '\''.
QByteArray ShellQuote(const QString& text) {
  // Example: it's becomes 'it'\''s'. The quote closes, an escaped quote follows, and a new quote
  // opens.
  QByteArray bytes = text.toUtf8();
  bytes.replace('\'', "'\\''");
  return '\'' + bytes + '\'';
}

uint16_t Word(const QByteArray& bytes, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// Moves a file, replacing the target only by a complete copy; across file systems the copy is
// checked before the source goes (a full disk fails the move and leaves the old target).
bool MoveReplacing(const QString& from, const QString& to) {
  const QFileInfo target(to);
  core::TShellProblem problem;
  if (core::MoveFileTo(from, target.absolutePath(), target.fileName(), true, problem)) return true;
  core::WriteLogTagged(kLogTag,
                       QStringLiteral("%1 not moved to %2: %3").arg(from, to, problem.Text));
  return false;
}

}  // namespace

QString UpdateFolder() {
  return platform::GetSpecialFolderPath(platform::CSIDL_APPDATA) +
         QStringLiteral("/Dunmarsh/marlo/Update");
}

QString UpdateDownloadPath() {
  return UpdateFolder() + u'/' + kUpdateDownloadName;
}

void DeleteUpdateFolder() {
  QDir(UpdateFolder()).removeRecursively();
}

bool PrepareUpdateFolder() {
  if (!QDir().mkpath(UpdateFolder())) return false;
  const QString download = UpdateDownloadPath();
  return !QFileInfo::exists(download) || QFile::remove(download);
}

QString FileVersionFromBytes(const QByteArray& bytes) {
  // A version string entry: wLength, wValueLength, wType, the key "FileVersion" with its
  // terminator in UTF-16LE, padding to 32 bits (the value starts 32 bytes into the entry), the
  // value in UTF-16LE up to its terminator, all inside wLength bytes.
  static const QByteArray key = [] {
    const QString text = QStringLiteral("FileVersion");
    QByteArray k;
    // Each Latin character followed by a zero byte gives its UTF-16LE form, and the two zero bytes
    // appended last are the terminator.
    for (QChar c : text) k.append(static_cast<char>(c.unicode() & 0xFF)).append('\0');
    return k.append('\0').append('\0');
  }();
  qsizetype from = 0;
  while (true) {
    // Matches are tried in turn. A match that does not fit an entry resumes the search one byte
    // later.
    const qsizetype at = bytes.indexOf(key, from);
    if (at < 0) return QString();
    from = at + 1;
    // The key starts after the three 16-bit header words, so the entry begins six bytes before it.
    const qsizetype entry = at - 6;
    if (entry < 0) continue;
    const uint16_t length = Word(bytes, entry);
    const uint16_t type = Word(bytes, entry + 4);
    // Only types 0 and 1 are accepted. An entry shorter than its 32-byte header, or one running
    // past the data, is skipped as a false match.
    if (type > 1 || length < 32 || entry + length > bytes.size()) continue;
    QString value;
    // Reads UTF-16LE units from offset 32 until a zero unit or the entry's end. A unit split by
    // that end is dropped.
    for (qsizetype p = entry + 32; p + 1 < entry + length; p += 2) {
      const uint16_t c = Word(bytes, p);
      if (c == 0) break;
      value.append(QChar(c));
    }
    return value;
  }
}

QString InstallerFileVersion(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return FileVersionFromBytes(file.read(kMaxVersionScan));
}

QString DesktopInstallerName(const QString& fileVersion) {
  // The version comes from the downloaded file: it names a file on the desktop, never a path.
  QString version = fileVersion.trimmed();
  // Separators and NUL are stripped, so a version of 1/2 gives 12 and the name stays inside the
  // desktop folder.
  version.remove(QLatin1Char('/'));
  version.remove(QLatin1Char('\\'));
  version.remove(QChar(0));
  return kDesktopInstallerPrefix + version + QStringLiteral(".exe");
}

QByteArray UpdaterScriptText(const QString& installerPath, const QString& programPath) {
  const QFileInfo installer(installerPath);
  const QFileInfo program(programPath);
  QByteArray text;
  text += "#!/bin/sh\n";
  text += "# Written by marlo: runs the downloaded installer, then starts marlo again.\n";
  // "|| exit 1" stops the script when the folder is gone, rather than running the rest from
  // elsewhere.
  text += "cd " + ShellQuote(installer.absolutePath()) + " || exit 1\n";
  text += ShellQuote(QStringLiteral("./") + installer.fileName()) + " /AUTOUPDATE2 /SILENT\n";
  text += "if [ -e reboot.sh ]; then\n";
  text += "  sh ./reboot.sh\n";
  text += "else\n";
  text += "  cd " + ShellQuote(program.absolutePath()) + " || exit 1\n";
  // The program is started in the background, so the script ends without waiting for it.
  text += "  " + ShellQuote(QStringLiteral("./") + program.fileName()) + " NOUPDATED &\n";
  text += "fi\n";
  return text;
}

bool PrepareInstallNow(const QString& downloadPath, const QString& programPath) {
  // Cleared first, so a failure at any later step leaves no updater to run.
  ClearPendingUpdater();
  const QString folder = QFileInfo(downloadPath).absolutePath();
  const QString installer = folder + u'/' + kUpdateInstallerName;
  const QString script = folder + u'/' + kUpdateScriptName;
  if (!MoveReplacing(downloadPath, installer)) return false;
  const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup;
  // Owner read, write and execute, plus group read and execute; without the execute bit the script
  // could not run the installer.
  if (!QFile::setPermissions(installer, executable)) return false;
  try {
    platform::WriteFileChecked(script, UpdaterScriptText(installer, programPath));
  } catch (const platform::ECheckedWriteError& e) {
    core::WriteLogTagged(kLogTag,
                         QStringLiteral("updater script not written: %1").arg(e.Message()));
    return false;
  }
  // The result is ignored because StartPendingUpdater runs the script through /bin/sh, which needs
  // no execute bit.
  QFile::setPermissions(script, executable);
  SetPendingUpdater(script);
  core::WriteLogTagged(kLogTag, QStringLiteral("installer ready: %1").arg(installer));
  return true;
}

QString SaveInstallerToDesktop(const QString& downloadPath) {
  const QString desktop = platform::GetSpecialFolderPath(platform::CSIDL_DESKTOPDIRECTORY);
  if (desktop.isEmpty() || !QDir().mkpath(desktop)) return QString();
  const QString target = desktop + u'/' + DesktopInstallerName(InstallerFileVersion(downloadPath));
  if (!MoveReplacing(downloadPath, target)) return QString();
  core::WriteLogTagged(kLogTag, QStringLiteral("installer saved: %1").arg(target));
  return target;
}

QString PendingUpdater() {
  std::lock_guard lock(PendingLock);
  return PendingPath();
}

void SetPendingUpdater(const QString& path) {
  std::lock_guard lock(PendingLock);
  PendingPath() = path;
}

void ClearPendingUpdater() {
  SetPendingUpdater(QString());
}

bool StartPendingUpdater(const QString& programPath) {
  const QString path = PendingUpdater();
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  const QFileInfo info(path);
  bool started = false;
  // The case-insensitive .sh test picks how to launch. Any other file is treated as the installer
  // itself and is told where the program lives.
  if (info.suffix().compare(QStringLiteral("sh"), Qt::CaseInsensitive) == 0) {
    started = QProcess::startDetached(QStringLiteral("/bin/sh"), {info.absoluteFilePath()},
                                      info.absolutePath());
  } else {
    started = QProcess::startDetached(info.absoluteFilePath(),
                                      {QStringLiteral("/AUTOUPDATE"), QStringLiteral("/SILENT"),
                                       QStringLiteral("/REBOOTPATH=") + programPath},
                                      info.absolutePath());
  }
  core::WriteLogTagged(
      kLogTag, QStringLiteral("updater %1: %2")
                   .arg(started ? QStringLiteral("started") : QStringLiteral("not started"), path));
  return started;
}

}  // namespace marlo::update
