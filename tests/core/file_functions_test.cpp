/*
 * Checks the path, name, volume, time, shell-query and desktop helpers against fixed tables and
 * against real folders made with test::MakeTempFolder. Each TEST stands alone. The time-zone test
 * changes TZ for the whole process and puts the old value back at its end. The desktop test
 * installs a recording fake through platform::InstallDesktopServices and uninstalls it before
 * comparing what was recorded.
 */
#include "core/file_functions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/test_support.h"
#include "platform/desktop_services.h"

namespace marlo::core {
namespace {

// Every helper is run on the same inputs, so the table shows how leading and trailing runs of
// delimiters are handled.
TEST(FileFunctions, DelimiterHelpers) {
  struct TCase {
    QString in, leadStripped, trailStripped, withLead, withTrail;
  };
  // Runs are handled as one delimiter. "///a/b///" loses its whole leading run when stripped, and
  // WithLeadingDelimiter collapses that run to one "/". Empty input and "/" both become "/"
  // through the With helpers.
  const TCase cases[] = {
      {"", "", "", "/", "/"},
      {"/", "", "", "/", "/"},
      {"a/b", "a/b", "a/b", "/a/b", "a/b/"},
      {"///a/b///", "a/b///", "///a/b", "/a/b///", "///a/b/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(StripLeadingDelimiters(c.in), c.leadStripped);
    EXPECT_EQ(StripTrailingDelimiters(c.in), c.trailStripped);
    EXPECT_EQ(WithLeadingDelimiter(c.in), c.withLead);
    EXPECT_EQ(WithTrailingDelimiter(c.in), c.withTrail);
  }
  // Album paths keep their own delimiter.
  EXPECT_EQ(WithTrailingDelimiter(QStringLiteral("仕分先\\A\\\\"), QLatin1Char('\\')),
            QStringLiteral("仕分先\\A\\"));
}

TEST(FileFunctions, ReplaceInvalidFileNameChars) {
  EXPECT_EQ(ReplaceInvalidFileNameChars(QStringLiteral("a\"b*c?d\\e/f:g<h>i|j 写真.jpg")),
            QStringLiteral("a-b-c-d-e-f-g-h-i-j 写真.jpg"));
}

TEST(FileFunctions, IsInsidePathAndSamePath) {
  // inside holds only when path lies strictly below base. same ignores a single trailing
  // delimiter, so "/A/" and "/A" match. "/A" against "/AB" shows that a prefix counts only at a
  // delimiter boundary.
  struct TCase {
    const char* base;
    const char* path;
    bool inside;
    bool same;
  };
  // Disk names are identified exactly on this platform: case matters.
  const TCase cases[] = {
      {"/A", "/A", false, true},     {"/A/", "/A", false, true},
      {"/A", "/AB", false, false},   {"/A", "/A/B", true, false},
      {"/A/", "/A/B/", true, false}, {"/A", "/a/b", false, false},
      {"/a", "/A", false, false},    {"/A/B", "/A", false, false},
      {"/", "/x", true, false},      {"/写真", "/写真/日", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " | " + c.path);
    EXPECT_EQ(IsInsidePath(QString::fromUtf8(c.base), QString::fromUtf8(c.path)), c.inside);
    EXPECT_EQ(SamePath(QString::fromUtf8(c.base), QString::fromUtf8(c.path)), c.same);
  }
}

TEST(FileFunctions, CompareTextIgnoresCaseAndCompareFileNamesKeepsNamesApart) {
  // CompareText ignores case, so "abc.JPG" and "ABC.jpg" give 0.
  EXPECT_EQ(CompareText(QStringLiteral("abc.JPG"), QStringLiteral("ABC.jpg")), 0);
  EXPECT_LT(CompareText(QStringLiteral("a"), QStringLiteral("B")), 0);
  EXPECT_GT(CompareText(QStringLiteral("b"), QStringLiteral("A")), 0);
  // Equal ignoring case, so ordered by the exact comparison, never equal.
  const int r = CompareFileNames(QStringLiteral("A.JPG"), QStringLiteral("a.jpg"));
  // A zero here would let two distinct names on a case-sensitive disk count as duplicates.
  EXPECT_NE(r, 0);
  // Swapping the arguments must negate the result exactly, so sorting stays consistent.
  EXPECT_EQ(CompareFileNames(QStringLiteral("a.jpg"), QStringLiteral("A.JPG")), -r);
  EXPECT_EQ(CompareFileNames(QStringLiteral("a.jpg"), QStringLiteral("a.jpg")), 0);
  // Case never outweighs the letters themselves.
  EXPECT_LT(CompareFileNames(QStringLiteral("a2"), QStringLiteral("A3")), 0);
  // "A2" against "a3" is already decided by 2 before 3 in the case-blind step, so the capital A
  // cannot reverse the order.
  EXPECT_LT(CompareFileNames(QStringLiteral("A2"), QStringLiteral("a3")), 0);
}

TEST(FileFunctions, VolumeRecordOfAPathOnNoVolume) {
  TDriveInfoRec rec;
  EXPECT_FALSE(GetVolumeRecord(QStringLiteral("/marlo-no-such-volume-4711/photos"), rec));
  // A failed lookup still fills the record: serial -1, name "Unknown" and DRIVE_NO_ROOT_DIR.
  EXPECT_EQ(rec.VolumeSerial, -1);
  EXPECT_EQ(rec.VolumeName, QStringLiteral("Unknown"));
  EXPECT_EQ(rec.DriveType, DRIVE_NO_ROOT_DIR);
  // The root is taken from the path text alone, as its first component, even though nothing exists
  // there.
  EXPECT_EQ(rec.RootPath, QStringLiteral("/marlo-no-such-volume-4711"));
  // No drive part at all: a cleared record.
  EXPECT_FALSE(GetVolumeRecord(QStringLiteral("relative/path"), rec));
  EXPECT_TRUE(rec.RootPath.isEmpty());
  // This cleared record has DriveType 0 rather than DRIVE_NO_ROOT_DIR, which tells the two kinds
  // of failure apart.
  EXPECT_EQ(rec.DriveType, 0);
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions returning
// void. On a failed stat the zeroed struct gives device 0.
dev_t DeviceOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_dev;
}

TEST(FileFunctions, VolumeRecordOfARealPathIsItsMountPoint) {
  const QString folder = test::MakeTempFolder();
  TDriveInfoRec rec;
  ASSERT_TRUE(GetVolumeRecord(folder, rec));
  EXPECT_GE(rec.DriveType, DRIVE_REMOVABLE);
  // The root keeps no trailing delimiter unless it is the bare "/".
  EXPECT_TRUE(rec.RootPath == QLatin1String("/") || !rec.RootPath.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(IsInsidePath(rec.RootPath, folder) || rec.RootPath == folder);
  // The root is on the same file system as the folder, and its parent on another.
  EXPECT_EQ(DeviceOf(rec.RootPath), DeviceOf(folder));
  // The check is skipped for "/" because its parent is itself.
  if (rec.RootPath != QLatin1String("/")) {
    // QFileInfo::path() gives the parent folder. A different st_dev there proves that RootPath is
    // the top of its mount and not merely some folder on it.
    EXPECT_NE(DeviceOf(QFileInfo(rec.RootPath).path()), DeviceOf(rec.RootPath));
  }
  // ExtractFileDrive must give the same root as the volume record for the same path.
  EXPECT_EQ(ExtractFileDrive(folder), rec.RootPath);
  // A missing folder on a mounted volume still has the volume's record.
  TDriveInfoRec missing;
  EXPECT_TRUE(GetVolumeRecord(folder + QStringLiteral("/gone/deeper"), missing));
  EXPECT_EQ(missing.RootPath, rec.RootPath);
  EXPECT_EQ(missing.VolumeSerial, rec.VolumeSerial);
}

TEST(FileFunctions, ForceFolderNeedsADrivePart) {
  const QString folder = test::MakeTempFolder();
  // Creates all three missing levels in one call.
  EXPECT_TRUE(ForceFolder(folder + QStringLiteral("/a/b/c")));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/a/b/c")).isDir());
  // Neither a relative path nor an empty one has a drive part, so both return false and create
  // nothing.
  EXPECT_FALSE(ForceFolder(QStringLiteral("relative/x")));
  EXPECT_FALSE(ForceFolder(QString()));
}

TEST(FileFunctions, ExpandLongPath) {
  const QString folder = test::MakeTempFolder();
  QDir().mkpath(folder + QStringLiteral("/sub"));
  // Both the ".." step and the doubled trailing delimiters are resolved: "/sub/../sub//" becomes
  // "/sub".
  EXPECT_EQ(ExpandLongPath(folder + QStringLiteral("/sub/../sub//")),
            folder + QStringLiteral("/sub"));
  // A path that does not exist gives an empty string, so the expansion is more than text cleanup.
  EXPECT_EQ(ExpandLongPath(folder + QStringLiteral("/none")), QString());
  // GetShortPath gives back the existing folder without its trailing delimiter.
  EXPECT_EQ(GetShortPath(folder + QStringLiteral("/sub/")), folder + QStringLiteral("/sub"));
}

TEST(FileFunctions, DateTimeConvention) {
  // An invalid QDateTime and 0.0 map to each other, so 0.0 means "no time" in both directions.
  EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
  EXPECT_FALSE(DateTimeToQDateTime(0.0).isValid());
  const QDateTime noon(QDate(1899, 12, 31), QTime(12, 0), Qt::LocalTime);
  // Whole days count from 1899-12-30 and the fraction is the time of day. 1899-12-31 is day 1, and
  // noon adds 0.5, giving 1.5.
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(noon), 1.5);
  const QDateTime before(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime);
  // Before the start day the fraction keeps its sign as a time of day. 1899-12-29 is day -1, and
  // 06:00 is 0.25 of a day, so the value is -1.25, not -0.75.
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(before), -1.25);
  EXPECT_EQ(DateTimeToQDateTime(-1.25), before);
  const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 59, 500), Qt::LocalTime);
  // The round trip keeps the 500 ms on a leap day.
  EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(when)), when);
}

// A UTC time (as folder listings give them) converts to the same local day count as the same
// instant in local time, across zones, daylight-saving changes and dates before 1970 and 1900.
TEST(FileFunctions, UtcTimesConvertLikeLocalTimes) {
  // TZ is saved because qputenv changes it for the whole process and for every later test.
  const QByteArray oldZone = qgetenv("TZ");
  const QDateTime instants[] = {
      QDateTime(QDate(2024, 3, 10), QTime(6, 59, 59), Qt::UTC),  // just before a US change
      QDateTime(QDate(2024, 3, 10), QTime(7, 0, 0), Qt::UTC),    // just after it
      QDateTime(QDate(2024, 11, 3), QTime(5, 30, 0, 250), Qt::UTC),
      QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 999), Qt::UTC),
      QDateTime(QDate(1969, 12, 31), QTime(23, 0, 0, 500), Qt::UTC),
      QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC),
  };
  // The zones cover: no offset, a fixed offset without daylight saving, a northern daylight-saving
  // zone, and a southern one with a half-hour offset.
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Australia/Adelaide"}) {
    qputenv("TZ", zone);
    // tzset makes the C library read the new TZ. Without it, local conversions could keep using
    // the previous zone.
    tzset();
    for (const QDateTime& utc : instants) {
      SCOPED_TRACE(std::string(zone) + " " + utc.toString(Qt::ISODateWithMs).toStdString());
      EXPECT_DOUBLE_EQ(QDateTimeToDateTime(utc), QDateTimeToDateTime(utc.toLocalTime()));
    }
  }
  // An empty saved value is restored by unsetting TZ.
  if (oldZone.isEmpty())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldZone);
  // tzset is called again so the last test zone is not left cached.
  tzset();
}

TEST(FileFunctions, FileTimes) {
  // 2000-01-01 00:00 UTC as a file time.
  const int64_t ticks = 946684800LL * 10000000 + 116444736000000000LL;
  const QDateTime utc(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(ticks), QDateTimeToDateTime(utc));
  try {
    // A negative tick count must raise rather than give a date.
    FileTimeToDateTime(-1);
    FAIL();
  } catch (const EFileFunctionsError& e) {
    // The message starts with the function name, then "Raised in EFileFunctionsError. ( " and the
    // detail.
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("FileTimeToDateTimeEx Raised in EFileFunctionsError. ( ")));
  }

  const QString folder = test::MakeTempFolder();
  const QString file = folder + QStringLiteral("/p.jpg");
  ASSERT_TRUE(test::WriteWholeFile(file, "x"));
  const QDateTime stamp(QDate(2021, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
  {
    // The QFile lives only in this block, so it is closed before the time is read back.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  // The modification time reads back as a local QDateTime equal to the stamp to the second.
  EXPECT_EQ(DateTimeToQDateTime(GetFileUpdateDateTime(file)), stamp);
  const QString gone = folder + QStringLiteral("/gone.jpg");
  try {
    GetFileUpdateDateTime(gone);
    FAIL();
  } catch (const EFileFunctionsError& e) {
    // For a missing file the message wraps the Japanese text "failed to open the file" around the
    // path in parentheses.
    EXPECT_EQ(e.Message(), QStringLiteral("GetFileUpdateDateTime Raised in EFileFunctionsError. "
                                          "( ファイルのオープンに失敗しました。( %1 ) )")
                               .arg(gone));
  }
}

TEST(FileFunctions, ShellQueries) {
  const QString folder = test::MakeTempFolder();
  const QString src = folder + QStringLiteral("/src");
  const QString dst = folder + QStringLiteral("/dst");
  QDir().mkpath(src + QStringLiteral("/inner"));
  QDir().mkpath(dst);
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/f.jpg"), "x"));
  EXPECT_TRUE(IsFileSystemFolder(src));
  EXPECT_FALSE(IsFileSystemFolder(folder + QStringLiteral("/f.jpg")));
  EXPECT_FALSE(IsFileSystemFolder(folder + QStringLiteral("/none")));
  // A missing path has no attributes at all, giving 0.
  EXPECT_EQ(GetShellAttributes(folder + QStringLiteral("/none")), 0u);
  EXPECT_TRUE(CanShellCopy(src) && CanShellMove(src) && CanShellDelete(src) && CanShellRename(src));
  EXPECT_TRUE(CanCopyFolderTo(src, dst));
  EXPECT_TRUE(CanMoveFolderTo(src, dst));
  // A folder cannot be copied into its own subfolder.
  EXPECT_FALSE(CanCopyFolderTo(src, src + QStringLiteral("/inner")));
  // A file cannot be the destination of a folder move.
  EXPECT_FALSE(CanMoveFolderTo(src, folder + QStringLiteral("/f.jpg")));
  // The root of a file system cannot be moved.
  EXPECT_FALSE(CanShellMove(QStringLiteral("/")));
  EXPECT_EQ(GetSysIconIndex(src, false), -1);
}

TEST(FileFunctions, SpecialFoldersAndNames) {
  // CSIDL_APPDATA maps to the cleaned XDG_DATA_HOME. An unknown id such as 9999 gives an empty
  // string.
  EXPECT_EQ(GetSpecialFolder(platform::CSIDL_APPDATA),
            QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")));
  EXPECT_TRUE(GetSpecialFolder(9999).isEmpty());
  EXPECT_FALSE(GetComputerNameText().isEmpty());
  // The computer name is never longer than 15 characters.
  EXPECT_LE(GetComputerNameText().size(), 15);
  EXPECT_FALSE(GetUserNameText().isEmpty());
}

// Records what the desktop was asked to do.
class TFakeDesktop : public platform::TDesktopServices {
 public:
  // One entry per call, in call order, each prefixed with its kind, so the test can check both
  // which command was made and with what path.
  QStringList Calls;
  bool OpenFolder(QObject*, const QString& folder) override {
    Calls << QStringLiteral("folder:") + folder;
    return true;
  }
  bool OpenFile(QObject*, const QString& file) override {
    Calls << QStringLiteral("file:") + file;
    return true;
  }
  bool ShowProperties(QObject*, const QString& file) override {
    Calls << QStringLiteral("props:") + file;
    return true;
  }
};

TEST(FileFunctions, DesktopCommandsGoThroughTheInstalledServices) {
  // The fallback has no properties window and refuses paths that do not exist.
  EXPECT_FALSE(ShowProperties(nullptr, QStringLiteral("/")));
  EXPECT_FALSE(OpenWithShell(nullptr, QStringLiteral("/marlo-none/x.jpg")));
  auto fake = std::make_shared<TFakeDesktop>();
  // From here on, all three desktop commands go to the fake instead of the fallback.
  platform::InstallDesktopServices(fake);
  EXPECT_TRUE(OpenExplorerAt(nullptr, QStringLiteral("/a")));
  EXPECT_TRUE(OpenWithShell(nullptr, QStringLiteral("/a/b.jpg")));
  EXPECT_TRUE(ShowProperties(nullptr, QStringLiteral("/a/b.jpg")));
  // The fake is uninstalled before the check, so a failed expectation cannot leave it installed
  // for later tests.
  platform::InstallDesktopServices(nullptr);
  // Each command reached its own service method exactly once, in the order it was issued.
  EXPECT_EQ(fake->Calls, QStringList({QStringLiteral("folder:/a"), QStringLiteral("file:/a/b.jpg"),
                                      QStringLiteral("props:/a/b.jpg")}));
}

}  // namespace
}  // namespace marlo::core
