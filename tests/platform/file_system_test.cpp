// The file calls the other layers reach the system through. Most of them are exercised by the
// folder operations, file streams and saves that use them; these are the cases their callers do
// not show: the errors of a folder flush, a listing and a handle, and the facts of a link.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <functional>
#include <set>
#include <vector>

#include "common/test_support.h"

namespace marlo::platform {
namespace {

// The file calls take UTF-8 on every system (QFile::encodeName is the ANSI code page on Windows).
QByteArray Bytes(const QString& path) {
  return path.toUtf8();
}

// A symbolic link made by the system's own means: 0, or the errno of the failure. (On Windows
// Qt's link is a shell shortcut, a plain file; a real link needs the right to make one, which an
// account without it lacks: EPERM; an emulation of Win32 may make none at all: ENOSYS.)
int MakeTestLink(const QString& folder, const char* target, const char* name) {
#ifdef _WIN32
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  return MakeLinkAt(target, dir, name) ? 0 : errno;
#else
  return QFile::link(QString::fromUtf8(target), folder + u'/' + QString::fromUtf8(name)) ? 0 : EIO;
#endif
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
  // Where no link can be made (see MakeTestLink) the listing is checked without one.
  const int linked = MakeTestLink(folder, "a.jpg", "link");
  if (linked != EPERM && linked != ENOSYS) ASSERT_EQ(linked, 0);
  std::set<QByteArray> expected{"a.jpg", "sub"};
  if (linked == 0)
    expected.insert("link");
  else
    RecordProperty("link", "none: the system makes no symbolic links here");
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
      if (item.Name == "a.jpg") EXPECT_EQ(item.Type, TEntryType::etFile);
      if (item.Name == "sub") EXPECT_EQ(item.Type, TEntryType::etFolder);
      if (item.Name == "link") EXPECT_EQ(item.Type, TEntryType::etLink);
    }
    EXPECT_EQ(reader.Error(), 0);
  }
  EXPECT_EQ(names, expected);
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
  const int linked = MakeTestLink(folder, "a.jpg", "link");
  if (linked == EPERM) GTEST_SKIP() << "this account may not make symbolic links";
  if (linked == ENOSYS) GTEST_SKIP() << "this system makes no symbolic links";
  ASSERT_EQ(linked, 0);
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
  // In steps of 100 ns, the finest that Windows keeps.
  const TFileTime access{1000000000, 500}, write{1234567890, 987654300};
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

// The errno codes the folder operations compare, whatever the system's own codes are.
TEST(FileSystem, FailuresCarryThePosixCodes) {
  const QString folder = test::MakeTempFolder(QStringLiteral("codes"));
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/file"), "f"));
  ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("full")));
  ASSERT_TRUE(test::WriteWholeFile(folder + QStringLiteral("/full/inner"), "i"));
  ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("sub")));
  ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("other")));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  ASSERT_TRUE(dir.Valid());
  struct TCase {
    const char* what;
    std::function<bool()> call;
    std::set<int> codes;
  };
  const std::vector<TCase> cases = {
      {"open a missing name", [&] { return OpenAt(dir, "missing", ofRead).Valid(); }, {ENOENT}},
      {"open a file as a folder", [&] { return OpenAt(dir, "file", ofFolder).Valid(); }, {ENOTDIR}},
      {"open a folder for writing", [&] { return OpenAt(dir, "sub", ofWrite).Valid(); }, {EISDIR}},
      {"create a taken name",
       [&] { return OpenAt(dir, "file", ofWrite | ofCreate | ofExclusive).Valid(); },
       {EEXIST}},
      {"make a taken folder", [&] { return MakeFolderAt(dir, "sub", 0777); }, {EEXIST}},
      {"remove a full folder", [&] { return RemoveAt(dir, "full", true); }, {ENOTEMPTY, EEXIST}},
      {"remove a file as a folder", [&] { return RemoveAt(dir, "file", true); }, {ENOTDIR}},
      {"remove a folder as a file", [&] { return RemoveAt(dir, "sub", false); }, {EISDIR, EPERM}},
      {"rename a file over a folder", [&] { return RenameAt(dir, "file", dir, "sub"); }, {EISDIR}},
      {"rename a folder over a file", [&] { return RenameAt(dir, "sub", dir, "file"); }, {ENOTDIR}},
      {"rename a folder over a full one",
       [&] { return RenameAt(dir, "sub", dir, "full"); },
       {ENOTEMPTY, EEXIST}},
      {"rename a missing name", [&] { return RenameAt(dir, "missing", dir, "x"); }, {ENOENT}},
      {"list a file",
       [&] { return TFolderReader(OpenAt(dir, "file", ofFolder)).Valid(); },
       {ENOTDIR}},
  };
  for (const TCase& c : cases) {
    errno = 0;
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_TRUE(c.codes.count(errno)) << c.what << ": errno " << errno;
  }
  // And what goes through: a folder replaces an empty one, as rename does.
  EXPECT_TRUE(RenameAt(dir, "sub", dir, "other"));
  TFileFacts facts;
  EXPECT_TRUE(FactsAt(dir, "other", facts, false) && facts.IsFolder());
  EXPECT_FALSE(FactsAt(dir, "sub", facts, false));
}

// A file without write permission can still be removed and renamed over, as unlink and rename
// do; a write at an offset leaves the position where it was.
TEST(FileSystem, ProtectedFilesGoAndOffsetWritesKeepThePosition) {
  const QString folder = test::MakeTempFolder(QStringLiteral("protected"));
  const TFileHandle dir = OpenPath(Bytes(folder), ofFolder);
  for (const char* name : {"a", "b", "c"}) {
    TFileHandle file = OpenAt(dir, name, ofWrite | ofCreate);
    ASSERT_TRUE(file.Valid()) << name;
    ASSERT_EQ(WriteSome(file, name, 1), 1);
    ASSERT_TRUE(SetPermissions(file, 0444)) << name;
  }
  TFileFacts facts;
  ASSERT_TRUE(FactsAt(dir, "a", facts, true));
  EXPECT_FALSE(facts.OwnerWritable());
  EXPECT_TRUE(RemoveAt(dir, "a", false)) << errno;
  EXPECT_TRUE(RemovePath(Bytes(folder + QStringLiteral("/b")))) << errno;
  EXPECT_FALSE(FactsAt(dir, "a", facts, true));
  EXPECT_FALSE(FactsAt(dir, "b", facts, true));

  TFileHandle file = OpenAt(dir, "d", ofReadWrite | ofCreate);
  ASSERT_EQ(WriteSome(file, "0123456789", 10), 10);
  ASSERT_EQ(SeekTo(file, 2, TSeekFrom::sfStart), 2);
  EXPECT_EQ(WriteSomeAt(file, "xy", 2, 6), 2);
  EXPECT_EQ(SeekTo(file, 0, TSeekFrom::sfCurrent), 2);
  char buffer[8] = {};
  EXPECT_EQ(ReadSome(file, buffer, 8), 8);
  EXPECT_EQ(QByteArray(buffer, 8), QByteArray("2345xy89"));
  ASSERT_TRUE(file.Close());
  // Replacing the protected file c takes its name, as rename does.
  EXPECT_TRUE(RenameAt(dir, "d", dir, "c")) << errno;
  EXPECT_EQ(test::ReadWholeFile(folder + QStringLiteral("/c")), QByteArray("012345xy89"));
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
