#include "standin_server.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace updatestandin {

namespace {

// Returns an empty array when the file cannot be opened, so a missing file is treated like empty
// content.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// Returns the trimmed value of the first header whose name matches without regard to case.
// Splitting on '\n' leaves '\r' at line ends, which trimmed() removes, so "Content-Length: 12\r"
// yields "12". An absent header gives an empty array.
QByteArray HeaderValue(const QByteArray& headers, const QByteArray& name) {
  for (const QByteArray& line : headers.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    if (line.left(colon).trimmed().toLower() == name.toLower())
      return line.mid(colon + 1).trimmed();
  }
  return QByteArray();
}

// Only the codes this server sends get a real phrase. Any other code uses "Status".
QByteArray ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

TStandinServer::TStandinServer(QString certPath, QString keyPath, QString controlPath)
    : FCertPath(std::move(certPath)),
      FKeyPath(std::move(keyPath)),
      FControlPath(std::move(controlPath)) {}

// The file is read on every call. A missing or invalid file yields an empty object, so every
// lookup falls back to its default.
QJsonObject TStandinServer::Control() const {
  return QJsonDocument::fromJson(ReadFile(FControlPath)).object();
}

// The control file is read once per connection, so an edit takes effect on the next connection.
// Its "cert" and "key" entries replace the command-line paths.
void TStandinServer::incomingConnection(qintptr descriptor) {
  const QJsonObject control = Control();
  const QString certPath = control.value(QStringLiteral("cert")).toString(FCertPath);
  const QString keyPath = control.value(QStringLiteral("key")).toString(FKeyPath);
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificateChain(QSslCertificate::fromData(ReadFile(certPath), QSsl::Pem));
  config.setPrivateKey(QSslKey(ReadFile(keyPath), QSsl::Rsa, QSsl::Pem));
  // VerifyNone means the server never asks for or checks a client certificate.
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  socket->setSslConfiguration(config);
  // The connection object is created before the handshake starts, so its readyRead handler is
  // already connected when decrypted data arrives.
  new TStandinConnection(socket, control, serverPort());
  socket->startServerEncryption();
}

TStandinConnection::TStandinConnection(QSslSocket* socket, QJsonObject control, quint16 port)
    : QObject(socket), FSocket(socket), FControl(std::move(control)), FPort(port) {
  connect(socket, &QSslSocket::readyRead, this, [this] { ReadRequest(); });
  // Deleting the socket also deletes the TStandinConnection, since the socket is its parent.
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  // A client that refuses the certificate ends the handshake; the socket goes with it.
  connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
}

void TStandinConnection::ReadRequest() {
  // Once a request has been answered, any further bytes are ignored.
  if (FAnswered) return;
  FBuffer += FSocket->readAll();
  // Waits for the blank line, then for Content-Length bytes of body, where a missing length counts
  // as 0. For example, a header ending at 40 with length 10 needs 54 buffered bytes.
  const qsizetype end = FBuffer.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QByteArray head = FBuffer.left(end);
  const qsizetype firstLine = head.indexOf("\r\n");
  // The request line is split on spaces. value() yields an empty method or path when a part is
  // missing.
  const QList<QByteArray> request = head.left(firstLine < 0 ? head.size() : firstLine).split(' ');
  const QByteArray headers = firstLine < 0 ? QByteArray() : head.mid(firstLine + 2);
  const qsizetype length = HeaderValue(headers, "content-length").toLongLong();
  if (FBuffer.size() < end + 4 + length) return;
  FAnswered = true;
  const QByteArray body = FBuffer.mid(end + 4, length);
  Answer(request.value(0), request.value(1), headers, body);
}

void TStandinConnection::Answer(const QByteArray& method, const QByteArray& path,
                                const QByteArray& headers, const QByteArray& body) {
  Record(method, path, headers, body);
  if (method == "GET" && path == "/installer") return ServeInstaller();
  if (method == "POST") return AnswerCheck(headers);
  SendStatus(404, "{}");
}

void TStandinConnection::AnswerCheck(const QByteArray& headers) {
  // The header must equal apiKey exactly. When apiKey is unset, a request with no x-api-key header
  // also passes, because both values are empty.
  const QByteArray key = FControl.value(QStringLiteral("apiKey")).toString().toUtf8();
  if (HeaderValue(headers, "x-api-key") != key)
    return SendStatus(403, "{\"message\":\"Forbidden\"}");
  // Any checkStatus other than 200, which is the default, is returned as that status with a
  // failure body.
  const int status = FControl.value(QStringLiteral("checkStatus")).toInt(200);
  if (status != 200) return SendStatus(status, "{\"message\":\"failure\"}");
  const QString checkFault = FControl.value(QStringLiteral("checkFault")).toString();
  if (checkFault == QStringLiteral("trickle")) return TrickleAnswer();
  if (checkFault == QStringLiteral("huge")) return HugeAnswer();
  // {base} is replaced with this server's own https address and port, so URLs in the answer lead
  // back here. A missing "answer" gives an empty 200 body.
  QString answer = FControl.value(QStringLiteral("answer")).toString();
  answer.replace(QStringLiteral("{base}"), QStringLiteral("https://localhost:%1").arg(FPort));
  SendStatus(200, answer.toUtf8());
}

void TStandinConnection::ServeInstaller() {
  const QString fault = FControl.value(QStringLiteral("fault")).toString(QStringLiteral("none"));
  const QByteArray data = ReadFile(FControl.value(QStringLiteral("installer")).toString());
  // The installer file is read before any fault is applied, so every fault branch sees the same
  // data.
  if (fault == QStringLiteral("status500")) return SendStatus(500, "failure");
  // Redirects to plain http on the same port, where only TLS is spoken.
  if (fault == QStringLiteral("redirecthttp")) {
    FSocket->write("HTTP/1.1 302 Found\r\nLocation: http://localhost:" + QByteArray::number(FPort) +
                   "/installer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    FSocket->disconnectFromHost();
    return;
  }
  QByteArray head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
  // With twolengths, a second Content-Length of 1000 precedes the real one, so the two disagree
  // unless the file is exactly 1000 bytes.
  if (fault == QStringLiteral("twolengths")) head += "Content-Length: 1000\r\n";
  // With nolength, there is no length header and the body ends only when the connection closes.
  if (fault != QStringLiteral("nolength"))
    head += "Content-Length: " + QByteArray::number(data.size()) + "\r\n";
  head += "\r\n";
  FSocket->write(head);
  // Sends half the file, rounded down, so 11 bytes become 5, against a header announcing all of
  // them.
  if (fault == QStringLiteral("cut")) {
    FSocket->write(data.left(data.size() / 2));
    FSocket->flush();
    // Let the half reach the client, then drop the connection without finishing.
    QTimer::singleShot(100, FSocket, [socket = FSocket] { socket->abort(); });
    return;
  }
  // Sends 1024 bytes every 20 ms, with the offset shared between timer calls. A 3000-byte file
  // takes three ticks. The timer stops if the client goes away.
  if (fault == QStringLiteral("slow")) {
    auto* timer = new QTimer(FSocket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, FSocket, [socket = FSocket, timer, sent, data] {
      if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
      socket->write(data.mid(*sent, 1024));
      *sent += 1024;
      if (*sent >= data.size()) {
        timer->stop();
        socket->disconnectFromHost();
      }
    });
    timer->start(20);
    return;
  }
  FSocket->write(data);
  FSocket->disconnectFromHost();
}

// With the defaults, that is 1000 spaces at one every 3000 ms, about 50 minutes in all.
void TStandinConnection::TrickleAnswer() {
  // A head that promises a long answer, then one byte every trickleMs, trickleBytes in all.
  const int interval = FControl.value(QStringLiteral("trickleMs")).toInt(3000);
  const int bytes = FControl.value(QStringLiteral("trickleBytes")).toInt(1000);
  FSocket->write(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
      "Content-Length: " +
      QByteArray::number(bytes) + "\r\n\r\n");
  auto* timer = new QTimer(FSocket);
  auto sent = std::make_shared<int>(0);
  connect(timer, &QTimer::timeout, FSocket, [socket = FSocket, timer, sent, bytes] {
    if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
    socket->write(" ");
    if (++*sent >= bytes) {
      timer->stop();
      socket->disconnectFromHost();
    }
  });
  timer->start(interval);
}

// The Content-Length counts the padding plus the tail, so a client that reads everything gets
// valid JSON after the white space.
void TStandinConnection::HugeAnswer() {
  // hugeBytes of white space before the object, sent as fast as the client takes them.
  const qint64 total = FControl.value(QStringLiteral("hugeBytes")).toInteger(64 * 1024 * 1024);
  const QByteArray tail = "{\"code\":200,\"hasUpdate\":false}";
  FSocket->write(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
      "Content-Length: " +
      QByteArray::number(total + tail.size()) + "\r\n\r\n");
  auto left = std::make_shared<qint64>(total);
  // Runs once at the start and again after each encrypted write, adding 64 KiB chunks until about
  // 1 MiB is queued. After the tail, left becomes -1, so later signals write nothing.
  auto feed = [socket = FSocket, left, tail] {
    // Keep about a megabyte queued; the rest follows as it drains.
    while (*left > 0 && socket->encryptedBytesToWrite() + socket->bytesToWrite() < (1 << 20)) {
      const qint64 chunk = std::min<qint64>(*left, 64 * 1024);
      socket->write(QByteArray(chunk, ' '));
      *left -= chunk;
    }
    if (*left == 0) {
      *left = -1;
      socket->write(tail);
      socket->disconnectFromHost();
    }
  };
  connect(FSocket, &QSslSocket::encryptedBytesWritten, FSocket, feed);
  feed();
}

// disconnectFromHost closes only after the buffered response has been written.
void TStandinConnection::SendStatus(int status, const QByteArray& body) {
  QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
  text += "Content-Type: application/json\r\nConnection: close\r\n";
  text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  text += body;
  FSocket->write(text);
  FSocket->disconnectFromHost();
}

// When "record" is set, each request is appended as one compact JSON line. If the file cannot be
// opened, the record is skipped.
void TStandinConnection::Record(const QByteArray& method, const QByteArray& path,
                                const QByteArray& headers, const QByteArray& body) const {
  const QString recordPath = FControl.value(QStringLiteral("record")).toString();
  if (recordPath.isEmpty()) return;
  QJsonObject line;
  line.insert(QStringLiteral("method"), QString::fromUtf8(method));
  line.insert(QStringLiteral("path"), QString::fromUtf8(path));
  line.insert(QStringLiteral("headers"), QString::fromUtf8(headers));
  line.insert(QStringLiteral("body"), QString::fromUtf8(body));
  QFile file(recordPath);
  if (!file.open(QIODevice::Append)) return;
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

}  // namespace updatestandin
