#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "platform/desktop_services.h"

namespace marlo::ui {

// Records what would be handed to the desktop, and answers as told. Installed for the lifetime
// of the object; the desktop services before it come back afterwards.
class TRecordingDesktop : public platform::TDesktopServices {
 public:
  bool OpenFile(QObject*, const QString& file) override {
    Opened << file;
    return Succeeds;
  }
  QStringList Opened;
  bool Succeeds = true;
};

class TRecordingDesktopInstall {
 public:
  TRecordingDesktopInstall()
      : FOld(platform::DesktopServices()), FDesktop(std::make_shared<TRecordingDesktop>()) {
    platform::InstallDesktopServices(FDesktop);
  }
  ~TRecordingDesktopInstall() { platform::InstallDesktopServices(FOld); }
  TRecordingDesktopInstall(const TRecordingDesktopInstall&) = delete;
  TRecordingDesktopInstall& operator=(const TRecordingDesktopInstall&) = delete;
  TRecordingDesktop* operator->() const { return FDesktop.get(); }

 private:
  std::shared_ptr<platform::TDesktopServices> FOld;
  std::shared_ptr<TRecordingDesktop> FDesktop;
};

}  // namespace marlo::ui
