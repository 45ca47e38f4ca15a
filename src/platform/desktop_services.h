#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace marlo::platform {

// Hands files and folders to the desktop. The layers below the user interface must not use the
// GUI module, so the user interface installs its own implementation at start (default handler
// through the desktop's services, its own properties dialog); until then a fallback starts
// "xdg-open" with an argument list and has no properties window (POSIX), or asks the shell to
// open the file or folder and to show its properties window (Windows).
// All operations: UI thread; the owner is the window the command comes from, or null.
class TDesktopServices {
 public:
  virtual ~TDesktopServices() = default;
  // Shows the folder in the desktop's file manager.
  virtual bool OpenFolder(QObject* owner, const QString& folder);
  // Opens the file with its default application.
  virtual bool OpenFile(QObject* owner, const QString& file);
  // Shows the properties of the file or folder.
  virtual bool ShowProperties(QObject* owner, const QString& file);
};

// Replaces the installed services (null restores the fallback). Call before workers start.
void InstallDesktopServices(std::shared_ptr<TDesktopServices> services);
// The installed services; never null.
std::shared_ptr<TDesktopServices> DesktopServices();

}  // namespace marlo::platform
