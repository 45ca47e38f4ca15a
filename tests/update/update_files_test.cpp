// The update folder, the installer's version and desktop name, the updater script and the start
// of the pending updater.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "common/other_file_system.h"
#include "platform/special_folders.h"
#include "update/update_files.h"
#include "update_standin.h"

namespace marlo::update {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// Waits (bounded, as a guard against a hang) until the file exists with some content.
QByteArray WaitForFile(const QString& path) {
  const QDeadlineTimer guard(30000);
  while (!guard.hasExpired()) {
    const QByteArray data = ReadWholeFile(path);
    if (data.endsWith('\n')) return data;
    QThread::msleep(20);
  }
  return ReadWholeFile(path);
}

// A stand-in program: a shell script that appends its arguments, one a line, to the record file.
void WriteRecorder(const QString& path, const QString& record, const QByteArray& tag) {
  QByteArray text = "#!/bin/sh\nrecord='" + record.toUtf8() + "'\n";
  text += "{ printf '%s' '" + tag +
          "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> \"$record\"\n";
  ASSERT_TRUE(WriteWholeFile(path, text));
  QFile::setPermissions(path,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(UpdateFolderTest, LiesInTheApplicationDataAndIsClearedWhole) {
  EXPECT_EQ(UpdateFolder(),
            platform::GetSpecialFolderPath(platform::CSIDL_APPDATA) + "/Dunmarsh/marlo/Update");
  EXPECT_EQ(QFileInfo(UpdateDownloadPath()).fileName(), QStringLiteral("MarloUpdate.tmp"));
  ASSERT_TRUE(PrepareUpdateFolder());
  ASSERT_TRUE(WriteWholeFile(UpdateDownloadPath(), "old"));
  ASSERT_TRUE(QDir().mkpath(UpdateFolder() + "/inner"));
  ASSERT_TRUE(PrepareUpdateFolder());
  EXPECT_FALSE(QFileInfo::exists(UpdateDownloadPath()));  // an old download goes
  DeleteUpdateFolder();
  EXPECT_FALSE(QFileInfo::exists(UpdateFolder()));
  DeleteUpdateFolder();  // nothing there: no complaint
}

TEST(InstallerVersion, IsReadFromTheVersionEntryAndTrimmedForTheDesktopName) {
  const QByteArray installer = test::TUpdateStandin::FakeInstaller(QStringLiteral(" 1.2.3 "), 5000);
  EXPECT_EQ(FileVersionFromBytes(installer), QStringLiteral(" 1.2.3 "));
  EXPECT_EQ(DesktopInstallerName(FileVersionFromBytes(installer)),
            QStringLiteral("ヴァントレルマルロ1.2.3.exe"));
  EXPECT_EQ(DesktopInstallerName(QString()), QStringLiteral("ヴァントレルマルロ.exe"));
  // A version text from a hostile file never leads out of the desktop.
  EXPECT_EQ(DesktopInstallerName(QStringLiteral(" 1.0/../../.bashrc ")),
            QStringLiteral("ヴァントレルマルロ1.0.....bashrc.exe"));
  EXPECT_EQ(DesktopInstallerName(QStringLiteral("..\\..\\x")),
            QStringLiteral("ヴァントレルマルロ....x.exe"));
  EXPECT_TRUE(FileVersionFromBytes(QByteArray(4000, 'x')).isEmpty());
  // Every cut of the file reads without fault: the version or nothing.
  for (qsizetype size = 0; size <= installer.size(); size += 7) {
    const QString version = FileVersionFromBytes(installer.left(size));
    EXPECT_TRUE(version.isEmpty() || QStringLiteral(" 1.2.3 ").startsWith(version));
  }
  // A key whose entry claims more bytes than the file has is skipped.
  QByteArray lying = installer;
  const qsizetype at = lying.indexOf(QByteArray("F\0i\0l\0e\0V", 9)) - 6;
  lying[at] = '\xFF';
  lying[at + 1] = '\xFF';
  EXPECT_TRUE(FileVersionFromBytes(lying.left(at + 200)).isEmpty());
}

TEST(UpdaterScript, RunsTheInstallerThenRestartsTheProgram) {
  // Folders with spaces and a quote: the script must keep each path whole.
  const QString root = test::MakeTempFolder(QStringLiteral("script"));
  const QString installerFolder = root + "/up date's";
  const QString programFolder = root + "/my \"prog\" $HOME";
  ASSERT_TRUE(QDir().mkpath(installerFolder));
  ASSERT_TRUE(QDir().mkpath(programFolder));
  const QString record = root + "/record.txt";
  const QString download = installerFolder + "/MarloUpdate.tmp";
  WriteRecorder(download, record, "installer");
  WriteRecorder(programFolder + "/marlo", record, "program");

  ClearPendingUpdater();
  ASSERT_TRUE(PrepareInstallNow(download, programFolder + "/marlo"));
  EXPECT_FALSE(QFileInfo::exists(download));
  const QString script = PendingUpdater();
  EXPECT_EQ(script, installerFolder + "/MarloUpdate.sh");
  EXPECT_TRUE(QFileInfo(installerFolder + "/MarloUpdate.exe").isExecutable());

  ASSERT_TRUE(StartPendingUpdater(programFolder + "/marlo"));
  const QDeadlineTimer guard(30000);
  QByteArray lines;
  while (!guard.hasExpired() && lines.count('\n') < 2) {
    QThread::msleep(20);
    lines = ReadWholeFile(record);
  }
  EXPECT_EQ(lines, QByteArray("installer [/AUTOUPDATE2] [/SILENT]\nprogram [NOUPDATED]\n"));
}

TEST(UpdaterScript, LeavesTheRestartToTheInstallersRebootScript) {
  const QString folder = test::MakeTempFolder(QStringLiteral("reboot"));
  const QString record = folder + "/record.txt";
  // The installer leaves reboot.sh beside itself; the script runs it instead of the program.
  QByteArray installer =
      "#!/bin/sh\necho 'echo reboot >> \"" + record.toUtf8() + "\"' > reboot.sh\n";
  ASSERT_TRUE(WriteWholeFile(folder + "/MarloUpdate.tmp", installer));
  WriteRecorder(folder + "/marlo", record, "program");
  ASSERT_TRUE(PrepareInstallNow(folder + "/MarloUpdate.tmp", folder + "/marlo"));
  ASSERT_TRUE(StartPendingUpdater(folder + "/marlo"));
  EXPECT_EQ(WaitForFile(record), QByteArray("reboot\n"));
}

TEST(PendingUpdater, AnInstallerIsStartedWithTheRebootPathAndAMissingOneNot) {
  const QString folder = test::MakeTempFolder(QStringLiteral("pending"));
  const QString record = folder + "/record.txt";
  WriteRecorder(folder + "/setup.run", record, "setup");
  SetPendingUpdater(folder + "/setup.run");
  ASSERT_TRUE(StartPendingUpdater(QStringLiteral("/opt/marlo/bin/marlo")));
  EXPECT_EQ(WaitForFile(record),
            QByteArray("setup [/AUTOUPDATE] [/SILENT] [/REBOOTPATH=/opt/marlo/bin/marlo]\n"));

  SetPendingUpdater(folder + "/gone.sh");
  EXPECT_FALSE(StartPendingUpdater(QStringLiteral("/opt/marlo/bin/marlo")));
  ClearPendingUpdater();
  EXPECT_FALSE(StartPendingUpdater(QStringLiteral("/opt/marlo/bin/marlo")));
}

TEST(SaveToDesktop, MovesTheDownloadUnderTheVersionedNameReplacingAnOldOne) {
  ASSERT_TRUE(PrepareUpdateFolder());
  const QByteArray installer =
      test::TUpdateStandin::FakeInstaller(QStringLiteral("  4.5.6\t"), 3000);
  ASSERT_TRUE(WriteWholeFile(UpdateDownloadPath(), installer));
  const QString desktop = platform::GetSpecialFolderPath(platform::CSIDL_DESKTOPDIRECTORY);
  ASSERT_TRUE(QDir().mkpath(desktop));
  ASSERT_TRUE(WriteWholeFile(desktop + "/ヴァントレルマルロ4.5.6.exe", "older"));
  EXPECT_EQ(SaveInstallerToDesktop(UpdateDownloadPath()), desktop + "/ヴァントレルマルロ4.5.6.exe");
  EXPECT_EQ(ReadWholeFile(desktop + "/ヴァントレルマルロ4.5.6.exe"), installer);
  EXPECT_FALSE(QFileInfo::exists(UpdateDownloadPath()));
  DeleteUpdateFolder();
}

// A full disk where the updater script goes: the installation is not prepared, no script (empty
// or cut) is left to be run at the program's end, and nothing is pending.
TEST(UpdaterScript, AFullDiskPreparesNothing) {
  const QString parent = test::MakeTempFolder(QStringLiteral("fullscript"));
  test::TSmallFileSystem disk(QFile::encodeName(parent), 64);
  MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk);
  const QString folder = disk.PathText();
  ASSERT_TRUE(WriteWholeFile(folder + "/MarloUpdate.tmp", "#!/bin/sh\nexit 0\n"));
  ASSERT_TRUE(disk.Fill());
  ClearPendingUpdater();
  EXPECT_FALSE(PrepareInstallNow(folder + "/MarloUpdate.tmp", folder + "/marlo"));
  EXPECT_TRUE(PendingUpdater().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(folder + "/MarloUpdate.sh"));
}

// The desktop on another, full file system: the installer is not saved, the copy saved there
// before stays as it was, and the download is still where it was.
TEST(SaveToDesktop, AFullDesktopKeepsTheOldCopyAndTheDownload) {
  const QString parent = test::MakeTempFolder(QStringLiteral("fulldesktop"));
  test::TSmallFileSystem disk(QFile::encodeName(parent), 64);
  MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk);
  const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(configHome.isEmpty());
  const QString userDirs = configHome + "/user-dirs.dirs";
  const QByteArray oldUserDirs = ReadWholeFile(userDirs);
  const bool hadUserDirs = QFileInfo::exists(userDirs);
  ASSERT_TRUE(QDir().mkpath(configHome));
  ASSERT_TRUE(WriteWholeFile(userDirs, "XDG_DESKTOP_DIR=\"" + disk.Path() + "\"\n"));
  const QString desktop = platform::GetSpecialFolderPath(platform::CSIDL_DESKTOPDIRECTORY);
  EXPECT_EQ(desktop, disk.PathText());

  ASSERT_TRUE(PrepareUpdateFolder());
  const QByteArray installer = test::TUpdateStandin::FakeInstaller(QStringLiteral("4.5.6"), 200000);
  ASSERT_TRUE(WriteWholeFile(UpdateDownloadPath(), installer));
  const QString saved = disk.PathText() + "/ヴァントレルマルロ4.5.6.exe";
  ASSERT_TRUE(WriteWholeFile(saved, "older"));
  ASSERT_TRUE(disk.Fill());
  EXPECT_EQ(SaveInstallerToDesktop(UpdateDownloadPath()), QString());
  EXPECT_EQ(ReadWholeFile(saved), "older");
  EXPECT_EQ(ReadWholeFile(UpdateDownloadPath()), installer);
  EXPECT_EQ(QDir(disk.PathText()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{".filler", "ヴァントレルマルロ4.5.6.exe"}));

  DeleteUpdateFolder();
  if (hadUserDirs)
    WriteWholeFile(userDirs, oldUserDirs);
  else
    QFile::remove(userDirs);
}

}  // namespace
}  // namespace marlo::update
