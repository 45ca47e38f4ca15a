// The portable part of desktop_services.h: which services are installed. The fallback's
// operations are in desktop_services_posix.cpp / desktop_services_win.cpp.
#include "platform/desktop_services.h"

#include <mutex>

namespace marlo::platform {

namespace {

std::mutex GServicesLock;
std::shared_ptr<TDesktopServices> GServices;

}  // namespace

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
