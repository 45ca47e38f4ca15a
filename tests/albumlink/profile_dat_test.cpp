/*
 * Checks the Profile.dat reader and the two helpers built on it. TProfileDat parses sections and
 * keys from a file. ClassicFolderNameOf turns an install path into a single folder name, and
 * ClassicDataFolder picks an older edition's data folder from the per-user and install-folder
 * profiles. The last test writes profiles one after another into the same folders, so each of its
 * expectations depends on the files left by the steps before it.
 */
#include "albumlink/profile_dat.h"

#include <gtest/gtest.h>

#include <QDir>

#include "common/test_support.h"
#include "platform/special_folders.h"

namespace {

using marlo::albumlink::ClassicDataFolder;
using marlo::albumlink::ClassicFolderNameOf;
using marlo::albumlink::TProfileDat;
namespace t = marlo::test;

TEST(ProfileDat, ReadsValuesTheWayTheProfileFunctionsDo) {
  const QString path = t::MakeTempFolder() + QStringLiteral("/Profile.dat");
  // Each line probes one parsing rule. The UTF-8 mark and the line before any section are skipped,
  // and spaces around keys and values are trimmed. A line without '=' is no entry, "[ common ]" is
  // trimmed and continues the first common section, and a bracket left open still names a section.
  ASSERT_TRUE(t::WriteWholeFile(path,
                                "\xEF\xBB\xBF; comment\r\n"
                                "orphan=before any section\r\n"
                                "[Common]\r\n"
                                "  CHECKED = 1  \r\n"
                                "RootDir=\"D:\\\\Tesmaro Data\"\r\n"
                                "checked=2\r\n"
                                "Name=本棚\r\n"
                                "Empty=\r\n"
                                "noequals\r\n"
                                "[other]\n"
                                "CHECKED=3\n"
                                "[ common ]\n"
                                "Late=yes\n"
                                "[unterminated\n"
                                "k=v\n"));
  const TProfileDat profile(path);
  EXPECT_TRUE(profile.IsLoaded());
  struct TCase {
    const char* Section;
    const char* Key;
    QString Want;
  };
  const TCase cases[] = {
      {"common", "CHECKED", QStringLiteral("1")},  // section and key ignore case, first one wins
      {"COMMON", "rootdir", QStringLiteral("D:\\\\Tesmaro Data")},  // quotes removed
      {"common", "Name", QStringLiteral("本棚")},
      {"common", "Empty", QString()},
      {"common", "Late", QStringLiteral("yes")},  // a repeated section continues the first
      {"other", "CHECKED", QStringLiteral("3")},
      {"unterminated", "k", QStringLiteral("v")},
      {"common", "orphan", QStringLiteral("<none>")},
      {"common", "noequals", QStringLiteral("<none>")},
      {"missing", "CHECKED", QStringLiteral("<none>")},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(profile.ReadString(QString::fromLatin1(c.Section), QString::fromLatin1(c.Key),
                                 QStringLiteral("<none>")),
              c.Want)
        << c.Section << "/" << c.Key;

  // A path that names no file loads nothing; reads then give the default, which is an empty string
  // when none is passed.
  const TProfileDat missing(path + QStringLiteral(".none"));
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_TRUE(missing.ReadString(QStringLiteral("common"), QStringLiteral("CHECKED")).isEmpty());
  // A binary file reads as whatever lines it happens to hold, without failing.
  QByteArray noise(70000, '\0');
  // The bytes follow a fixed, repeatable pattern rather than random data, so a failure replays the
  // same way. The result below is not checked: the case passes as long as reading returns.
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) & 0xFF);
  ASSERT_TRUE(t::WriteWholeFile(path, noise));
  TProfileDat(path).ReadString(QStringLiteral("common"), QStringLiteral("RootDir"));
}

TEST(ProfileDat, FolderNameOfTheInstallFolder) {
  // Each separator, the colon and the characters Windows forbids in names become '0', and one
  // trailing separator is dropped. For example, "C:\" becomes "C00" because the colon and the
  // backslash each turn into '0'.
  EXPECT_EQ(ClassicFolderNameOf(QStringLiteral("/opt/Vantrel/KH15/")),
            QStringLiteral("0opt0Vantrel0KH15"));
  EXPECT_EQ(ClassicFolderNameOf(QStringLiteral("C:\\Program Files\\Tesmaro\\")),
            QStringLiteral("C00Program Files0Tesmaro"));
  EXPECT_EQ(ClassicFolderNameOf(QStringLiteral("/a\"b*c?d<e>f|g")),
            QStringLiteral("0a0b0c0d0e0f0g"));
}

TEST(ProfileDat, DataFolderOfAnOlderEdition) {
  const QString install = t::MakeTempFolder(QStringLiteral("install"));
  const QString exe = install + QStringLiteral("/KHollin.EXE");
  const QString appData = marlo::platform::GetSpecialFolderPath(marlo::platform::CSIDL_APPDATA);
  const QString name = ClassicFolderNameOf(install);
  const QString perUser15 = appData + QStringLiteral("/Pev Systems/Hollin/") + name;
  const QString perUser14 = appData + QStringLiteral("/Pevsoft/Hollin/") + name;

  // No Profile.dat: the per-user folder, whose vendor part depends on the major version.
  EXPECT_EQ(ClassicDataFolder(exe, 15), perUser15);
  EXPECT_EQ(ClassicDataFolder(exe, 14), perUser14);

  // RootDir of the per-user folder's Profile.dat, only when it names an existing folder.
  ASSERT_TRUE(QDir().mkpath(perUser15));
  const QString elsewhere = t::MakeTempFolder(QStringLiteral("shelves"));
  ASSERT_TRUE(t::WriteWholeFile(perUser15 + QStringLiteral("/Profile.dat"),
                                "[common]\nRootDir=" + elsewhere.toUtf8() + "/\n"));
  // RootDir was written with a trailing '/', which is dropped before the result is compared with
  // elsewhere.
  EXPECT_EQ(ClassicDataFolder(exe, 15), elsewhere);
  ASSERT_TRUE(t::WriteWholeFile(perUser15 + QStringLiteral("/Profile.dat"),
                                "[common]\nRootDir=" + elsewhere.toUtf8() + "/gone\n"));
  // A RootDir naming a folder that does not exist falls back to the per-user folder itself.
  EXPECT_EQ(ClassicDataFolder(exe, 15), perUser15);

  // CHECKED=1 in the install folder: the install folder is the base, and its own RootDir counts.
  ASSERT_TRUE(t::WriteWholeFile(install + QStringLiteral("/Profile.dat"), "[common]\nCHECKED=1\n"));
  EXPECT_EQ(ClassicDataFolder(exe, 15), install);
  ASSERT_TRUE(QDir(install).mkdir(QStringLiteral("data")));
  ASSERT_TRUE(t::WriteWholeFile(install + QStringLiteral("/Profile.dat"),
                                "[common]\nCHECKED=1\nRootDir=data\n"));
  // A relative RootDir is taken from the install folder, so "data" resolves to install + "/data".
  EXPECT_EQ(ClassicDataFolder(exe, 15), install + QStringLiteral("/data"));
  ASSERT_TRUE(
      t::WriteWholeFile(install + QStringLiteral("/Profile.dat"), "[common]\nCHECKED=01\n"));
  // The per-user Profile.dat still holds the "/gone" RootDir written above, so the fallback is the
  // per-user folder and not its RootDir.
  EXPECT_EQ(ClassicDataFolder(exe, 15), perUser15)
      << "only the text \"1\" selects the install folder";
}

}  // namespace
