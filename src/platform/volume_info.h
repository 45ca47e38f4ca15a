#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace marlo::platform {

// One line of the kernel's mount table.
struct TMountEntry {
  QString MountPoint;  // absolute, "/" for the root file system, else without trailing "/"
  QString FsType;      // "ext4", "vfat", "nfs4", "fuse.sshfs" ...
  QString Source;      // "/dev/sda1", "server:/export", "tmpfs" ...
  uint32_t Major = 0;
  uint32_t Minor = 0;
};

// What the volume record of a path needs to know about its volume.
struct TVolumeFacts {
  bool Mounted = false;  // false: the path lies on a volume that is not there
  QString RootPath;      // mount point (or where the missing volume would be mounted)
  int32_t DriveType = 0;
  int32_t Serial = -1;
  QString Label;
};

// Parses the text of /proc/self/mountinfo; damaged lines are skipped.
std::vector<TMountEntry> ParseMountInfo(const QByteArray& text);
// The current mount table of this process.
std::vector<TMountEntry> ReadMountTable();
// The entry whose mount point is the longest whole-component prefix of the clean absolute path
// (the last mounted wins when several share a mount point); null when none.
const TMountEntry* FindMountFor(const std::vector<TMountEntry>& table, const QString& path);

// The drive-type code of a mounted file system: 2 removable, 3 fixed, 4 remote (network file
// systems), 5 CD-ROM (iso9660, udf, optical drives), 6 RAM disk (tmpfs, ramfs).
int32_t DriveTypeOfMount(const TMountEntry& entry);
// The 32-bit serial of a file system UUID: a FAT/exFAT volume id ("ABCD-1234") is the serial
// itself, any other UUID gives its first 32 bits; 0 for an empty or malformed UUID.
int32_t SerialFromUuid(const QString& uuid);
// UUID and label of the block device major:minor, from /dev/disk/by-uuid and /dev/disk/by-label;
// empty when the device has none.
QString DeviceUuid(uint32_t major, uint32_t minor);
QString DeviceLabel(uint32_t major, uint32_t minor);

// The volume that holds an absolute path. A path that does not exist below a place where volumes
// are mounted ("/", /media, /media/<user>, /run/media/<user>, /mnt) is on a volume that is not
// mounted. Any thread; reads the mount table on every call.
TVolumeFacts QueryVolume(const QString& path);

}  // namespace marlo::platform
