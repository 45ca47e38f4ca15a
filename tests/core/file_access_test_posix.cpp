#include "core/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <map>
#include <vector>

#include "common/fifo_watchdog.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "core/file_functions.h"
#include "core/long_path_stream.h"
#include "core/stream.h"

namespace marlo::core {
namespace {

// The descriptors this process has open on the file at path (by /proc's links).
std::vector<int> DescriptorsOn(const QByteArray& path) {
  char* real = ::realpath(path.constData(), nullptr);
  const QByteArray target = real ? QByteArray(real) : path;
  std::free(real);
  std::vector<int> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    char link[4096];
    const QByteArray name = QByteArray("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(name.constData(), link, sizeof(link));
    if (n > 0 && QByteArray(link, n) == target) found.push_back(std::atoi(entry->d_name));
  }
  ::closedir(dir);
  return found;
}

// A folder with one entry of every awkward kind, named by raw bytes. Removes what Qt's cleanup of
// the temporary tree cannot name.
class FileAccess : public testing::Test {
 protected:
  void SetUp() override {
    FBase = test::MakeTempFolder(QStringLiteral("access"));
    FRaw = QFile::encodeName(FBase);
    ASSERT_TRUE(Write(FOddName, "odd bytes"));
    ASSERT_TRUE(Write("plain.jpg", "plain"));
    ASSERT_EQ(::mkfifo(At("pipe.jpg").constData(), 0644), 0);
    ASSERT_EQ(::symlink("pipe.jpg", At("to-pipe.jpg").constData()), 0);
    ASSERT_EQ(::symlink("plain.jpg", At("to-plain.jpg").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", At("dangling.jpg").constData()), 0);
    ASSERT_EQ(::symlink("loop", At("loop").constData()), 0);
    ASSERT_EQ(::mkdir(At(FOddFolder).constData(), 0755), 0);
    ASSERT_EQ(::symlink(FOddFolder.constData(), At("to-folder").constData()), 0);
  }
  void TearDown() override {
    ::unlink(At(FOddName).constData());
    ::unlink(At(FOddFolder + "/" + FOddName).constData());
    ::unlink(At("to-folder").constData());
    ::rmdir(At(FOddFolder).constData());
  }
  QByteArray At(const QByteArray& name) const { return FRaw + '/' + name; }
  QString PathOf(const QByteArray& name) const { return AnsiToString(At(name)); }
  bool Write(const QByteArray& name, const QByteArray& data) const {
    const int fd = ::open(At(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.constData(), data.size()) == data.size();
    return ::close(fd) == 0 && ok;
  }

  const QByteArray FOddName{"odd\xff\x80name.jpg"};
  const QByteArray FOddFolder{"dir\xe9"};
  QString FBase;
  QByteArray FRaw;
};

TEST_F(FileAccess, ListingNamesEveryEntryByItsBytesAndKind) {
  ASSERT_EQ(::chmod(At("plain.jpg").constData(), 0444), 0);
  struct stat plain {};
  ASSERT_EQ(::stat(At("plain.jpg").constData(), &plain), 0);
  std::vector<TFolderEntry> entries;
  ASSERT_TRUE(ListFolder(FBase, entries));
  std::map<QByteArray, TFolderEntry> byName;
  for (const TFolderEntry& e : entries) byName[StringToAnsi(e.Name)] = e;
  struct TExpected {
    QByteArray Name;
    TEntryKind Kind;
    bool Link;
  };
  const TExpected expected[] = {
      {FOddName, TEntryKind::ekFile, false},      {"plain.jpg", TEntryKind::ekFile, false},
      {"pipe.jpg", TEntryKind::ekOther, false},   {"to-pipe.jpg", TEntryKind::ekOther, true},
      {"to-plain.jpg", TEntryKind::ekFile, true}, {FOddFolder, TEntryKind::ekFolder, false},
      {"to-folder", TEntryKind::ekFolder, true},
  };
  // Dangling and looping links have no facts and are left out.
  ASSERT_EQ(byName.size(), std::size(expected));
  for (const TExpected& e : expected) {
    SCOPED_TRACE(e.Name.toHex().toStdString());
    ASSERT_EQ(byName.count(e.Name), 1u);
    EXPECT_EQ(byName[e.Name].Kind, e.Kind);
    EXPECT_EQ(byName[e.Name].Link, e.Link);
  }
  const TFolderEntry& p = byName["plain.jpg"];
  EXPECT_EQ(p.Size, 5);
  EXPECT_FALSE(p.OwnerWritable);
  EXPECT_TRUE(byName[FOddName].OwnerWritable);
  EXPECT_EQ(p.WriteTime.toMSecsSinceEpoch(),
            int64_t(plain.st_mtim.tv_sec) * 1000 + plain.st_mtim.tv_nsec / 1000000);
  EXPECT_EQ(byName["to-plain.jpg"].Size, 5);

  // The odd folder is listed through its decoded name.
  ASSERT_TRUE(Write(FOddFolder + "/" + FOddName, "x"));
  ASSERT_TRUE(ListFolder(PathOf(FOddFolder), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(StringToAnsi(entries[0].Name), FOddName);
  EXPECT_FALSE(ListFolder(FBase + QStringLiteral("/none"), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ListFolder(PathOf("plain.jpg"), entries));

  EXPECT_TRUE(IsFolder(PathOf(FOddFolder)));
  EXPECT_TRUE(IsFolder(PathOf("to-folder")));
  EXPECT_TRUE(IsRegularFile(PathOf(FOddName)));
  EXPECT_TRUE(IsRegularFile(PathOf("to-plain.jpg")));
  for (const char* name : {"pipe.jpg", "to-pipe.jpg", "dangling.jpg", "loop"})
    EXPECT_FALSE(IsRegularFile(PathOf(name))) << name;
  EXPECT_FALSE(IsFolder(PathOf("plain.jpg")));
}

// A filtered listing shows the filter every name with what the directory itself says about its
// type, and lists exactly what the filter keeps (with the same facts as the full listing).
TEST_F(FileAccess, FilteredListingAsksBeforeLookingAtAnEntry) {
  struct TSeen {
    std::map<QByteArray, int> Folder;
  } seen;
  const auto keepJpegsAndFolders = [](void* context, const char* name, int isFolder) {
    static_cast<TSeen*>(context)->Folder[QByteArray(name)] = isFolder;
    return isFolder != 0 || QByteArray(name).endsWith(".jpg");
  };
  std::vector<TFolderEntry> entries;
  ASSERT_TRUE(ListFolder(FBase, entries, keepJpegsAndFolders, &seen));
  EXPECT_EQ(seen.Folder.size(), 9u);  // every entry was offered
  EXPECT_EQ(seen.Folder[FOddFolder], 1);
  EXPECT_EQ(seen.Folder["plain.jpg"], 0);
  EXPECT_EQ(seen.Folder["to-folder"], -1);  // a link: only a stat can tell
  std::map<QByteArray, TFolderEntry> byName;
  for (const TFolderEntry& e : entries) byName[StringToAnsi(e.Name)] = e;
  // What the filter kept, less the dangling and the looping link (they have no facts).
  for (const QByteArray& name :
       {FOddName, QByteArray("plain.jpg"), QByteArray("pipe.jpg"), QByteArray("to-pipe.jpg"),
        QByteArray("to-plain.jpg"), FOddFolder, QByteArray("to-folder")})
    EXPECT_EQ(byName.count(name), 1u) << name.toHex().toStdString();
  EXPECT_EQ(byName.size(), 7u);
  EXPECT_EQ(byName["plain.jpg"].Size, 5);

  const auto nothing = [](void*, const char*, int) { return false; };
  ASSERT_TRUE(ListFolder(FBase, entries, nothing, nullptr));
  EXPECT_TRUE(entries.empty());
}

// Both file streams and the file-time query open by the exact bytes of the name, and refuse a
// FIFO (or a link to one) at once instead of waiting for a writer.
TEST_F(FileAccess, StreamsOpenOddNamesAndNeverWaitOnAFifo) {
  test::TFifoWatchdog watchdog({At("pipe.jpg")});
  for (const char* name : {"pipe.jpg", "to-pipe.jpg"}) {
    SCOPED_TRACE(name);
    try {
      TFileStream stream(PathOf(name), fmOpenRead | fmShareDenyNone);
      ADD_FAILURE() << "a FIFO was opened";
    } catch (const EFOpenError& e) {
      EXPECT_TRUE(e.Message().contains(qt_error_string(ENXIO)));
    }
    EXPECT_THROW(longpath::TFileStream(PathOf(name), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(PathOf(name), fmCreate), EFCreateError);
    EXPECT_THROW(GetFileUpdateDateTime(PathOf(name)), EFileFunctionsError);
    EXPECT_FALSE(OpenRegularFile(PathOf(name), platform::ofRead).Valid());
    EXPECT_EQ(errno, ENXIO);
  }
  EXPECT_FALSE(watchdog.Fired());
  EXPECT_THROW(TFileStream(FBase, fmOpenRead), EFOpenError);

  {
    TFileStream stream(PathOf(FOddName), fmOpenRead | fmShareDenyNone);
    char buf[9];
    stream.ReadBuffer(buf, 9);
    EXPECT_EQ(QByteArray(buf, 9), QByteArray("odd bytes"));
    EXPECT_EQ(stream.Size(), 9);
  }
  {
    longpath::TFileStream stream(PathOf(FOddName), fmOpenRead);
    char buf[3];
    stream.ReadBuffer(buf, 3);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("odd"));
  }
  {
    TFileStream stream(PathOf(FOddFolder + "/" + FOddName), fmCreate);
    stream.WriteBuffer("new", 3);
    stream.SetSize(2);
  }
  EXPECT_EQ(test::ReadWholeFile(QString::fromUtf8(At("plain.jpg"))), QByteArray("plain"));
  struct stat st {};
  ASSERT_EQ(::stat(At(FOddFolder + "/" + FOddName).constData(), &st), 0);
  EXPECT_EQ(st.st_size, 2);
  EXPECT_GT(GetFileUpdateDateTime(PathOf(FOddName)), 40000.0);
  // The descriptor is blocking again once it is known to be a regular file.
  const platform::TFileHandle file = OpenRegularFile(PathOf(FOddName), platform::ofRead);
  ASSERT_TRUE(file.Valid());
  const std::vector<int> fds = DescriptorsOn(At(FOddName));
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(::fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
}  // namespace marlo::core
