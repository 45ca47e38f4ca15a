#include "update/update_background_check.h"

namespace marlo::update {

TBackgroundUpdateCheck::TBackgroundUpdateCheck(TDone done, QObject* parent)
    : QObject(parent), FDone(std::move(done)) {}

TBackgroundUpdateCheck::~TBackgroundUpdateCheck() {
  Stop();
}

bool TBackgroundUpdateCheck::Start(bool isStartUp) {
  if (FRunning) return false;
  FStopped = false;
  FResult = {};
  QThread* thread = QThread::create([this, isStartUp] {
    // The request runs its own event loop on this thread; Stop ends that loop at once.
    TUpdateCheckResult result = CheckForUpdateEx(isStartUp);
    if (!FStopped) FResult = std::move(result);
  });
  thread->setObjectName(QStringLiteral("UpdateCheck"));
  // Queued to this object's thread; the thread has ended when the slot runs.
  connect(thread, &QThread::finished, this, &TBackgroundUpdateCheck::Finished,
          Qt::QueuedConnection);
  FThread = thread;
  FRunning = true;
  thread->start();
  return true;
}

void TBackgroundUpdateCheck::Finished() {
  QThread* thread = FThread;
  if (thread == nullptr || !thread->isFinished()) return;
  thread->wait();
  delete thread;
  if (!FRunning || FStopped) return;
  FRunning = false;
  const TUpdateCheckResult result = FResult;
  if (FDone) FDone(result);
}

void TBackgroundUpdateCheck::Stop() {
  QThread* thread = FThread;
  FRunning = false;
  if (thread == nullptr) return;
  FStopped = true;
  // Ends every event loop of the thread, the request's among them, and any it would start.
  thread->quit();
  thread->wait();
  delete thread;
}

}  // namespace marlo::update
