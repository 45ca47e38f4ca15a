/*
 * Checks how TTesmaroApplications finds installed editions from uninstall registry entries, orders
 * them, selects one, and carries the selection to and from the configuration. It also checks how
 * TTesmaroAppItem derives major versions, editions and an older edition's data folder. Refresh
 * must run before Items, Selected or Count are read. The window hooks are static, so the test that
 * sets them resets them before it ends. One test starts this same binary again to run a disabled
 * test in a process whose environment names no library.
 */
#include "albumlink/tesmaro_applications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "albumlink/album_test_support.h"
#include "albumlink/qorvix_library.h"
#include "common/test_support.h"
#include "core/config_item.h"
#include "core/errors.h"
#include "core/log_file.h"
#include "platform/registry.h"

namespace marlo::albumlink {
namespace {

using test::TAlbumLinkRegistryFixture;

TEST(AlbumLinkAppItemTest, MajorVersionAndEditionRules) {
  const struct {
    const char* Version;
    int Major;
  } versions[] = {{"14.0.2.1", 14}, {"13.5", 13}, {".5", 0},  {"", 0},   {"15,1,0", 15},
                  {"16", 16},       {",3", 0},    {"x.1", 0}, {"9.", 9}, {"14.2,3", 14}};
  // The major version is the digits before the first '.' or ',' or before the end. Text that is
  // empty or does not start with a digit gives 0: "9." gives 9, "16" gives 16, ".5" and "x.1" give
  // 0.
  for (const auto& c : versions)
    EXPECT_EQ(TTesmaroAppItem::MajorVersionOf(QString::fromUtf8(c.Version)), c.Major) << c.Version;
  const struct {
    const char* Name;
    uint8_t Edition;
  } names[] = {{"テスマロ Professional", teProfessional},
               {"テスマロ STANDARD", teStandard},
               {"テスマロ professional standard", teProfessional},
               {"テスマロ Lite", teOther}};
  // When both words appear, Professional wins, and the match ignores case; neither word gives
  // teOther.
  for (const auto& c : names)
    EXPECT_EQ(TTesmaroAppItem::EditionOf(QString::fromUtf8(c.Name)), c.Edition) << c.Name;
}

class AlbumLinkDiscoveryTest : public TAlbumLinkRegistryFixture {};

TEST_F(AlbumLinkDiscoveryTest, AnUninstallCommandWithoutQuotesKeepsItsEdition) {
  // "<folder>/unins000.exe /SILENT /LOG=x/y" without quotes, with and without spaces in the path.
  for (const char* folderName : {"plain", "with space"}) {
    // Each pass moves KHollin.EXE out of the folder InstallClassic made and into one whose path
    // may contain a space. It then points an unquoted UninstallString there, with switches that
    // themselves contain '/'.
    const QString folder =
        test::MakeTempFolder(QStringLiteral("classic")) + u'/' + QString::fromUtf8(folderName);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = InstallClassic(
        QStringLiteral("ヴァントレル テスマロ15 %1").arg(QString::fromUtf8(folderName)),
        QStringLiteral("テスマロ15"), QStringLiteral("15.0"), true);
    ASSERT_TRUE(QFile::rename(first + QStringLiteral("/KHollin.EXE"),
                              folder + QStringLiteral("/KHollin.EXE")));
    ASSERT_TRUE(test::WriteFile(folder + QStringLiteral("/unins000.exe"), "x"));
    platform::TRegistry registry(platform::TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(
        QStringLiteral(
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ヴァントレル テスマロ15 %1")
            .arg(QString::fromUtf8(folderName)),
        true));
    registry.WriteString(QStringLiteral("UninstallString"),
                         folder + QStringLiteral("/unins000.exe /SILENT /LOG=x/y"));
    registry.CloseKey();
  }
  TTesmaroApplications apps;
  apps.Refresh();
  // Both entries must be listed, so the unquoted command is handled whether or not the folder name
  // has a space.
  EXPECT_EQ(apps.Count(), 2);
}

TEST_F(AlbumLinkDiscoveryTest, ListsTheEditionsByTheRules) {
  const struct {
    const char* Key;
    const char* Display;
    const char* Version;
    bool Exe;
  } entries[] = {
      {"ヴァントレル テスマロ14 Standard", "テスマロ14 Standard", "14.0.0.1", true},
      {"ヴァントレル テスマロ14 Professional", "テスマロ14 Professional", "14.0.0.1", true},
      {"ヴァントレル テスマロ13 Professional", "テスマロ13 Professional", "13.9", true},
      {"ヴァントレル テスマロ15", "テスマロ15", "15.2", true},
      {"ヴァントレル テスマロ15 Professional", "テスマロ15 Professional", "15.1", true},
      {"ヴァントレル アルバム", "アルバム", "20.0", true},
      {"テスマロ only", "テスマロ", "20.0", true},
      {"ヴァントレル テスマロ no exe", "no exe", "20.0", false},
      {"ヴァントレル テスマロ dot", "dot", ".5", true},
  };
  // Not listed are the 13.9 entry, the アルバム and テスマロ-only entries, the entry without an exe, and
  // the ".5" entry, whose major version is 0.
  for (const auto& e : entries)
    InstallClassic(QString::fromUtf8(e.Key), QString::fromUtf8(e.Display),
                   QString::fromUtf8(e.Version), e.Exe);
  TTesmaroApplications apps;
  apps.Refresh();
  QStringList listed;
  for (const auto& item : apps.Items()) listed << item->DisplayName();
  // Higher major versions come first. Within one major version, Professional comes before the
  // plain name, which comes before Standard.
  EXPECT_EQ(listed,
            (QStringList{QStringLiteral("テスマロ15 Professional"), QStringLiteral("テスマロ15"),
                         QStringLiteral("テスマロ14 Professional"),
                         QStringLiteral("テスマロ14 Standard")}));
  ASSERT_NE(apps.Selected(), nullptr);
  EXPECT_EQ(apps.Selected()->DisplayName(), QStringLiteral("テスマロ15 Professional"));
  // ProductName is a separate value from DisplayName, as the "Product " prefix shows.
  EXPECT_EQ(apps.Selected()->ProductName(), QStringLiteral("Product テスマロ15 Professional"));
  EXPECT_FALSE(apps.Selected()->IsCurrentEdition());
}

TEST_F(AlbumLinkDiscoveryTest, TheCurrentEditionComesFirstAndSelectionFollowsTheConfiguration) {
  InstallClassic(QStringLiteral("ヴァントレル テスマロ16 Standard"),
                 QStringLiteral("テスマロ16 Standard"), QStringLiteral("16.0"), true);
  InstallClassic(QStringLiteral("ヴァントレル テスマロ14 Professional"),
                 QStringLiteral("テスマロ14 Professional"), QStringLiteral("14.3"), true);
  // InstallNova returns the folder whose TESM.exe becomes the current edition's program.
  const QString nova = InstallNova();
  TTesmaroApplications apps;
  apps.Refresh();
  ASSERT_EQ(apps.Count(), 3);
  // The current edition sorts ahead of the classic major 16. It has no data folder of its own and
  // is selected after Refresh.
  const auto first = apps.Items().front();
  EXPECT_TRUE(first->IsCurrentEdition());
  EXPECT_EQ(first->DisplayName(), QStringLiteral("ヴァントレル テスマロNova"));
  EXPECT_EQ(first->ExePath(), nova + QStringLiteral("/TESM.exe"));
  EXPECT_TRUE(first->DataFolder().isEmpty());
  EXPECT_EQ(apps.Selected(), first);

  core::TNorkaConfigItem config;
  const struct {
    int Version;
    uint8_t Edition;
    const char* Selected;
  } cases[] = {{14, teProfessional, "テスマロ14 Professional"},
               {16, teStandard, "テスマロ16 Standard"},
               {16, teProfessional, "テスマロ16 Standard"},  // no match: unchanged
               {6, teProfessional, "テスマロ16 Standard"}};  // 6 and below: not applied
  for (const auto& c : cases) {
    config.SetUseTesmaroVersion(c.Version);
    config.SetUseTesmaroEdition(c.Edition);
    // Each case starts from the selection left by the previous one. That is why a case with no
    // match still shows the 16 Standard chosen just before.
    apps.ApplyConfiguration(config);
    EXPECT_EQ(apps.Selected()->DisplayName(), QString::fromUtf8(c.Selected)) << c.Version;
  }
  // Items are Nova, 16 Standard and 14 Professional, so index 2 stores version 14 and
  // teProfessional.
  apps.Select(apps.Items()[2]);
  apps.StoreConfiguration(config);
  EXPECT_EQ(config.UseTesmaroVersion(), 14);
  EXPECT_EQ(config.UseTesmaroEdition(), teProfessional);
}

TEST_F(AlbumLinkDiscoveryTest, OlderEditionsAreShownAndClosedThroughTheWindowHooks) {
  InstallClassic(QStringLiteral("ヴァントレル テスマロ14"), QStringLiteral("テスマロ14"),
                 QStringLiteral("14.0"), true);
  TTesmaroApplications apps;
  apps.Refresh();
  ASSERT_NE(apps.Selected(), nullptr);
  QStringList calls;
  // The hooks are shared by the whole process. The close hook throws to show that its error
  // reaches the caller of CloseSelectedClassic.
  TTesmaroApplications::SetClassicWindowHooks(
      {[&](const TTesmaroAppItem& item) { calls << QStringLiteral("show ") + item.DisplayName(); },
       [&](const TTesmaroAppItem& item) {
         calls << QStringLiteral("close ") + item.DisplayName();
         throw ETesmaroControlError(QStringLiteral("テスマロの終了に失敗しました。"));
       }});
  apps.BootSelected();
  EXPECT_THROW(apps.CloseSelectedClassic(), ETesmaroControlError);
  // The hooks are reset so later tests in this process cannot call lambdas that capture this
  // test's locals.
  TTesmaroApplications::SetClassicWindowHooks({});
  apps.BootSelected();  // no hook: nothing happens
  EXPECT_EQ(calls,
            (QStringList{QStringLiteral("show テスマロ14"), QStringLiteral("close テスマロ14")}));
}

// Run in a process of its own (the bridge library, once bound, stays bound for the process),
// with the library's path naming nothing: starting the current edition says why it cannot, in
// the error the main window shows and in the log, instead of doing nothing.
TEST_F(AlbumLinkDiscoveryTest, DISABLED_StartingTheCurrentEditionWithoutItsLibrarySaysWhy) {
  // The parent test below sets this to a path under a folder that does not exist.
  const QString missing = qEnvironmentVariable("MARLO_QORVIX_LIBRARY");
  ASSERT_FALSE(missing.isEmpty());
  ASSERT_FALSE(QFileInfo::exists(missing));
  InstallNova();
  TTesmaroApplications apps;
  apps.Refresh();
  ASSERT_NE(apps.Selected(), nullptr);
  ASSERT_TRUE(apps.Selected()->IsCurrentEdition());
  const QString logFolder = test::MakeTempFolder(QStringLiteral("bootlog"));
  ASSERT_TRUE(core::OpenLogFile(logFolder, QStringLiteral("marlo.log")));
  QString message;
  try {
    apps.BootSelected();
  } catch (const TQorvixLibrary::ELoadError& e) {
    message = e.Message();
  }
  core::CloseLogFile();
  EXPECT_TRUE(message.startsWith(
      QStringLiteral("テスマロNovaとの連携ライブラリ Qorvix を読み込めませんでした。")))
      << message.toStdString();
  EXPECT_TRUE(message.contains(missing)) << message.toStdString();
  const QString log =
      QString::fromUtf8(test::ReadWholeFile(logFolder + QStringLiteral("/marlo.log")));
  EXPECT_TRUE(log.contains(missing)) << log.toStdString();
}

// Runs this same binary again with the variable set, because a library bound once stays bound for
// the whole process.
TEST_F(AlbumLinkDiscoveryTest, StartingTheCurrentEditionWithoutItsLibrarySaysWhy) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(
      QStringLiteral("MARLO_QORVIX_LIBRARY"),
      test::MakeTempFolder(QStringLiteral("nolib")) + QStringLiteral("/none/libQorvix.so"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=AlbumLinkDiscoveryTest.DISABLED_"
                              "StartingTheCurrentEditionWithoutItsLibrarySaysWhy")});
  // Waits up to 60 seconds. A child that hangs is killed and waited for, so it does not outlive
  // the test.
  const bool ended = child.waitForFinished(60000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
  ASSERT_TRUE(ended) << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // An exit code of 0 alone would also hold if the filter matched no test, so the summary line
  // proves that the disabled test ran and passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

TEST_F(AlbumLinkDiscoveryTest, DataFolderFollowsTheProfiles) {
  const QString install =
      InstallClassic(QStringLiteral("ヴァントレル テスマロ14"), QStringLiteral("テスマロ14"),
                     QStringLiteral("14.0"), true);
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QString mangled = install;
  // Only '/' is replaced. This matches ClassicFolderNameOf only while the temporary install path
  // has no other special characters.
  mangled.replace(QLatin1Char('/'), QLatin1Char('0'));
  const QString exe = install + QStringLiteral("/KHollin.EXE");
  // Without a profile: below the application data, named after the install folder.
  EXPECT_EQ(TTesmaroAppItem::ClassicDataFolder(exe, 14),
            appData + QStringLiteral("/Pevsoft/Hollin/") + mangled);
  EXPECT_EQ(TTesmaroAppItem::ClassicDataFolder(exe, 15),
            appData + QStringLiteral("/Pev Systems/Hollin/") + mangled);
  // "CHECKED=1" keeps the data in the install folder; its "RootDir" moves it when it exists.
  ASSERT_TRUE(test::WriteWholeFile(install + QStringLiteral("/Profile.dat"),
                                   "[common]\r\nCHECKED = 1\r\nRootDir=/no/such/folder\r\n"));
  // Spaces around '=' are accepted, and a RootDir that does not exist leaves the data in the
  // install folder.
  EXPECT_EQ(TTesmaroAppItem::ClassicDataFolder(exe, 14), install);
  const QString moved = test::MakeTempFolder(QStringLiteral("moved"));
  ASSERT_TRUE(test::WriteWholeFile(install + QStringLiteral("/Profile.dat"),
                                   QStringLiteral("[other]\nRootDir=/x\n[COMMON]\nchecked=1\n"
                                                  "RootDir=%1/./\n")
                                       .arg(moved)
                                       .toUtf8()));
  // RootDir under [other] is ignored, [COMMON] and "checked" match regardless of case, and the
  // "/./" tail is normalised away.
  EXPECT_EQ(TTesmaroAppItem::ClassicDataFolder(exe, 14), moved);
}

}  // namespace
}  // namespace marlo::albumlink
