#include "platform/desktop_services.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <mutex>

namespace marlo::platform {

namespace {

std::mutex GServicesLock;
std::shared_ptr<TDesktopServices> GServices;

bool StartOpener(const QString& target) {
  if (target.isEmpty() || !QFileInfo::exists(target)) return false;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  // An argument list, never a shell: the path cannot change what is run.
  return QProcess::startDetached(opener, {target});
}

}  // namespace

bool TDesktopServices::OpenFolder(QObject* owner, const QString& folder) {
  return StartOpener(folder);
}

bool TDesktopServices::OpenFile(QObject* owner, const QString& file) {
  return StartOpener(file);
}

bool TDesktopServices::ShowProperties(QObject* owner, const QString& file) {
  return false;
}

void InstallDesktopServices(std::shared_ptr<TDesktopServices> services) {
  std::lock_guard lock(GServicesLock);
  GServices = std::move(services);
}

std::shared_ptr<TDesktopServices> DesktopServices() {
  std::lock_guard lock(GServicesLock);
  if (!GServices) GServices = std::make_shared<TDesktopServices>();
  return GServices;
}

}  // namespace marlo::platform
