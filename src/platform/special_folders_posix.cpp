/*
 * Maps shell folder identifiers to Qt's writable standard locations, with paths cleaned of
 * trailing separators. Both application-data identifiers give the same folder, as do both desktop
 * identifiers, and an unknown identifier or unresolved location gives an empty string.
 */
#include "platform/special_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace marlo::platform {

QString GetSpecialFolderPath(int id) {
  QStandardPaths::StandardLocation location;
  switch (id) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      // The generic data location is the XDG data home itself, without the application's name.
      location = QStandardPaths::GenericDataLocation;
      break;
    case CSIDL_MYPICTURES:
      location = QStandardPaths::PicturesLocation;
      break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      location = QStandardPaths::DesktopLocation;
      break;
    case CSIDL_PERSONAL:
      location = QStandardPaths::DocumentsLocation;
      break;
    default:
      return {};
  }
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty()) return {};
  return QDir::cleanPath(path);
}

}  // namespace marlo::platform
