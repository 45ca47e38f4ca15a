/*
 * Tests reading a Linux mount table text into entries, and the lookups that use the result:
 * FindMountFor matches an absolute path to the entry whose mount point covers it in whole path
 * components, DriveTypeOfMount sorts an entry by its file system, and SerialFromUuid turns a
 * volume UUID into a 32-bit serial. The table tests all parse the same kTable, so the indices they
 * use depend on the order of its well-formed lines.
 */
#include "platform/volume_info.h"

#include <gtest/gtest.h>

namespace marlo::platform {
namespace {

// Nine lines, of which the one without fields is dropped, leaving eight entries. The two mounts on
// /data come in the order in which the later one must win, and \040 is the table's escape for a
// space in a mount point.
const char kTable[] =
    "22 1 0:21 / / rw,relatime shared:1 - overlay overlay rw,lowerdir=/a\n"
    "23 22 8:1 / /media/user/SD\\040CARD rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
    "24 22 0:45 / /mnt/share rw - nfs4 server:/export rw\n"
    "25 22 0:46 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "26 22 11:0 / /media/user/DISC ro - iso9660 /dev/sr0 ro\n"
    "27 22 0:47 / /home/u/remote rw - fuse.sshfs host:/ rw\n"
    "28 22 8:2 / /data rw shared:3 master:1 - ext4 /dev/sda2 rw\n"
    "garbage line\n"
    "29 22 8:3 / /data rw - xfs /dev/sda3 rw\n";

TEST(VolumeInfo, ParsesTheMountTable) {
  const std::vector<TMountEntry> table = ParseMountInfo(kTable);
  ASSERT_EQ(table.size(), 8u);
  EXPECT_EQ(table[1].MountPoint, QStringLiteral("/media/user/SD CARD"));
  EXPECT_EQ(table[1].FsType, QStringLiteral("vfat"));
  EXPECT_EQ(table[1].Source, QStringLiteral("/dev/sdb1"));
  // Both numbers come from the third field, 8:1.
  EXPECT_EQ(table[1].Major, 8u);
  EXPECT_EQ(table[1].Minor, 1u);
  // Optional fields before the separator are skipped.
  EXPECT_EQ(table[6].FsType, QStringLiteral("ext4"));
}

TEST(VolumeInfo, FindsTheMountByWholeComponents) {
  const std::vector<TMountEntry> table = ParseMountInfo(kTable);
  struct TCase {
    const char* path;
    const char* mount;
  };
  // /mnt/share/../other counts as /mnt/other, so it falls to the root rather than to /mnt/share.
  const TCase cases[] = {
      {"/media/user/SD CARD/DCIM/1.jpg", "/media/user/SD CARD"},
      {"/media/user/SD CARDS/x", "/"},  // a longer name is not below the mount point
      {"/mnt/share", "/mnt/share"},
      {"/mnt/share/../other", "/"},
      {"/data/x", "/data"},
      {"/", "/"},
  };
  for (const TCase& c : cases) {
    const TMountEntry* entry = FindMountFor(table, QString::fromUtf8(c.path));
    ASSERT_NE(entry, nullptr) << c.path;
    EXPECT_EQ(entry->MountPoint, QString::fromUtf8(c.mount)) << c.path;
  }
  // The later of two mounts on one place hides the earlier.
  EXPECT_EQ(FindMountFor(table, QStringLiteral("/data/x"))->FsType, QStringLiteral("xfs"));
  // A path without a leading slash matches no entry, not even the root.
  EXPECT_EQ(FindMountFor(table, QStringLiteral("relative")), nullptr);
}

TEST(VolumeInfo, DriveTypesOfFileSystems) {
  const std::vector<TMountEntry> table = ParseMountInfo(kTable);
  // nfs4 and fuse.sshfs share one type, and iso9660 and udf share another. The overlay root gets a
  // type of its own.
  EXPECT_EQ(DriveTypeOfMount(table[2]), 4);  // nfs4
  EXPECT_EQ(DriveTypeOfMount(table[3]), 6);  // tmpfs
  EXPECT_EQ(DriveTypeOfMount(table[4]), 5);  // iso9660
  EXPECT_EQ(DriveTypeOfMount(table[5]), 4);  // sshfs
  TMountEntry udf{QStringLiteral("/cd"), QStringLiteral("udf"), QStringLiteral("/dev/sr1"), 0, 0};
  EXPECT_EQ(DriveTypeOfMount(udf), 5);
  TMountEntry virt{QStringLiteral("/"), QStringLiteral("overlay"), QStringLiteral("overlay"), 0,
                   21};
  EXPECT_EQ(DriveTypeOfMount(virt), 3);
}

TEST(VolumeInfo, SerialFromUuid) {
  struct TCase {
    const char* uuid;
    uint32_t serial;
  };
  // Hyphens are dropped and the first eight hex digits, in either case, become the serial. For
  // example, ABCD-1234 gives 0xABCD1234. Empty or non-hex input gives 0.
  const TCase cases[] = {
      {"ABCD-1234", 0xABCD1234u},                             // FAT volume id
      {"1a2b-3C4d", 0x1A2B3C4Du},                             // exFAT
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 0x0F1E2D3Cu},  // ext4: first 32 bits
      {"F2A45B7C3D8E9A01", 0xF2A45B7Cu},                      // NTFS
      {"", 0u},
      {"xyz", 0u},
      {"zzzzzzzz-1", 0u},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(SerialFromUuid(QString::fromUtf8(c.uuid))), c.serial) << c.uuid;
}

}  // namespace
}  // namespace marlo::platform
