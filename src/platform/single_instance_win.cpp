// The Windows side of single_instance.h: the lock is a named mutex in the session's namespace,
// which the system lets go by itself when its owner process ends, however it ends.
#include "platform/single_instance.h"

#include <windows.h>

#include <QLocalServer>
#include <QLockFile>
#include <string>

namespace marlo::platform {

TSingleInstance::TState TSingleInstance::Acquire() {
  if (FMutex != nullptr) return TState::siFirst;
  // The socket name is a digest of the mutex name and the user: it holds no backslash.
  const std::wstring name = (QStringLiteral("Local\\") + FSocketName).toStdWString();
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return TState::siCreateFailed;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);  // holding it would keep the first instance's mutex alive
    return TState::siAlreadyRunning;
  }
  FMutex = mutex;
  return Listen();
}

void TSingleInstance::Release() {
  if (FServer) {
    FServer->close();
    FServer.reset();
  }
  if (FMutex != nullptr) {
    ::CloseHandle(FMutex);
    FMutex = nullptr;
  }
}

}  // namespace marlo::platform
