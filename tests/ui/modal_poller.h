#pragma once

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace marlo::ui {

// Acts on each modal window as it comes up while the code under test runs its own loops. The
// action returns false to be asked again on the next tick (the window is not ready yet, or not
// one it handles); each window is handled once.
class TModalPoller {
 public:
  explicit TModalPoller(std::function<bool(QWidget*)> action) : FAction(std::move(action)) {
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
  int FHandled = 0;
};

}  // namespace marlo::ui
