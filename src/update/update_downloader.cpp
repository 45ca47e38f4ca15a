/*
 * Runs the installer download on a worker thread. Execute checks the inputs, calls Download, and
 * turns the outcome into one final report: stopped, done or failed. Download drives a private
 * network manager from a local event loop and writes each block to the file as it arrives, checked
 * against the announced length. A timer polls the termination flag, so a stop aborts the reply
 * without waiting for data. Every report goes to the UI thread through Synchronize.
 */
#include "update/update_downloader.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <memory>

#include "core/log_file.h"
#include "update/update_tls.h"

namespace marlo::update {

namespace {

const QString kLogTag = QStringLiteral("TUpdateDownloader");
constexpr qint64 kDefaultBlock = 2048;
constexpr qint64 kReadBuffer = 64 * 1024;
// This is how often the download's event loop checks Terminated(), so a stop takes effect within
// about this time.
constexpr int kStopPollMs = 50;
// A transfer that brings nothing for this long has stalled and fails, rather than holding the
// dialog on its progress bar for ever.
constexpr int kStallTimeoutMs = 30000;

}  // namespace

qint64 AnnouncedLength(const QNetworkReply& reply) {
  // Repeated headers arrive joined by ",": every value must be the same number, or the length
  // is unknown (a truncated installer must never pass for a whole one).
  const QByteArray raw = reply.rawHeader("Content-Length");
  if (raw.trimmed().isEmpty()) return 0;
  qint64 length = -1;
  for (const QByteArray& part : raw.split(',')) {
    bool ok = false;
    const qint64 value = part.trimmed().toLongLong(&ok);
    // Example: "1000, 1000" gives 1000, while "1000, 999" or "abc" gives 0. A header of "0" also
    // yields 0, which is the same as unknown.
    if (!ok || value < 0 || (length >= 0 && value != length)) return 0;
    length = value;
  }
  return length;
}

TUpdateDownloader::TUpdateDownloader(QString url, QString downloadPath,
                                     TUpdateDownloadEvent onStatus)
    : FUrl(std::move(url)), FDownloadPath(std::move(downloadPath)), FOnStatus(std::move(onStatus)) {
  SetFreeOnTerminate(true);
}

void TUpdateDownloader::Report(TUpdateDownloadStatus status, int percent,
                               const QString& errorText) {
  if (!FOnStatus) return;
  // errorText is captured by reference. This relies on Synchronize waiting for the UI-thread
  // callback to return before this frame ends.
  Synchronize([this, status, percent, &errorText] { FOnStatus(status, percent, errorText); });
}

void TUpdateDownloader::Execute() {
  NameThreadForDebugging(QStringLiteral("UpdateDownload"));
  try {
    Report(TUpdateDownloadStatus::udsStarted);
    if (FUrl.isEmpty()) throw EUpdateError(QStringLiteral("URL is empty."));
    if (FDownloadPath.isEmpty()) throw EUpdateError(QStringLiteral("DownloadPath is empty."));
    qint64 bytesRead = 0;
    qint64 contentLength = 0;
    Download(bytesRead, contentLength);
    // Download raises no transfer failure once terminated, so a stop here reports stopped rather
    // than failed.
    if (Terminated()) {
      core::WriteLogTagged(kLogTag,
                           QStringLiteral("stopped after %1 bytes: %2").arg(bytesRead).arg(FUrl));
      Report(TUpdateDownloadStatus::udsStopped);
    } else if (contentLength > 0 && bytesRead == contentLength) {
      core::WriteLogTagged(kLogTag, QStringLiteral("done, %1 bytes: %2").arg(bytesRead).arg(FUrl));
      Report(TUpdateDownloadStatus::udsDone);
    } else {
      throw EUpdateError(QStringLiteral("download failed : %1").arg(FUrl));
    }
  } catch (const ENorkaException& e) {
    // The class name is the error's own, not the wrapper's: an empty address is no EUpdateError
    // of the transfer but still reads "EUpdateError raised : URL is empty.".
    const QString text = QStringLiteral("%1 raised : %2").arg(e.ClassName(), e.Message());
    core::WriteLogTagged(kLogTag, text);
    Report(TUpdateDownloadStatus::udsFailed, 0, text);
  }
}

void TUpdateDownloader::Download(qint64& bytesRead, qint64& contentLength) {
  // The address is parsed strictly, and IsHttpsAddress gates it before any file is created or
  // connection opened.
  const QUrl address(FUrl, QUrl::StrictMode);
  if (!IsHttpsAddress(address))
    throw EUpdateError(QStringLiteral("only https addresses are accepted : %1").arg(FUrl));

  // Unbuffered: every write reaches the file system at once, so a full disk fails the write
  // that met it instead of a buffer flush nobody checks.
  QFile file(FDownloadPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    throw EUpdateError(
        QStringLiteral("cannot create %1 : %2").arg(FDownloadPath, file.errorString()));

  QNetworkRequest request(address);
  request.setSslConfiguration(UpdateSslConfiguration());
  // Qt aborts the reply when no data moves for this long, and the reply's finished signal then
  // ends the loop.
  request.setTransferTimeout(kStallTimeoutMs);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // Redirects may lead to another https address, never down to plain http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setRawHeader("Cache-Control", "no-cache");
  request.setRawHeader("Pragma", "no-cache");

  QNetworkAccessManager manager;
  // The reply is owned by the unique_ptr, which is declared after the manager and so is destroyed
  // before it.
  manager.setAutoDeleteReplies(false);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  reply->setReadBufferSize(kReadBuffer);

  QString failure;
  bool lengthChecked = false;
  int lastPercent = -1;
  QEventLoop loop;
  auto fail = [&](const QString& text) {
    if (failure.isEmpty()) failure = text;
    reply->abort();
    loop.quit();
  };
  auto readBlocks = [&] {
    if (!failure.isEmpty() || Terminated()) return;
    if (!lengthChecked) {
      lengthChecked = true;
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // Any status but 200 fails before a byte is written, 206 and 304 included.
      if (status != 200) return fail(QStringLiteral("HTTP status %1 : %2").arg(status).arg(FUrl));
      contentLength = AnnouncedLength(*reply);
      if (contentLength <= 0) return fail(QStringLiteral("download failed : %1").arg(FUrl));
    }
    while (!Terminated()) {
      const qint64 available = reply->bytesAvailable();
      const QByteArray block = reply->read(available > 0 ? available : kDefaultBlock);
      if (block.isEmpty()) break;
      // This keeps the file from growing past contentLength when a server sends more than it
      // announced.
      if (bytesRead + block.size() > contentLength)
        return fail(QStringLiteral("download failed : %1").arg(FUrl));
      if (file.write(block) != block.size())
        return fail(QStringLiteral("cannot write %1 : %2").arg(FDownloadPath, file.errorString()));
      bytesRead += block.size();
      // Rounded to nearest: 1 of 3 bytes gives 33.3 + 0.5, truncated to 33, and 2 of 3 gives 67. A
      // report goes out only when this number changes.
      const int percent =
          static_cast<int>(std::trunc(static_cast<double>(bytesRead) / contentLength * 100 + 0.5));
      if (percent != lastPercent) {
        lastPercent = percent;
        Report(TUpdateDownloadStatus::udsProgress, percent);
      }
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, readBlocks);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop,
                   [&](const QList<QSslError>& errors) {
                     QStringList texts;
                     for (const QSslError& error : errors) texts << error.errorString();
                     // Never ignored: the handshake fails and so does the download.
                     if (failure.isEmpty())
                       failure = QStringLiteral("certificate refused (%1) : %2")
                                     .arg(texts.join(QStringLiteral("; ")), FUrl);
                   });
  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
    if (Terminated()) {
      reply->abort();
      loop.quit();
    }
  });
  stopPoll.start(kStopPollMs);
  // The reply may already have finished. exec would then wait for a finished signal that has
  // already fired.
  if (!reply->isFinished()) loop.exec();
  stopPoll.stop();
  // A stop skips all checks here. A refused certificate and a reply without an HTTP status are
  // each failures of their own.
  if (failure.isEmpty() && !Terminated()) {
    if (reply->error() == QNetworkReply::SslHandshakeFailedError) {
      failure = QStringLiteral("certificate refused : %1").arg(FUrl);
    } else if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
      failure = QStringLiteral("%1 : %2").arg(reply->errorString(), FUrl);
    } else {
      // This also performs the status and length check when no readyRead arrived at all.
      readBlocks();  // whatever arrived with the end of the transfer
      // A transport error after a complete body is only logged. A short body is caught by
      // Execute's length comparison.
      if (reply->error() != QNetworkReply::NoError && bytesRead != contentLength)
        core::WriteLogTagged(kLogTag, QStringLiteral("%1 : %2").arg(reply->errorString(), FUrl));
    }
  }
  // The connections are cut before the locals that the lambdas reference go out of scope, so a
  // late signal cannot reach them.
  reply->disconnect();
  file.close();
  // A failure after a stop is dropped, and Execute then reports stopped.
  if (!failure.isEmpty() && !Terminated()) throw EUpdateError(failure);
}

}  // namespace marlo::update
