#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "ui/modal_watchdog.h"

namespace marlo::ui {

// Answers the next modal window that the test expects: polls for it while the code under test
// runs its own event loop, then acts on it once. The modal window open when it was made is not
// its business. Counts what it met, so a test can also assert that no modal window came up.
// A modal window left up unanswered past the watchdog's limit is closed and fails the test.
class TModalAnswer {
 public:
  explicit TModalAnswer(std::function<void(QWidget*)> action, int limitMs = KModalLimitMs)
      : FAction(std::move(action)),
        FIgnore(QApplication::activeModalWidget()),
        FWatchdog(FIgnore, limitMs) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == FIgnore || !modal->isVisible()) return;
      FTimer.stop();
      ++FSeen;
      FAction(modal);
    });
    FTimer.start(10);
  }
  int Seen() const { return FSeen; }

 private:
  std::function<void(QWidget*)> FAction;
  QTimer FTimer;
  QWidget* FIgnore = nullptr;
  TModalWatchdog FWatchdog;
  int FSeen = 0;
};

// The text of the message box that a step shows (closed at once), or empty when none showed.
inline QString MessageBoxTextOf(const std::function<void()>& step) {
  QString text;
  TModalAnswer answer([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
    modal->close();
  });
  step();
  return text;
}

}  // namespace marlo::ui
