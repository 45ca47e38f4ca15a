#include "core/long_path_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <climits>

#include "common/test_support.h"

namespace marlo::core::longpath {
namespace {

struct TModeCase {
  uint16_t mode;
  bool opens;
  bool canRead;
  bool canWrite;
};

TEST(LongPathStream, OpenModesOfAnExistingFile) {
  const QString folder = test::MakeTempFolder();
  const QString file = folder + QStringLiteral("/写真.jpg");
  const TModeCase cases[] = {
      {fmOpenRead, true, true, false},
      {fmOpenWrite, true, false, true},
      {fmOpenReadWrite, true, true, true},
      {fmOpenRead | fmShareDenyNone, true, true, false},
      {fmOpenReadWrite | fmShareExclusive, true, true, true},
      {0x0003, false, false, false},               // no such access
      {fmOpenRead | 0x0050, false, false, false},  // no such sharing
  };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(test::WriteWholeFile(file, "abcdef"));
    if (!c.opens) {
      try {
        TFileStream stream(file, c.mode);
        FAIL();
      } catch (const EFOpenError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("ファイル %1 は開けません。 ").arg(file)));
        EXPECT_TRUE(e.Message().endsWith(QLatin1Char(' ')));
      }
      continue;
    }
    TFileStream stream(file, c.mode);
    char buf[3] = {};
    EXPECT_EQ(stream.Read(buf, 3) == 3, c.canRead);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Write("XY", 2) == 2, c.canWrite);
    EXPECT_EQ(stream.Size(), 6);
  }
}

TEST(LongPathStream, CreateTruncatesAndMissingFilesRaise) {
  const QString folder = test::MakeTempFolder();
  const QString file = folder + QStringLiteral("/new.bin");
  ASSERT_TRUE(test::WriteWholeFile(file, "old content"));
  {
    TFileStream stream(file, fmCreate);
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer("new", 3);
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
  }
  EXPECT_EQ(test::ReadWholeFile(file), QByteArray("ne"));
  EXPECT_THROW(TFileStream(folder + QStringLiteral("/none/x.bin"), fmCreate), EFCreateError);
  try {
    TFileStream stream(folder + QStringLiteral("/none.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ファイル %1 は開けません。 %2 ")
                               .arg(folder + QStringLiteral("/none.bin"), qt_error_string(ENOENT)));
  }
  // A folder is not a file.
  EXPECT_THROW(TFileStream(folder, fmOpenRead), EFOpenError);
}

TEST(LongPathStream, PathsBeyondTheSystemLimit) {
  const QString folder = test::MakeTempFolder();
  // Build folders one level at a time so that no single call sees the whole path.
  const QByteArray name(200, 'd');
  QString path = folder;
  int dir = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  std::vector<int> fds{dir};
  while (QFile::encodeName(path).size() < PATH_MAX + 100) {
    ASSERT_EQ(::mkdirat(fds.back(), name.constData(), 0700), 0);
    const int next = ::openat(fds.back(), name.constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(next, 0);
    fds.push_back(next);
    path += QLatin1Char('/') + QString::fromLatin1(name);
  }
  const QString file = path + QStringLiteral("/deep.jpg");
  {
    TFileStream stream(file, fmCreate);
    stream.WriteBuffer("deep", 4);
  }
  {
    TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
    char buf[4];
    stream.ReadBuffer(buf, 4);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("deep"));
  }
  // Clean up from the inside out; the temporary tree cannot remove paths this long.
  EXPECT_EQ(::unlinkat(fds.back(), "deep.jpg", 0), 0);
  for (size_t i = fds.size() - 1; i > 0; --i) {
    ::close(fds[i]);
    EXPECT_EQ(::unlinkat(fds[i - 1], name.constData(), AT_REMOVEDIR), 0);
  }
  ::close(fds[0]);
}

}  // namespace
}  // namespace marlo::core::longpath
