// The recycle bin through the shell on Windows: what goes there leaves its place, and what cannot
// go there (nothing at the path, the root of a drive, a name that would reach a folder above it)
// is refused with a reason and stays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "common/test_support.h"
#include "platform/trash.h"

namespace marlo::platform {
namespace {

TEST(TrashWindows, AFileAndAFolderGoToTheRecycleBin) {
  const QString folder = test::MakeTempFolder(QStringLiteral("trash"));
  const QString file = folder + QStringLiteral("/写真 1.jpg");
  ASSERT_TRUE(test::WriteWholeFile(file, "x"));
  ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("sub/inner")));
  QByteArray inTrash = "stale";
  errno = 0;
  ASSERT_TRUE(MoveToTrashNative(file.toUtf8(), &inTrash)) << errno;
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_TRUE(inTrash.isEmpty());  // the bin does not say where it keeps it
  // A trailing separator and backslashes name the same folder.
  QString sub = QDir::toNativeSeparators(folder + QStringLiteral("/sub/"));
  ASSERT_TRUE(MoveToTrashNative(sub.toUtf8())) << errno;
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/sub")));
  EXPECT_TRUE(QFileInfo::exists(folder));
}

TEST(TrashWindows, NothingThereOrADriveRootIsRefused) {
  const QString folder = test::MakeTempFolder(QStringLiteral("trashno"));
  const struct {
    QByteArray path;
    int error;
  } cases[] = {
      {(folder + QStringLiteral("/missing.jpg")).toUtf8(), ENOENT},
      {QByteArray(), ENOENT},
      {QDir::rootPath().toUtf8(), EINVAL},
      {QByteArray("C:"), EINVAL},  // the current folder of drive C
      {(folder + QStringLiteral("/.")).toUtf8(), EINVAL},
      // Cut at the NUL, this names the test's folder itself.
      {folder.toUtf8() + QByteArray("\0x", 2), EINVAL},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_FALSE(MoveToTrashNative(c.path)) << c.path.constData();
    EXPECT_EQ(errno, c.error) << c.path.constData();
  }
  EXPECT_TRUE(QFileInfo::exists(folder));
}

}  // namespace
}  // namespace marlo::platform
