#pragma once

#include "platform/desktop_services.h"

namespace marlo::ui {

// The desktop services of the windowed program: the desktop's default handlers for files and
// folders, and a properties dialog of our own. Installed at start; UI thread.
class TDesktopServicesUi : public platform::TDesktopServices {
 public:
  bool OpenFolder(QObject* owner, const QString& folder) override;
  bool OpenFile(QObject* owner, const QString& file) override;
  bool ShowProperties(QObject* owner, const QString& file) override;
};

void InstallUiDesktopServices();

}  // namespace marlo::ui
