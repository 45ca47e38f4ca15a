#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "platform/exception.h"
#include "platform/thread.h"

class QNetworkReply;

namespace marlo::update {

// Raised inside the downloader and the update files; its message ends up in the error text.
MARLO_DECLARE_EXCEPTION(EUpdateError, ENorkaException);

// What the downloader reports; the numbers are those of the status codes.
enum class TUpdateDownloadStatus : int {
  udsStarted = 0,
  udsProgress = 1,  // percent is set
  udsStopped = 2,
  udsFailed = 3,  // error text is set
  udsDone = 4,
};

// The length a reply announces: its Content-Length, when every such header gives the same
// number; 0 when there is none or they disagree.
qint64 AnnouncedLength(const QNetworkReply& reply);

// Receives the reports on the UI thread, synchronously: the downloader waits until it returns.
using TUpdateDownloadEvent =
    std::function<void(TUpdateDownloadStatus status, int percent, const QString& errorText)>;

// Downloads the installer to a file on a thread of its own. HTTPS only: any other address, a
// certificate that is not trusted or not made for the host, an HTTP status other than 200, a
// missing or zero content length, or fewer bytes than announced fail the download (report 3);
// only a download of exactly the announced length reports done (4). Terminate() asks it to stop:
// it then reports stopped (2). The partial file stays where it is.
//
// Ownership: created suspended, started with Start(); frees itself when it ends, so the starter
// keeps no pointer past the last report (the final report, 2, 3 or 4, is its last call).
class TUpdateDownloader : public platform::TThread {
 public:
  TUpdateDownloader(QString url, QString downloadPath, TUpdateDownloadEvent onStatus);

 protected:
  void Execute() override;

 private:
  void Report(TUpdateDownloadStatus status, int percent = 0, const QString& errorText = QString());
  // Runs the transfer; returns the number of bytes written and the announced length.
  void Download(qint64& bytesRead, qint64& contentLength);

  QString FUrl;
  QString FDownloadPath;
  TUpdateDownloadEvent FOnStatus;
};

}  // namespace marlo::update
