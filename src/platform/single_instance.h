#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace marlo::platform {

// The single-instance rule: the first process that takes the named lock owns it while it runs and
// listens on a local socket of the same name; a later process finds the lock taken, asks the
// first over that socket to bring its main window to the front, and ends. The lock is a lock file
// on POSIX (single_instance_posix.cpp) and a named mutex on Windows (single_instance_win.cpp).
// Lives on the UI thread.
class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // The name is the system-wide mutex name; the user's name is added, so each user has one.
  explicit TSingleInstance(const QString& mutexName, QObject* parent = nullptr);
  ~TSingleInstance() override;

  enum class TState { siCreateFailed, siFirst, siAlreadyRunning };
  // Takes the lock. siCreateFailed when neither the lock nor the socket could be used.
  TState Acquire();
  // Second instance: asks the running one to activate its window. True when it answered.
  bool ActivateRunningInstance(int timeoutMs = 2000);
  // First instance: called on the UI thread when another start asked for activation.
  void SetOnActivate(std::function<void()> handler) { FOnActivate = std::move(handler); }
  // Lets the lock and the socket go.
  void Release();

  QString SocketName() const { return FSocketName; }

 private:
  void HandleConnection();
  // Listens for later starts once the lock is taken; siFirst either way.
  TState Listen();

  QString FSocketName;
  QString FLockPath;
  std::unique_ptr<QLockFile> FLock;
  void* FMutex = nullptr;  // Windows: the named mutex held while this is the first instance
  std::unique_ptr<QLocalServer> FServer;
  std::function<void()> FOnActivate;
};

}  // namespace marlo::platform
