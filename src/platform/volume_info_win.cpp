// The Windows side of volume_info.h: volumes through the volume functions of Win32. There is no
// mount table to read: ReadMountTable is empty, and so are the device UUID and label lookups;
// QueryVolume asks the system for the volume of the path itself.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QDir>
#include <QString>
#include <string>

#include "platform/volume_info.h"

namespace marlo::platform {

namespace {

constexpr int32_t kNoRootFolder = 1;  // DRIVE_NO_ROOT_DIR, as the header's codes

// "C:/" for a drive, "//server/share" for a share: the form the paths of this program take.
QString PortableRoot(const wchar_t* root) {
  return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(root)));
}

bool HasDriveLetter(const QString& path) {
  return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

}  // namespace

std::vector<TMountEntry> ReadMountTable() {
  return {};
}

QString DeviceUuid(uint32_t, uint32_t) {
  return {};
}

QString DeviceLabel(uint32_t, uint32_t) {
  return {};
}

TVolumeFacts QueryVolume(const QString& path) {
  TVolumeFacts facts;
  if (path.isEmpty() || QDir::isRelativePath(path)) return facts;
  const std::wstring wide = QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
  // A drive letter that names no drive: a volume that is not there (a card taken out).
  if (HasDriveLetter(path)) {
    const std::wstring drive = wide.substr(0, 2) + L"\\";
    if (GetDriveTypeW(drive.c_str()) == DRIVE_NO_ROOT_DIR) {
      facts.RootPath = PortableRoot(drive.c_str());
      facts.DriveType = kNoRootFolder;
      facts.Label = QStringLiteral("Unknown");
      return facts;
    }
  }
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(wide.c_str(), root, MAX_PATH)) {
    facts.DriveType = kNoRootFolder;
    facts.Label = QStringLiteral("Unknown");
    return facts;
  }
  facts.RootPath = PortableRoot(root);
  facts.DriveType = int32_t(GetDriveTypeW(root));
  wchar_t label[MAX_PATH + 1] = {};
  DWORD serial = 0;
  // Fails for a drive without its medium (an empty card reader or optical drive).
  if (!GetVolumeInformationW(root, label, MAX_PATH + 1, &serial, nullptr, nullptr, nullptr, 0)) {
    facts.Label = QStringLiteral("Unknown");
    return facts;
  }
  facts.Mounted = true;
  facts.Serial = int32_t(serial);
  facts.Label = QString::fromWCharArray(label);
  return facts;
}

}  // namespace marlo::platform
