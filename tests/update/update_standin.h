#pragma once

// Runs the update service stand-in for a test suite: makes a throw-away certificate authority
// and certificates with the openssl command, starts tools/update_standin on a free port of
// 127.0.0.1, points the program's update settings at it through the machine hive and trusts the
// authority through the update layer's test hook. Header only, so that every test executable
// that needs the service can use it. Main thread.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <memory>

#include "common/test_support.h"
#include "platform/registry.h"
#include "update/update_settings.h"
#include "update/update_tls.h"

namespace marlo::test {

class TUpdateStandin {
 public:
  static constexpr char kApiKey[] = "Zq4TestKey0123456789abcdefghijklmnopqrst";

  // False (with the reason in Error()) when openssl or the stand-in cannot be run.
  bool Start(const QString& standinPath) {
    FFolder = MakeTempFolder(QStringLiteral("update-standin"));
    if (!HasTool(QStringLiteral("openssl")))
      return Fail(QStringLiteral("openssl is not installed"));
    if (!MakeCertificates()) return false;
    WriteControl(QJsonObject());
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess->start(standinPath,
                    {QStringLiteral("--cert"), Path("server.pem"), QStringLiteral("--key"),
                     Path("server.key"), QStringLiteral("--control"), Path("control.json")});
    if (!FProcess->waitForStarted(10000)) return Fail(QStringLiteral("the stand-in did not start"));
    while (!FProcess->canReadLine()) {
      if (!FProcess->waitForReadyRead(30000))
        return Fail(QStringLiteral("the stand-in did not listen"));
    }
    const QByteArray line = FProcess->readLine().trimmed();
    if (!line.startsWith("PORT ")) return Fail(QStringLiteral("unexpected stand-in output"));
    FPort = line.mid(5).toInt();
    SetHiveValue(update::kUpdateHostValue, QStringLiteral("localhost:%1").arg(FPort));
    SetHiveValue(update::kUpdateApiKeyValue, QString::fromLatin1(kApiKey));
    update::SetUpdateExtraCaCertificates(QSslCertificate::fromPath(Path("ca.pem")));
    return true;
  }

  void Stop() {
    update::SetUpdateExtraCaCertificates({});
    if (!FProcess) return;
    FProcess->closeWriteChannel();
    if (!FProcess->waitForFinished(10000)) {
      FProcess->kill();
      FProcess->waitForFinished(10000);
    }
    FProcess.reset();
  }

  ~TUpdateStandin() { Stop(); }

  // The control of the next connections; apiKey, the installer path and the request record are
  // filled in unless given.
  void WriteControl(QJsonObject control) {
    if (!control.contains(QStringLiteral("apiKey")))
      control.insert(QStringLiteral("apiKey"), QString::fromLatin1(kApiKey));
    if (!control.contains(QStringLiteral("installer")))
      control.insert(QStringLiteral("installer"), Path("installer.bin"));
    control.insert(QStringLiteral("record"), Path("requests.jsonl"));
    WriteWholeFile(Path("control.json"), QJsonDocument(control).toJson());
  }

  // An answer that offers the stand-in's installer.
  static QString OfferAnswer(const QString& hasUpdate = QStringLiteral("true")) {
    return QStringLiteral(
               "{\"code\":200,\"hasUpdate\":%1,\"url\":\"{base}/installer\",\"errorCode\":0}")
        .arg(hasUpdate);
  }

  // Installer bytes: filler around a version string entry whose "FileVersion" is the text, the
  // way a version resource stores it (UTF-16LE key and value, the value 32 bytes in).
  static QByteArray FakeInstaller(const QString& fileVersion, int size) {
    QByteArray entry;
    const auto word = [&entry](int value) {
      entry.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
    };
    word(32 + (fileVersion.size() + 1) * 2);
    word(fileVersion.size() + 1);
    word(1);
    for (QChar c : QStringLiteral("FileVersion")) word(c.unicode());
    word(0);
    word(0);  // padding to 32 bits
    for (QChar c : fileVersion) word(c.unicode());
    word(0);
    QByteArray bytes(size / 2, 'M');
    bytes += entry;
    for (int i = 0; bytes.size() < size; ++i) bytes.append(static_cast<char>(i * 7));
    return bytes;
  }

  QString InstallerUrl() const {
    return QStringLiteral("https://localhost:%1/installer").arg(FPort);
  }
  QString Path(const char* name) const { return QDir(FFolder).filePath(QString::fromLatin1(name)); }
  QString Error() const { return FError; }
  int Port() const { return FPort; }

  // The requests the stand-in received, one JSON object each.
  QList<QJsonObject> Requests() const {
    QList<QJsonObject> list;
    for (const QByteArray& line : ReadWholeFile(Path("requests.jsonl")).split('\n'))
      if (!line.isEmpty()) list << QJsonDocument::fromJson(line).object();
    return list;
  }
  void ClearRequests() { QFile::remove(Path("requests.jsonl")); }

  static void SetHiveValue(const QString& name, const QString& value) {
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), true);
    reg.WriteString(name, value);
    reg.CloseKey();
  }

 private:
  bool Fail(const QString& text) {
    FError = text;
    return false;
  }

  bool Run(const QStringList& args) {
    QByteArray out;
    if (RunTool(QStringLiteral("openssl"), args, &out) == 0) return true;
    return Fail(
        QStringLiteral("openssl %1 failed: %2").arg(args.join(u' '), QString::fromUtf8(out)));
  }

  // The authority, a certificate for localhost and one for another host signed by it, and a
  // self-signed certificate for localhost that nobody trusts.
  bool MakeCertificates() {
    WriteWholeFile(Path("localhost.ext"),
                   "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
    WriteWholeFile(Path("other.ext"),
                   "basicConstraints=CA:FALSE\nsubjectAltName=DNS:otherhost.invalid\n");
    const QString days = QStringLiteral("2");
    return Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("ca.key"), "-out",
                Path("ca.pem"), "-days", days, "-subj", "/CN=marlo update test authority"}) &&
           Sign("server", "/CN=localhost", "localhost.ext") &&
           Sign("other", "/CN=otherhost.invalid", "other.ext") &&
           Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("self.key"),
                "-out", Path("self.pem"), "-days", days, "-subj", "/CN=localhost", "-addext",
                "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  }

  bool Sign(const char* name, const char* subject, const char* ext) {
    return Run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", Path(name) + ".key", "-out",
                Path(name) + ".csr", "-subj", QString::fromLatin1(subject)}) &&
           Run({"x509", "-req", "-in", Path(name) + ".csr", "-CA", Path("ca.pem"), "-CAkey",
                Path("ca.key"), "-CAcreateserial", "-out", Path(name) + ".pem", "-days", "2",
                "-extfile", Path(ext)});
  }

  QString Path(const QString& name) const { return QDir(FFolder).filePath(name); }

  QString FFolder;
  QString FError;
  int FPort = 0;
  std::unique_ptr<QProcess> FProcess;
};

// A test suite sharing one running stand-in, started before its first test and stopped after its
// last; every test is skipped, with the reason, when it could not be started. A derived SetUp
// calls this one first and returns when IsSkipped().
class TUpdateStandinSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Standin = new TUpdateStandin();
    if (!Standin->Start(QStringLiteral(UPDATE_STANDIN_PATH))) StartError = Standin->Error();
  }
  static void TearDownTestSuite() {
    delete Standin;
    Standin = nullptr;
    StartError.clear();
  }
  void SetUp() override {
    if (!StartError.isEmpty()) GTEST_SKIP() << StartError.toStdString();
  }

  static inline TUpdateStandin* Standin = nullptr;
  static inline QString StartError;
};

}  // namespace marlo::test
