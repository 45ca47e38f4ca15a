#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QSslSocket;

namespace updatestandin {

// The stand-in service: accepts TCP connections, starts TLS on each with the certificate of the
// moment and answers one HTTP request per connection. Main thread only.
class TStandinServer : public QTcpServer {
 public:
  TStandinServer(QString certPath, QString keyPath, QString controlPath);

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  QJsonObject Control() const;

  QString FCertPath;
  QString FKeyPath;
  QString FControlPath;
};

// One connection: reads the request, records it, answers it, closes.
class TStandinConnection : public QObject {
 public:
  TStandinConnection(QSslSocket* socket, QJsonObject control, quint16 port);

 private:
  void ReadRequest();
  void Answer(const QByteArray& method, const QByteArray& path, const QByteArray& headers,
              const QByteArray& body);
  void AnswerCheck(const QByteArray& headers);
  void ServeInstaller();
  void TrickleAnswer();
  void HugeAnswer();
  void SendStatus(int status, const QByteArray& body);
  void Record(const QByteArray& method, const QByteArray& path, const QByteArray& headers,
              const QByteArray& body) const;

  QSslSocket* FSocket;
  QJsonObject FControl;
  quint16 FPort;
  QByteArray FBuffer;
  bool FAnswered = false;
};

}  // namespace updatestandin
