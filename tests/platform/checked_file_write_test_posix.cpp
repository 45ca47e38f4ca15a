// The checked save on Linux: permission bits and links at the name, a full disk (a small file
// system of its own), and the hive never written through or blocked by what stands in its place.
#include "platform/checked_file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/fifo_watchdog.h"
#include "common/other_file_system.h"
#include "common/test_support.h"
#include "platform/registry.h"

namespace marlo::platform {
namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A link at the name is replaced, not written through; a replaced file keeps its permission bits.
TEST(CheckedFileWrite, KeepsPermissionBitsAndReplacesALink) {
  const QString folder = test::MakeTempFolder(QStringLiteral("checked"));
  const QString path = folder + QStringLiteral("/list.dat");
  ASSERT_TRUE(test::WriteWholeFile(path, "old"));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  WriteFileChecked(path, QByteArray(3 << 20, 'n'));
  EXPECT_EQ(test::ReadWholeFile(path), QByteArray(3 << 20, 'n'));
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const QString target = folder + QStringLiteral("/elsewhere.dat");
  ASSERT_TRUE(test::WriteWholeFile(target, "target"));
  const QString link = folder + QStringLiteral("/link.dat");
  ASSERT_EQ(::symlink("elsewhere.dat", QFile::encodeName(link).constData()), 0);
  WriteFileChecked(link, "new");
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_EQ(test::ReadWholeFile(link), "new");
  EXPECT_EQ(test::ReadWholeFile(target), "target");
  EXPECT_EQ(Entries(folder), (QStringList{"elsewhere.dat", "link.dat", "list.dat"}));
}

// A full disk: the write fails, the old file stays as it was and nothing is left behind.
TEST(CheckedFileWrite, FullDiskKeepsTheOldFile) {
  const QString parent = test::MakeTempFolder(QStringLiteral("full"));
  test::TSmallFileSystem disk(QFile::encodeName(parent), 64);
  ASSERT_FALSE(disk.Path().isEmpty()) << disk.Why().toStdString();
  const QString path = disk.PathText() + QStringLiteral("/list.dat");
  WriteFileChecked(path, "the old contents");
  ASSERT_TRUE(disk.Fill());
  for (const qsizetype size : {qsizetype(10), qsizetype(100000)}) {
    EXPECT_THROW(WriteFileChecked(path, QByteArray(size, 'x')), ECheckedWriteError);
    EXPECT_EQ(test::ReadWholeFile(path), "the old contents");
    EXPECT_EQ(Entries(disk.PathText()), (QStringList{".filler", "list.dat"}));
  }
}

// The registry hive on a full disk: the write is refused with an error and the hive keeps what
// it held.
TEST(CheckedFileWrite, FullDiskKeepsTheRegistryHive) {
  const QString parent = test::MakeTempFolder(QStringLiteral("fullhive"));
  test::TSmallFileSystem disk(QFile::encodeName(parent), 64);
  ASSERT_FALSE(disk.Path().isEmpty()) << disk.Why().toStdString();
  qputenv("MARLO_REGISTRY_DIR", disk.Path());
  const QString key = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger(QStringLiteral("Kept"), 5);
  }
  const QString hive = TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER);
  const QByteArray before = test::ReadWholeFile(hive);
  ASSERT_TRUE(before.contains("Kept"));
  ASSERT_TRUE(disk.Fill());
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    // Small, so that a buffering writer would only meet the full disk when it commits.
    reg.WriteString(QStringLiteral("Lost"), QStringLiteral("small"));
    EXPECT_THROW(reg.CloseKey(), ERegistryException);
  }
  EXPECT_EQ(test::ReadWholeFile(hive), before);
  qputenv("MARLO_REGISTRY_DIR", QFile::encodeName(test::MakeTempFolder(QStringLiteral("hive"))));
}

// A symbolic link or a FIFO in the hive's place: never followed, never blocking; it counts as a
// damaged hive and is moved aside before the first save puts a regular file there.
TEST(CheckedFileWrite, HiveRefusesLinksAndFifos) {
  const QString key = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config");
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link");
    const QString dir = test::MakeTempFolder(QStringLiteral("hive"));
    qputenv("MARLO_REGISTRY_DIR", QFile::encodeName(dir));
    const QString hive = TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER);
    const QString target = dir + QStringLiteral("/target.reg");
    const QByteArray targetBytes =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Dunmarsh\\marlo\\Config]\r\n"
        "\"Foreign\"=dword:00000001\r\n";
    if (fifo) {
      ASSERT_EQ(::mkfifo(QFile::encodeName(hive).constData(), 0644), 0);
    } else {
      ASSERT_TRUE(test::WriteWholeFile(target, targetBytes));
      ASSERT_EQ(
          ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(hive).constData()), 0);
    }
    test::TFifoWatchdog watchdog({QFile::encodeName(hive)});
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(key, true));
      EXPECT_FALSE(reg.ValueExists(QStringLiteral("Foreign")));  // not read through the link
      reg.WriteInteger(QStringLiteral("Written"), 7);
    }
    EXPECT_FALSE(watchdog.Fired()) << "the hive blocked on the FIFO";
    const QFileInfo info(hive);
    EXPECT_TRUE(info.isFile() && !info.isSymLink());
    EXPECT_TRUE(test::ReadWholeFile(hive).contains("Written"));
    if (!fifo) EXPECT_EQ(test::ReadWholeFile(target), targetBytes);
    const QStringList kept = QDir(dir).entryList(
        {QStringLiteral("HKEY_CURRENT_USER.reg.damaged-*")}, QDir::AllEntries | QDir::System);
    EXPECT_EQ(kept.size(), 1);
    struct stat st;
    EXPECT_TRUE(!kept.isEmpty() &&
                ::lstat(QFile::encodeName(dir + u'/' + kept[0]).constData(), &st) == 0 &&
                (fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)))
        << "the link or FIFO itself is kept aside";
  }
}

}  // namespace
}  // namespace marlo::platform
