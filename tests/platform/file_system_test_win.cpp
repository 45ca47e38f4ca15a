// What the file calls do on Windows beyond the shared tests: the classic path limit and the
// longer paths past it, the read-only attribute as the permission bits, a folder flush, the
// resolved path in this program's form, and a handle handed over to a QFile.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "common/test_support.h"
#include "platform/file_system.h"

namespace marlo::platform {
namespace {

QByteArray Bytes(const QString& path) {
  return path.toUtf8();
}

TEST(FileSystemWindows, PathsPastTheClassicLimitOpenOnlyThroughTheLongCall) {
  const QString folder = test::MakeTempFolder(QStringLiteral("long"));
  QString deep = folder;
  TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  ASSERT_TRUE(dir.Valid());
  const QByteArray part(60, 'd');
  for (int i = 0; i < 5; ++i) {  // well past 260 characters
    ASSERT_TRUE(MakeFolderAt(dir, part, 0777)) << i << " errno " << errno;
    dir = OpenAt(dir, part, ofFolder);
    ASSERT_TRUE(dir.Valid()) << i << " errno " << errno;
    deep += QLatin1Char('/') + QString::fromLatin1(part);
  }
  ASSERT_GT(deep.size(), 300);
  TFileHandle file = OpenAt(dir, "photo.jpg", ofWrite | ofCreate);
  ASSERT_TRUE(file.Valid()) << errno;
  ASSERT_EQ(WriteSome(file, "abc", 3), 3);
  ASSERT_TRUE(file.Close());

  const QByteArray path = Bytes(deep + QStringLiteral("/photo.jpg"));
  errno = 0;
  EXPECT_FALSE(OpenPath(path, ofRead).Valid());
  EXPECT_EQ(errno, ENAMETOOLONG);
  TFileFacts facts;
  errno = 0;
  EXPECT_FALSE(FactsOfPath(path, facts, true));
  EXPECT_EQ(errno, ENAMETOOLONG);
  const TFileHandle opened = OpenLongPath(path, ofRead);
  ASSERT_TRUE(opened.Valid()) << errno;
  ASSERT_TRUE(FactsOf(opened, facts));
  EXPECT_EQ(facts.Size, 3);
  // Listing and removing down there work too.
  TFolderReader reader(dir);
  ASSERT_TRUE(reader.Valid());
  TFolderReader::TItem item;
  ASSERT_TRUE(reader.Next(item));
  EXPECT_EQ(item.Name, QByteArray("photo.jpg"));
  EXPECT_EQ(item.Type, TEntryType::etFile);
  EXPECT_FALSE(reader.Next(item));
  EXPECT_EQ(reader.Error(), 0);
  EXPECT_TRUE(RemoveAt(dir, "photo.jpg", false)) << errno;
}

TEST(FileSystemWindows, TheReadOnlyAttributeIsThePermissionBits) {
  const QString folder = test::MakeTempFolder(QStringLiteral("readonly"));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  TFileHandle file = OpenAt(dir, "a.jpg", ofReadWrite | ofCreate);
  ASSERT_TRUE(file.Valid());
  TFileFacts facts;
  ASSERT_TRUE(FactsOf(file, facts));
  EXPECT_EQ(facts.Permissions, 0666u);
  EXPECT_FALSE(WriteProtectedForUs(facts));
  ASSERT_TRUE(SetPermissions(file, 0444));
  ASSERT_TRUE(FactsOf(file, facts));
  EXPECT_EQ(facts.Permissions, 0444u);
  EXPECT_TRUE(WriteProtectedForUs(facts));
  EXPECT_FALSE(MayAccessAt(dir, "a.jpg", acWrite));
  EXPECT_TRUE(MayAccessAt(dir, "a.jpg", acRead));
  file = TFileHandle();
  errno = 0;
  EXPECT_FALSE(OpenAt(dir, "a.jpg", ofWrite).Valid());
  EXPECT_EQ(errno, EACCES);
  // A new file asked for without write bits is made read-only.
  TFileHandle created = OpenAt(dir, "b.jpg", ofWrite | ofCreate | ofExclusive, 0444);
  ASSERT_TRUE(created.Valid()) << errno;
  ASSERT_TRUE(FactsAt(dir, "b.jpg", facts, true));
  EXPECT_EQ(facts.Permissions, 0444u);
  // Folders take no read-only state.
  ASSERT_TRUE(FactsOf(dir, facts));
  EXPECT_TRUE(facts.IsFolder());
  EXPECT_EQ(facts.Permissions, 0777u);
}

TEST(FileSystemWindows, FoldersFlushAndResolveInThisProgramsForm) {
  const QString folder = test::MakeTempFolder(QStringLiteral("real"));
  ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("sub")));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  EXPECT_TRUE(FlushToDisk(dir));  // nothing to do for a folder, and no failure
  const QByteArray real = RealPath(Bytes(QDir::toNativeSeparators(folder + "/sub/../sub")));
  EXPECT_FALSE(real.contains('\\')) << real.constData();
  EXPECT_FALSE(real.startsWith("//?/")) << real.constData();
  EXPECT_EQ(QString::fromUtf8(real).compare(QDir(folder).canonicalPath() + QStringLiteral("/sub"),
                                            Qt::CaseInsensitive),
            0)
      << real.constData();
  EXPECT_TRUE(RealPath(Bytes(folder + QStringLiteral("/missing"))).isEmpty());
}

TEST(FileSystemWindows, AHandleHandedToAQFileReadsWritesAndFlushes) {
  const QString folder = test::MakeTempFolder(QStringLiteral("qfile"));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  {
    QFile file;
    ASSERT_TRUE(OpenQFile(file, OpenAt(dir, "a.dat", ofReadWrite | ofCreate | ofTruncate),
                          QIODevice::ReadWrite));
    // Binary: a line break stays one byte.
    EXPECT_EQ(file.write("one\ntwo"), 7);
    EXPECT_TRUE(file.flush());
    EXPECT_TRUE(FlushToDisk(file));
    EXPECT_TRUE(file.seek(0));
    EXPECT_EQ(file.readAll(), QByteArray("one\ntwo"));
  }
  EXPECT_EQ(test::ReadWholeFile(folder + QStringLiteral("/a.dat")), QByteArray("one\ntwo"));
  QFile none;
  EXPECT_FALSE(OpenQFile(none, OpenAt(dir, "missing", ofRead), QIODevice::ReadOnly));
}

// FILETIME counts 100 ns steps from 1601: the facts give seconds and nanoseconds from 1970, also
// before it, and a write time set by path leaves the access time.
TEST(FileSystemWindows, TimesInStepsOf100NanosecondsOnBothSidesOf1970) {
  const QString folder = test::MakeTempFolder(QStringLiteral("times"));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  const TFileHandle file = OpenAt(dir, "a.jpg", ofReadWrite | ofCreate);
  ASSERT_TRUE(file.Valid());
  const struct {
    TFileTime access, write;
  } cases[] = {
      {{1000000000, 500}, {1234567890, 987654300}},
      {{-1, 999999900}, {-86400 * 365, 100}},  // 1969 and 1969-01-01
      {{0, 0}, {4102444800, 0}},               // 1970 itself and 2100
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetTimes(file, c.access, c.write)) << errno;
    TFileFacts facts;
    ASSERT_TRUE(FactsOf(file, facts));
    EXPECT_EQ(facts.AccessTime, c.access) << c.access.Seconds;
    EXPECT_EQ(facts.WriteTime, c.write) << c.write.Seconds;
  }
  const TFileTime access{1000000000, 500};
  ASSERT_TRUE(SetTimes(file, access, access));
  EXPECT_TRUE(SetWriteTime(Bytes(folder + QStringLiteral("/a.jpg")), TFileTime{2000000000, 0}));
  TFileFacts facts;
  ASSERT_TRUE(FactsOf(file, facts));
  EXPECT_EQ(facts.WriteTime, (TFileTime{2000000000, 0}));
  EXPECT_EQ(facts.AccessTime, access);
}

}  // namespace
}  // namespace marlo::platform
