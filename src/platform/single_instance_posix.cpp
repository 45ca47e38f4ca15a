// The POSIX side of single_instance.h: the lock is a lock file in the runtime folder.
#include "platform/single_instance.h"

#include <QLocalServer>
#include <QLockFile>

namespace marlo::platform {

TSingleInstance::TState TSingleInstance::Acquire() {
  FLock = std::make_unique<QLockFile>(FLockPath);
  FLock->setStaleLockTime(0);  // a lock whose owner process is gone is taken over
  if (!FLock->tryLock(0)) {
    const bool running = FLock->error() == QLockFile::LockFailedError;
    FLock.reset();
    return running ? TState::siAlreadyRunning : TState::siCreateFailed;
  }
  return Listen();
}

void TSingleInstance::Release() {
  if (FServer) {
    FServer->close();
    FServer.reset();
  }
  if (FLock) {
    FLock->unlock();
    FLock.reset();
  }
}

}  // namespace marlo::platform
