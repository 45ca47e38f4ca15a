#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace marlo::ui {

// How long a modal window may stay up unanswered in a test before the watchdog closes it.
inline constexpr int KModalLimitMs = 10000;

// Keeps a test from waiting for ever on a modal window that nobody answers (an answer that
// missed its window, a second box the test did not expect): a modal window that stays the active
// one for longer than the limit is closed, and the test fails, naming the window. The modal
// window open when the watchdog was made is not its business. Lives as long as its owner.
class TModalWatchdog {
 public:
  explicit TModalWatchdog(QWidget* ignore, int limitMs = KModalLimitMs)
      : FIgnore(ignore), FLimitMs(limitMs) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start(20);
  }
  // Windows this watchdog had to close.
  int Closed() const { return FClosed; }

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == FIgnore || !modal->isVisible()) {
      FModal = nullptr;
      return;
    }
    if (modal != FModal) {
      FModal = modal;
      FSince.start();
      return;
    }
    if (FSince.elapsed() < FLimitMs) return;
    ++FClosed;
    ADD_FAILURE() << "a modal window was left unanswered for " << FLimitMs
                  << " ms and is closed: " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\"";
    FModal = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }

  QPointer<QWidget> FIgnore;
  QPointer<QWidget> FModal;
  QElapsedTimer FSince;
  QTimer FTimer;
  int FLimitMs;
  int FClosed = 0;
};

}  // namespace marlo::ui
