/*
 * Checks on POSIX that WritePhotoFile replaces a file's contents but keeps its mode bits, and that
 * writing through a symbolic link changes the file it names while the link stays a link.
 * FolderEntries includes hidden files, so a leftover hidden temporary would show up in the final
 * check.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "exif_write_fixtures.h"
#include "imaging/photo_writer.h"

namespace marlo::imaging {
namespace {

QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(PhotoWriter, ReplacesKeepingPermissionsAndLinks) {
  const QString folder = test::MakeTempFolder();
  const QString path = folder + "/photo.jpg";
  WritePhotoFile(path, "first");
  EXPECT_EQ(test::ReadWholeFile(path), "first");
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  WritePhotoFile(path, "second version");
  EXPECT_EQ(test::ReadWholeFile(path), "second version");
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // Masking with 07777 drops the file-type bits from st_mode, so only the permission bits are
  // compared with 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A link to the photo stays a link; the photo it names gets the new contents.
  const QString link = folder + "/link.jpg";
  // The relative target resolves against the link's own folder.
  ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(link).constData()), 0);
  WritePhotoFile(link, "third");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(test::ReadWholeFile(path), "third");
  EXPECT_EQ(FolderEntries(folder), QStringList({"link.jpg", "photo.jpg"})) << "no temporary left";
}

}  // namespace
}  // namespace marlo::imaging
