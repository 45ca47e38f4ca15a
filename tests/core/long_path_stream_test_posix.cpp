#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <climits>
#include <vector>

#include "common/test_support.h"
#include "core/long_path_stream.h"

namespace marlo::core::longpath {
namespace {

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
