// The Windows side of desktop_services.h: the shell opens files and folders and shows the
// properties window. The owner's window is not known below the user interface, so the shell's
// windows have no owner.
#include "platform/desktop_services.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <QDir>
#include <QFileInfo>
#include <string>

namespace marlo::platform {

namespace {

std::wstring NativePath(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

bool ShellOpen(const QString& target) {
  if (target.isEmpty() || !QFileInfo::exists(target)) return false;
  const std::wstring path = NativePath(target);
  // Only the path is handed over, as a file to open: nothing in it is run as a command.
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;  // smaller values are the shell's error codes
}

}  // namespace

bool TDesktopServices::OpenFolder(QObject* owner, const QString& folder) {
  return ShellOpen(folder);
}

bool TDesktopServices::OpenFile(QObject* owner, const QString& file) {
  return ShellOpen(file);
}

bool TDesktopServices::ShowProperties(QObject* owner, const QString& file) {
  if (file.isEmpty() || !QFileInfo::exists(file)) return false;
  const std::wstring path = NativePath(file);
  return ::SHObjectProperties(nullptr, SHOP_FILEPATH, path.c_str(), nullptr) != FALSE;
}

}  // namespace marlo::platform
