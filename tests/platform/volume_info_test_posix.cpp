// The volume of a path on Linux: from the mount table, with the places where removable volumes
// are mounted telling a volume that is not there from a missing folder.
#include <gtest/gtest.h>

#include "platform/volume_info.h"

namespace marlo::platform {
namespace {

TEST(VolumeInfo, QueryVolume) {
  const TVolumeFacts root = QueryVolume(QStringLiteral("/"));
  EXPECT_TRUE(root.Mounted);
  EXPECT_EQ(root.RootPath, QStringLiteral("/"));
  // Where a removable volume would be mounted but nothing is.
  const TVolumeFacts gone = QueryVolume(QStringLiteral("/marlo-missing-volume/DCIM"));
  EXPECT_FALSE(gone.Mounted);
  EXPECT_EQ(gone.RootPath, QStringLiteral("/marlo-missing-volume"));
  EXPECT_EQ(gone.DriveType, 1);
  EXPECT_FALSE(QueryVolume(QString()).Mounted);
}

}  // namespace
}  // namespace marlo::platform
