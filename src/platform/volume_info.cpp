// The parts of volume_info.h that only read text: the mount table's lines, the mount of a path,
// drive types of file systems and serials of UUIDs. The system side is volume_info_posix.cpp
// (the mount table, /dev/disk) or volume_info_win.cpp (the volume functions of Win32).
#include "platform/volume_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace marlo::platform {

namespace {

// Mount points escape space, tab, newline and backslash as three octal digits.
QString UnescapeOctal(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const QByteArray digits = field.mid(i + 1, 3);
      bool ok = false;
      const int code = digits.toInt(&ok, 8);
      if (ok && digits.size() == 3 && code < 256) {
        out.append(static_cast<char>(code));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QString::fromUtf8(out);
}

QString CleanAbsolute(const QString& path) {
  if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return {};
  return QDir::cleanPath(path);
}

bool IsPrefixPath(const QString& base, const QString& path) {
  if (base == QLatin1String("/")) return true;
  return path == base || (path.startsWith(base) && path.at(base.size()) == QLatin1Char('/'));
}

}  // namespace

std::vector<TMountEntry> ParseMountInfo(const QByteArray& text) {
  // id parent major:minor root mountpoint options [optional fields...] - fstype source superopts
  std::vector<TMountEntry> table;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 7) continue;
    const int dash = fields.indexOf("-", 6);
    if (dash < 0 || dash + 1 >= fields.size()) continue;
    const QList<QByteArray> dev = fields[2].split(':');
    if (dev.size() != 2) continue;
    TMountEntry entry;
    bool okMajor = false, okMinor = false;
    entry.Major = dev[0].toUInt(&okMajor);
    entry.Minor = dev[1].toUInt(&okMinor);
    if (!okMajor || !okMinor) continue;
    entry.MountPoint = UnescapeOctal(fields[4]);
    if (!entry.MountPoint.startsWith(QLatin1Char('/'))) continue;
    entry.MountPoint = QDir::cleanPath(entry.MountPoint);
    entry.FsType = UnescapeOctal(fields[dash + 1]);
    if (dash + 2 < fields.size()) entry.Source = UnescapeOctal(fields[dash + 2]);
    table.push_back(std::move(entry));
  }
  return table;
}

const TMountEntry* FindMountFor(const std::vector<TMountEntry>& table, const QString& path) {
  const QString clean = CleanAbsolute(path);
  if (clean.isEmpty()) return nullptr;
  const TMountEntry* best = nullptr;
  for (const TMountEntry& entry : table) {
    if (!IsPrefixPath(entry.MountPoint, clean)) continue;
    // Later lines are mounted later and hide earlier ones at the same place.
    if (best == nullptr || entry.MountPoint.size() >= best->MountPoint.size()) best = &entry;
  }
  return best;
}

int32_t DriveTypeOfMount(const TMountEntry& entry) {
  static const QSet<QString> remote = {
      QStringLiteral("nfs"),         QStringLiteral("nfs4"),
      QStringLiteral("cifs"),        QStringLiteral("smb3"),
      QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
      QStringLiteral("afs"),         QStringLiteral("ceph"),
      QStringLiteral("glusterfs"),   QStringLiteral("9p"),
      QStringLiteral("davfs"),       QStringLiteral("fuse.sshfs"),
      QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),
      QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.glusterfs"),
      QStringLiteral("fuse.cephfs")};
  const QString type = entry.FsType.toLower();
  if (remote.contains(type)) return 4;
  if (type == QLatin1String("iso9660") || type == QLatin1String("udf")) return 5;
  if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs")) return 6;
  if (entry.Major == 11) return 5;  // SCSI optical drives
  if (entry.Major != 0) {
    // sysfs knows whether the device (or, for a partition, its disk) is removable; disks on USB
    // are treated as removable too, like the original platform does for sticks and card readers.
    const QString sys = QStringLiteral("/sys/dev/block/%1:%2").arg(entry.Major).arg(entry.Minor);
    const QString device = QFileInfo(sys).canonicalFilePath();
    if (!device.isEmpty()) {
      if (device.contains(QLatin1String("/usb"))) return 2;
      for (const QString& candidate :
           {device + QStringLiteral("/removable"), device + QStringLiteral("/../removable")}) {
        QFile flag(candidate);
        if (flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1") return 2;
      }
    }
  }
  return 3;
}

int32_t SerialFromUuid(const QString& uuid) {
  QString hex;
  for (const QChar c : uuid)
    if (c != QLatin1Char('-')) hex.append(c);
  if (hex.size() < 8) return 0;
  bool ok = false;
  const uint32_t value = hex.left(8).toUInt(&ok, 16);
  return ok ? static_cast<int32_t>(value) : 0;
}

}  // namespace marlo::platform
