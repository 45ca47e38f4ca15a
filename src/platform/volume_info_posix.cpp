// The Linux side of volume_info.h: the mount table of /proc and the device links of /dev/disk.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/volume_info.h"

namespace marlo::platform {

namespace {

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

std::vector<TMountEntry> ReadMountTable() {
  QFile file(QStringLiteral("/proc/self/mountinfo"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseMountInfo(file.readAll());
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
