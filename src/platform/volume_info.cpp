#include "platform/volume_info.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QDirIterator>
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

// udev escapes unsafe bytes of labels as \xNN.
QString UnescapeHex(const QString& name) {
  QByteArray in = name.toUtf8();
  QByteArray out;
  for (int i = 0; i < in.size(); ++i) {
    if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
      bool ok = false;
      const int code = in.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out.append(static_cast<char>(code));
        i += 3;
        continue;
      }
    }
    out.append(in[i]);
  }
  return QString::fromUtf8(out);
}

// The name of the entry of a /dev/disk/by-* folder that points at the device major:minor.
QString FindDeviceLink(const QString& folder, uint32_t major, uint32_t minor) {
  if (major == 0) return {};  // virtual file systems have no device
  QDirIterator it(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    const QString link = it.next();
    struct stat st {};
    if (::stat(QFile::encodeName(link).constData(), &st) != 0) continue;
    if (!S_ISBLK(st.st_mode)) continue;
    if (::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor) return it.fileName();
  }
  return {};
}

QString CleanAbsolute(const QString& path) {
  if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return {};
  return QDir::cleanPath(path);
}

bool IsPrefixPath(const QString& base, const QString& path) {
  if (base == QLatin1String("/")) return true;
  return path == base || (path.startsWith(base) && path.at(base.size()) == QLatin1Char('/'));
}

// Folders in which volumes come and go: a missing path right below one of them is a volume that
// is not mounted rather than a missing folder on a mounted one.
bool IsMountParent(const QString& folder) {
  static const QString fixed[] = {QStringLiteral("/"), QStringLiteral("/media"),
                                  QStringLiteral("/mnt"), QStringLiteral("/run/media")};
  for (const QString& f : fixed)
    if (folder == f) return true;
  const QString parent = QFileInfo(folder).path();
  return parent == QLatin1String("/media") || parent == QLatin1String("/run/media");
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

std::vector<TMountEntry> ReadMountTable() {
  QFile file(QStringLiteral("/proc/self/mountinfo"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseMountInfo(file.readAll());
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

QString DeviceUuid(uint32_t major, uint32_t minor) {
  return FindDeviceLink(QStringLiteral("/dev/disk/by-uuid"), major, minor);
}

QString DeviceLabel(uint32_t major, uint32_t minor) {
  return UnescapeHex(FindDeviceLink(QStringLiteral("/dev/disk/by-label"), major, minor));
}

TVolumeFacts QueryVolume(const QString& path) {
  TVolumeFacts facts;
  const QString clean = CleanAbsolute(path);
  if (clean.isEmpty()) return facts;
  if (!QFileInfo::exists(clean)) {
    QString existing = clean;
    QString missing;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
      missing = QFileInfo(existing).fileName();
      existing = QFileInfo(existing).path();
    }
    if (IsMountParent(existing)) {
      facts.RootPath = existing == QLatin1String("/") ? QLatin1Char('/') + missing
                                                      : existing + QLatin1Char('/') + missing;
      facts.DriveType = 1;  // no root directory
      facts.Label = QStringLiteral("Unknown");
      return facts;
    }
  }
  const std::vector<TMountEntry> table = ReadMountTable();
  const TMountEntry* entry = FindMountFor(table, clean);
  if (entry == nullptr) {
    facts.RootPath = QStringLiteral("/");
    facts.DriveType = 1;
    facts.Label = QStringLiteral("Unknown");
    return facts;
  }
  facts.Mounted = true;
  facts.RootPath = entry->MountPoint;
  facts.DriveType = DriveTypeOfMount(*entry);
  facts.Serial = SerialFromUuid(DeviceUuid(entry->Major, entry->Minor));
  facts.Label = DeviceLabel(entry->Major, entry->Minor);
  return facts;
}

}  // namespace marlo::platform
