// The file calls the other layers reach the system through. Most of them are exercised by the
// folder operations, file streams and saves that use them; these are the cases their callers do
// not show: the errors of a folder flush, a listing and a handle, and the facts of a link.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <set>

#include "common/test_support.h"

namespace marlo::platform {
namespace {

QByteArray Bytes(const QString& path) {
  return QFile::encodeName(path);
}

// A folder flush reports what went wrong instead of passing silently.
TEST(FileSystem, FolderFlushOfAMissingFolderOrAFileFails) {
  const QString folder = test::MakeTempFolder(QStringLiteral("fsync"));
  EXPECT_TRUE(FlushFolder(Bytes(folder)));
  errno = 0;
  EXPECT_FALSE(FlushFolder(Bytes(folder + QStringLiteral("/missing"))));
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/file"), "x"));
  errno = 0;
  EXPECT_FALSE(FlushFolder(Bytes(folder + QStringLiteral("/file"))));
  EXPECT_EQ(errno, ENOTDIR);
}

TEST(FileSystem, ClosingTwiceAndEmptyPathsFailWithAReason) {
  const QString folder = test::MakeTempFolder(QStringLiteral("handle"));
  TFileHandle handle = OpenPath(Bytes(folder), ofFolder);
  ASSERT_TRUE(handle.Valid());
  EXPECT_TRUE(handle.Close());
  EXPECT_FALSE(handle.Valid());
  errno = 0;
  EXPECT_FALSE(handle.Close());
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_FALSE(OpenLongPath(QByteArray(), ofRead).Valid());
  EXPECT_EQ(errno, ENOENT);
  // A moved-from handle is empty; the one it went to is the open one.
  TFileHandle first = OpenPath(Bytes(folder), ofFolder);
  TFileHandle second = std::move(first);
  EXPECT_FALSE(first.Valid());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(second.Valid());
}

TEST(FileSystem, ListingNamesEveryEntryOnceWithoutTheDots) {
  const QString folder = test::MakeTempFolder(QStringLiteral("list"));
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/a.jpg"), "a"));
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(QFile::link(QStringLiteral("a.jpg"), folder + QStringLiteral("/link")));
  const TFileHandle handle = OpenPath(Bytes(folder), ofFolder);
  ASSERT_TRUE(handle.Valid());
  std::set<QByteArray> names;
  {
    TFolderReader reader(handle);
    ASSERT_TRUE(reader.Valid());
    TFolderReader::TItem item;
    while (reader.Next(item)) {
      EXPECT_TRUE(names.insert(item.Name).second) << item.Name.constData();
      if (item.Type == TEntryType::etUnknown) continue;  // a file system that does not tell
      if (item.Name == "sub") EXPECT_EQ(item.Type, TEntryType::etFolder);
      if (item.Name == "link") EXPECT_EQ(item.Type, TEntryType::etLink);
    }
    EXPECT_EQ(reader.Error(), 0);
  }
  EXPECT_EQ(names, (std::set<QByteArray>{"a.jpg", "link", "sub"}));
  // The caller's handle stays usable after the listing closed its own.
  TFileFacts facts;
  EXPECT_TRUE(FactsOf(handle, facts));
  EXPECT_TRUE(facts.IsFolder());

  errno = 0;
  TFolderReader missing(OpenPath(Bytes(folder + QStringLiteral("/missing")), ofFolder));
  EXPECT_FALSE(missing.Valid());
  TFolderReader::TItem item;
  EXPECT_FALSE(missing.Next(item));
}

TEST(FileSystem, LinkFactsAndTimesToTheNanosecond) {
  const QString folder = test::MakeTempFolder(QStringLiteral("facts"));
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/a.jpg"), "abc"));
  ASSERT_TRUE(QFile::link(QStringLiteral("a.jpg"), folder + QStringLiteral("/link")));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  TFileFacts own, target;
  ASSERT_TRUE(FactsAt(dir, "link", own, false));
  ASSERT_TRUE(FactsAt(dir, "link", target, true));
  EXPECT_TRUE(own.IsLink());
  EXPECT_TRUE(target.IsFile());
  EXPECT_EQ(target.Size, 3);
  EXPECT_NE(own.Inode, target.Inode);

  const TFileHandle file = OpenAt(dir, "a.jpg", ofReadWrite);
  ASSERT_TRUE(file.Valid());
  const TFileTime access{1000000000, 5}, write{1234567890, 987654321};
  ASSERT_TRUE(SetTimes(file, access, write));
  TFileFacts after;
  ASSERT_TRUE(FactsOf(file, after));
  EXPECT_EQ(after.WriteTime, write);
  EXPECT_EQ(after.WriteTime.Msecs(), 1234567890987);
  EXPECT_TRUE(SetWriteTime(Bytes(folder + QStringLiteral("/link")), TFileTime{2000000000, 0}));
  ASSERT_TRUE(FactsOf(file, after));
  EXPECT_EQ(after.WriteTime, (TFileTime{2000000000, 0}));
  EXPECT_EQ(after.AccessTime, access);  // left as it was
}

// The rename that never replaces keeps both entries when the name is taken.
TEST(FileSystem, RenameWithoutReplacingRefusesATakenName) {
  const QString folder = test::MakeTempFolder(QStringLiteral("rename"));
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/a"), "old"));
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/b"), "new"));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  errno = 0;
  EXPECT_FALSE(RenameNoReplaceAt(dir, "b", dir, "a"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test::ReadWholeFile(folder + QStringLiteral("/a")), QByteArray("old"));
  EXPECT_EQ(test::ReadWholeFile(folder + QStringLiteral("/b")), QByteArray("new"));
  EXPECT_TRUE(RenameNoReplaceAt(dir, "b", dir, "c"));
  EXPECT_EQ(test::ReadWholeFile(folder + QStringLiteral("/c")), QByteArray("new"));
}

// Only a file with no write permission for anyone is protected for every user, the
// administrator included.
TEST(FileSystem, AFileWithoutWriteBitsIsWriteProtected) {
  TFileFacts facts;
  facts.Type = TEntryType::etFile;
  facts.Permissions = 0444;
  EXPECT_TRUE(WriteProtectedForUs(facts));
}

}  // namespace
}  // namespace marlo::platform
