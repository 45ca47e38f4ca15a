#pragma once

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "ui/modal_watchdog.h"

namespace marlo::ui {

// Acts on each modal window as it comes up while the code under test runs its own loops. The
// action returns false to be asked again on the next tick (the window is not ready yet, or not
// one it handles); each window is handled once. A modal window left up past the watchdog's limit
// is closed and fails the test.
class TModalPoller {
 public:
  explicit TModalPoller(std::function<bool(QWidget*)> action, int limitMs = KModalLimitMs)
      : FAction(std::move(action)), FWatchdog(nullptr, limitMs) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || modal->property("answered").toBool()) return;
      if (!FAction(modal)) return;
      modal->setProperty("answered", true);
      ++FHandled;
    });
    FTimer.start(10);
  }
  int Handled() const { return FHandled; }

 private:
  std::function<bool(QWidget*)> FAction;
  QTimer FTimer;
  TModalWatchdog FWatchdog;
  int FHandled = 0;
};

}  // namespace marlo::ui
