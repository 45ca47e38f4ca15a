// The Windows side of special_folders.h: the shell's known folders.
// (This header first: the shell's headers define the CSIDL names as macros.)
#include "platform/special_folders.h"

#include <windows.h>
// The folder identifiers are defined here rather than taken from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <QDir>

namespace marlo::platform {

namespace {

// The application data folders named by the environment (APPDATA, LOCALAPPDATA) when it names an
// absolute one: like the XDG data home on Linux, a changed environment moves the program's data
// (a portable setup, the tests' private folders).
QString FromEnvironment(const char* name) {
  const QString path = qEnvironmentVariable(name);
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {};
  return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

}  // namespace

QString GetSpecialFolderPath(int id) {
  const KNOWNFOLDERID* folder = nullptr;
  switch (id) {
    case CSIDL_APPDATA:
      if (QString path = FromEnvironment("APPDATA"); !path.isEmpty()) return path;
      folder = &FOLDERID_RoamingAppData;
      break;
    case CSIDL_LOCAL_APPDATA:
      if (QString path = FromEnvironment("LOCALAPPDATA"); !path.isEmpty()) return path;
      folder = &FOLDERID_LocalAppData;
      break;
    case CSIDL_MYPICTURES:
      folder = &FOLDERID_Pictures;
      break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      folder = &FOLDERID_Desktop;
      break;
    case CSIDL_PERSONAL:
      folder = &FOLDERID_Documents;
      break;
    default:
      return {};
  }
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(*folder, KF_FLAG_DEFAULT, nullptr, &path);
  QString found;
  if (SUCCEEDED(result) && path != nullptr) found = QString::fromWCharArray(path);
  ::CoTaskMemFree(path);  // also when the call failed
  if (found.isEmpty()) return {};
  // The rest of the program writes disk paths with "/".
  return QDir::cleanPath(QDir::fromNativeSeparators(found));
}

}  // namespace marlo::platform
