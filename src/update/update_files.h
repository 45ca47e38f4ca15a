#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::update {

// The files of an update on disk: the update folder with the download, the installer and the
// updater script, the installer saved on the desktop, and the updater that runs after the main
// window has closed. UI thread unless said otherwise.

inline const QString kUpdateDownloadName = QStringLiteral("MarloUpdate.tmp");
inline const QString kUpdateInstallerName = QStringLiteral("MarloUpdate.exe");
// The updater is a POSIX shell script on this platform.
inline const QString kUpdateScriptName = QStringLiteral("MarloUpdate.sh");
inline const QString kDesktopInstallerPrefix = QStringLiteral("ヴァントレルマルロ");

// "Dunmarsh/marlo/Update" under the user's application-data folder. Any thread.
QString UpdateFolder();
// The download's place in the update folder. Any thread.
QString UpdateDownloadPath();
// Deletes the update folder with everything in it, silently; a failure is ignored.
void DeleteUpdateFolder();
// Creates the update folder and deletes an old download in it; false when the folder cannot be
// made or the old download cannot be removed.
bool PrepareUpdateFolder();

// The "FileVersion" text of a Windows version resource inside the file (an installer built for
// the target systems carries one), as it is stored, untrimmed; empty when the file has none or
// cannot be read. Reads at most the first 64 MiB, bounds-checked. Any thread.
QString InstallerFileVersion(const QString& path);
// Same, from bytes already in memory.
QString FileVersionFromBytes(const QByteArray& bytes);
// "ヴァントレルマルロ" + the trimmed version + ".exe"; path separators in the version are left out.
QString DesktopInstallerName(const QString& fileVersion);

// The updater script's text: change to the installer's folder, run the installer with
// "/AUTOUPDATE2 /SILENT"; then run "reboot.sh" when the installer left one there, else change to
// the program's folder and start the program again with "NOUPDATED". Paths are quoted for the
// shell, whatever characters they hold.
QByteArray UpdaterScriptText(const QString& installerPath, const QString& programPath);

// "Update now": the download becomes the installer (replacing one there), executable; the
// updater script is written beside it and remembered as the pending updater. Returns false (and
// remembers nothing) when a step fails.
bool PrepareInstallNow(const QString& downloadPath, const QString& programPath);
// "Save to desktop": moves the download to the desktop under DesktopInstallerName (replacing);
// returns the new path, empty on failure.
QString SaveInstallerToDesktop(const QString& downloadPath);

// The updater that runs when the program ends (empty: none).
QString PendingUpdater();
void SetPendingUpdater(const QString& path);
void ClearPendingUpdater();
// Starts the pending updater when it names an existing file: the script with the shell and no
// arguments, anything else with "/AUTOUPDATE" "/SILENT" "/REBOOTPATH=<program path>". Detached,
// argument lists only. Returns whether something was started. Called after the main window closed.
bool StartPendingUpdater(const QString& programPath);

}  // namespace marlo::update
