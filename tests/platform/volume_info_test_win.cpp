// The volume of a path on Windows: the drive's root, type, serial and label from the system, and
// a drive letter that names no drive as a volume that is not there.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include "common/test_support.h"
#include "platform/volume_info.h"

namespace marlo::platform {
namespace {

TEST(VolumeInfo, QueryVolumeOfADriveAndOfAFolderOnIt) {
  const QString folder = test::MakeTempFolder(QStringLiteral("volume"));
  const TVolumeFacts facts = QueryVolume(folder + QStringLiteral("/DCIM/100"));
  ASSERT_TRUE(facts.Mounted) << folder.toStdString();
  // The root of the folder's drive, in the form of this program's paths.
  EXPECT_TRUE(QDir::cleanPath(folder).startsWith(facts.RootPath, Qt::CaseInsensitive))
      << facts.RootPath.toStdString();
  EXPECT_TRUE(facts.RootPath.endsWith(QLatin1Char('/')) || facts.RootPath.startsWith(u"//"))
      << facts.RootPath.toStdString();
  EXPECT_GE(facts.DriveType, 2);
  EXPECT_LE(facts.DriveType, 6);
  // The same volume whichever path on it is asked about.
  const TVolumeFacts root = QueryVolume(facts.RootPath);
  EXPECT_TRUE(root.Mounted);
  EXPECT_EQ(root.RootPath, facts.RootPath);
  EXPECT_EQ(root.Serial, facts.Serial);
  EXPECT_EQ(root.Label, facts.Label);
}

TEST(VolumeInfo, ADriveLetterWithoutADriveIsAVolumeThatIsNotThere) {
  QString missing;
  for (char letter = 'Q'; letter <= 'Y' && missing.isEmpty(); ++letter) {
    const QString root = QString(QLatin1Char(letter)) + QStringLiteral(":/");
    if (!QDir(root).exists()) missing = root;
  }
  ASSERT_FALSE(missing.isEmpty()) << "every drive letter from Q to Y is taken";
  const TVolumeFacts gone = QueryVolume(missing + QStringLiteral("DCIM"));
  EXPECT_FALSE(gone.Mounted);
  EXPECT_EQ(gone.RootPath, missing);
  EXPECT_EQ(gone.DriveType, 1);
  EXPECT_EQ(gone.Label, QStringLiteral("Unknown"));
  EXPECT_FALSE(QueryVolume(QString()).Mounted);
  EXPECT_FALSE(QueryVolume(QStringLiteral("relative/path")).Mounted);
}

}  // namespace
}  // namespace marlo::platform
