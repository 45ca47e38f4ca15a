#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

#include "update/update_request.h"

namespace marlo::update {

// The update check on a thread of its own, so that nobody waits for the service: the request
// runs there within its total time limit (CheckForUpdateEx), and the result is handed to the
// callback on the thread that started the check, through its event loop. Made, started, stopped
// and destroyed on one thread with an event loop (the UI thread).
class TBackgroundUpdateCheck : public QObject {
 public:
  using TDone = std::function<void(const TUpdateCheckResult&)>;

  explicit TBackgroundUpdateCheck(TDone done, QObject* parent = nullptr);
  // Stops a check still under way (see Stop).
  ~TBackgroundUpdateCheck() override;
  TBackgroundUpdateCheck(const TBackgroundUpdateCheck&) = delete;
  TBackgroundUpdateCheck& operator=(const TBackgroundUpdateCheck&) = delete;

  // Starts the check (isStartUp as for CheckForUpdateEx) and returns at once. False when a check
  // of this object is still running.
  bool Start(bool isStartUp);
  // True from Start until the callback has been called or the check stopped.
  bool Running() const { return FRunning; }
  // Ends the request under way at once and waits for its thread; the callback is not called.
  void Stop();

 private:
  void Finished();

  TDone FDone;
  QPointer<QThread> FThread;
  TUpdateCheckResult FResult;  // written by the thread, read after it ended
  bool FRunning = false;
  std::atomic<bool> FStopped{false};
};

}  // namespace marlo::update
