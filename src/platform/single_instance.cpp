/*
 * Derives the socket and lock-file names from a digest of the mutex name and the user. It then
 * serves the first instance's local socket and lets a later start ask that instance to activate.
 * Acquire takes the lock and then calls Listen; HandleConnection answers requests, and
 * ActivateRunningInstance is the client side of the same one-line exchange.
 */
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include "platform/system_info.h"

namespace marlo::platform {

namespace {
const QByteArray kActivate = "ACTIVATE\n";
}

TSingleInstance::TSingleInstance(const QString& mutexName, QObject* parent) : QObject(parent) {
  // Socket names have length limits: use a digest of the mutex name and the user.
  const QByteArray id = (mutexName + QLatin1Char('|') + CurrentUserName()).toUtf8();
  // Twenty hex characters plus the prefix make every socket name 26 characters long.
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(20));
  FSocketName = QStringLiteral("marlo-") + digest;
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  FLockPath = QDir(dir).filePath(FSocketName + QStringLiteral(".lock"));
}

TSingleInstance::~TSingleInstance() {
  Release();
}

TSingleInstance::TState TSingleInstance::Listen() {
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(FSocketName);  // left over from a process that crashed
  if (!FServer->listen(FSocketName)) {
    // Still the only instance; it just cannot be activated by later starts.
    FServer.reset();
    return TState::siFirst;
  }
  connect(FServer.get(), &QLocalServer::newConnection, this, &TSingleInstance::HandleConnection);
  return TState::siFirst;
}

void TSingleInstance::HandleConnection() {
  // Each accepted socket deletes itself after disconnecting. Only a request beginning with the
  // activate line calls the handler and gets an OK reply, and every request is then disconnected.
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QByteArray request = socket->readAll();
      if (request.startsWith(kActivate)) {
        if (FOnActivate) FOnActivate();
        socket->write("OK\n");
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

bool TSingleInstance::ActivateRunningInstance(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(FSocketName);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kActivate);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // Each wait has its own timeout, so with the default 2000 ms the call can take up to 6 s before
  // failing.
  return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("OK");
}

}  // namespace marlo::platform
