// The check and the download against the update service stand-in over HTTPS.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>
#include <vector>

#include "common/other_file_system.h"
#include "core/log_file.h"
#include "update/update_downloader.h"
#include "update/update_files.h"
#include "update/update_request.h"
#include "update/update_settings.h"
#include "update_standin.h"

namespace marlo::update {
namespace {

using test::TUpdateStandin;

// The arguments of one downloader callback, kept in arrival order.
struct TReport {
  TUpdateDownloadStatus Status;
  int Percent;
  QString Error;
};

class UpdateService : public test::TUpdateStandinSuite {
 protected:
  // The base SetUp may skip the suite; returning early keeps Standin untouched in that case.
  void SetUp() override {
    TUpdateStandinSuite::SetUp();
    if (IsSkipped()) return;
    // Recorded requests are cleared so each test counts only its own, and the check test can
    // expect exactly one.
    Standin->ClearRequests();
    // A 300000-byte installer carrying the version text " 1.2.3 " is served as installer.bin.
    Installer = TUpdateStandin::FakeInstaller(QStringLiteral(" 1.2.3 "), 300000);
    ASSERT_TRUE(test::WriteWholeFile(Standin->Path("installer.bin"), Installer));
    Target = test::MakeTempFolder(QStringLiteral("download")) + "/MarloUpdate.tmp";
  }

  // Runs a downloader to its end and returns its reports; stopAfterPercent >= 0 asks it to stop
  // once a progress report reached that figure.
  std::vector<TReport> Download(const QString& url, int stopAfterPercent = -1) {
    std::vector<TReport> reports;
    bool ended = false;
    // Declared before construction so the callback can capture it by reference and call Terminate
    // from inside a progress report.
    TUpdateDownloader* downloader = nullptr;
    downloader = new TUpdateDownloader(
        url, Target, [&](TUpdateDownloadStatus status, int percent, const QString& error) {
          reports.push_back({status, percent, error});
          if (status == TUpdateDownloadStatus::udsProgress && stopAfterPercent >= 0 &&
              percent >= stopAfterPercent)
            downloader->Terminate();
        });
    // ended is set by the terminate callback. The loop runs events in slices of up to 20 ms until
    // then, or until the two-minute guard expires.
    downloader->SetOnTerminate([&ended](platform::TThread*) { ended = true; });
    downloader->Start();
    const QDeadlineTimer guard(120000);  // a hang guard only
    while (!ended && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A download that never ended fails the test here instead of hanging it.
    EXPECT_TRUE(ended);
    return reports;
  }

  QByteArray Installer;
  QString Target;
};

TEST_F(UpdateService, CheckSendsTheBodyAndHeadersAndReadsTheOffer) {
  // WriteControl sets Standin's answer. A startup check must then return exactly the offered
  // installer URL.
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}});
  EXPECT_EQ(CheckForUpdate(true), Standin->InstallerUrl());
  const auto requests = Standin->Requests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].value("method").toString(), QStringLiteral("POST"));
  EXPECT_EQ(requests[0].value("path").toString(), QStringLiteral("/marlo/update/check"));
  // The sent body must match BuildUpdateCheckBody for this build's version, the startup flag and
  // ClientIdentifier.
  EXPECT_EQ(requests[0].value("body").toString(),
            QString::fromUtf8(BuildUpdateCheckBody(QStringLiteral(MARLO_VERSION_TEXT), true,
                                                   ClientIdentifier())));
  // Headers are lower-cased, so both names and the key are matched without regard to case.
  const QString headers = requests[0].value("headers").toString().toLower();
  EXPECT_TRUE(headers.contains(QStringLiteral("content-type: application/json")));
  EXPECT_TRUE(headers.contains(QStringLiteral("x-api-key: ") +
                               QString::fromLatin1(TUpdateStandin::kApiKey).toLower()));
}

TEST_F(UpdateService, AnswersWithoutAUsableAddressOfferNothing) {
  struct TCase {
    QString Answer;
    int Status;
    bool Offered;
  };
  // "TRUE" still offers. An empty url, false, or HTTP status 500 must each offer nothing.
  const std::vector<TCase> cases = {
      {TUpdateStandin::OfferAnswer(QStringLiteral("TRUE")), 200, true},
      {QStringLiteral(R"({"code":200,"hasUpdate":true,"url":""})"), 200, false},
      {TUpdateStandin::OfferAnswer(QStringLiteral("false")), 200, false},
      {TUpdateStandin::OfferAnswer(), 500, false},
  };
  for (const TCase& c : cases) {
    Standin->WriteControl({{"answer", c.Answer}, {"checkStatus", c.Status}});
    EXPECT_EQ(!CheckForUpdate(false).isEmpty(), c.Offered)
        << c.Answer.toStdString() << " " << c.Status;
  }
}

TEST_F(UpdateService, FailuresBecomeTheErrorCodeText) {
  const TUpdateSettings settings = UpdateSettings();
  // An HTTP error status becomes {"errorCode":status}, which DownloadAddressFromAnswer reads as no
  // update.
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}, {"checkStatus", 500}});
  EXPECT_EQ(SendUpdateRequest(settings.CheckUrl(), "{}", settings.ApiKey),
            QStringLiteral(R"({"errorCode":500})"));
  // A wrong key is the service's refusal, not an offer.
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}});
  // Standin refuses a key other than its own with 403, which is reported as an error code rather
  // than an offer.
  EXPECT_EQ(SendUpdateRequest(settings.CheckUrl(), "{}", QString(40, u'x')),
            QStringLiteral(R"({"errorCode":403})"));
  // Nobody listening: the network error number, and no update.
  const QString closed = QStringLiteral("https://localhost:1/marlo/update/check");
  EXPECT_EQ(SendUpdateRequest(closed, "{}", settings.ApiKey),
            QStringLiteral(R"({"errorCode":%1})").arg(int(QNetworkReply::ConnectionRefusedError)));
}

TEST_F(UpdateService, ASlowOrHugeAnswerEndsTheCheck) {
  const TUpdateSettings settings = UpdateSettings();
  // A byte every 300 ms never stalls the transfer, yet the check ends at its total limit.
  Standin->WriteControl({{"checkFault", "trickle"}, {"trickleMs", 300}, {"trickleBytes", 200}});
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(SendUpdateRequest(settings.CheckUrl(), "{}", settings.ApiKey, 1500),
            QStringLiteral(R"({"errorCode":%1})").arg(int(QNetworkReply::OperationCanceledError)));
  EXPECT_LT(clock.elapsed(), 30000);  // the trickle would go on for a minute
  // An answer far longer than any answer of the service is refused, not collected.
  Standin->WriteControl({{"checkFault", "huge"}, {"hugeBytes", 8 * 1024 * 1024}});
  EXPECT_EQ(SendUpdateRequest(settings.CheckUrl(), "{}", settings.ApiKey),
            QStringLiteral(R"({"errorCode":%1})").arg(int(QNetworkReply::UnknownContentError)));
}

// A check, a failed check and a download all run with the log open. The log must show the check
// path but neither Standin's key nor the default key.
TEST_F(UpdateService, TheApiKeyNeverReachesTheLog) {
  const QString logFolder = test::MakeTempFolder(QStringLiteral("log"));
  ASSERT_TRUE(core::OpenLogFile(logFolder, QStringLiteral("update.log")));
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}});
  CheckForUpdate(true);
  Standin->WriteControl({{"answer", TUpdateStandin::OfferAnswer()}, {"checkStatus", 500}});
  CheckForUpdate(false);
  Download(Standin->InstallerUrl());
  core::CloseLogFile();
  const QByteArray log = test::ReadWholeFile(logFolder + "/update.log");
  EXPECT_TRUE(log.contains("/marlo/update/check"));  // the check was logged
  EXPECT_FALSE(log.contains(TUpdateStandin::kApiKey));
  EXPECT_FALSE(log.contains(kUpdateDefaultApiKey));
}

TEST_F(UpdateService, ACompleteDownloadReportsProgressAndDone) {
  Standin->WriteControl({{"fault", "none"}});
  const auto reports = Download(Standin->InstallerUrl());
  // At least a start report, one progress report and done.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().Status, TUpdateDownloadStatus::udsStarted);
  EXPECT_EQ(reports.back().Status, TUpdateDownloadStatus::udsDone);
  int last = -1;
  // Every report between the first and last is progress, strictly rising and ending at 100.
  for (size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].Status, TUpdateDownloadStatus::udsProgress);
    EXPECT_GT(reports[i].Percent, last);  // reported only when it changed
    last = reports[i].Percent;
  }
  EXPECT_EQ(last, 100);
  EXPECT_EQ(test::ReadWholeFile(Target), Installer);
  // The version read from the saved file is trimmed of its spaces when used in the desktop name.
  EXPECT_EQ(DesktopInstallerName(InstallerFileVersion(Target)),
            QStringLiteral("ヴァントレルマルロ1.2.3.exe"));
}

TEST_F(UpdateService, RefusedOrIncompleteDownloadsFail) {
  struct TCase {
    const char* Name;
    QJsonObject Control;
    QString Url;
    QString ErrorPart;
  };
  const QString url = Standin->InstallerUrl();
  // The same port over plain http, which must be refused with "only https".
  const QString plain = QStringLiteral("http://localhost:%1/installer").arg(Standin->Port());
  const std::vector<TCase> cases = {
      {"status 500", {{"fault", "status500"}}, url, QStringLiteral("500")},
      {"no content length",
       {{"fault", "nolength"}},
       url,
       QStringLiteral("download failed : ") + url},
      {"cut download", {{"fault", "cut"}}, url, QStringLiteral("download failed : ") + url},
      {"two different lengths",
       {{"fault", "twolengths"}},
       url,
       QStringLiteral("download failed : ") + url},
      {"plain http", {}, plain, QStringLiteral("only https")},
      {"redirect to plain http", {{"fault", "redirecthttp"}}, url, url},
      {"certificate for another host",
       {{"cert", Standin->Path("other.pem")}, {"key", Standin->Path("other.key")}},
       url,
       QStringLiteral("certificate")},
      {"untrusted certificate",
       {{"cert", Standin->Path("self.pem")}, {"key", Standin->Path("self.key")}},
       url,
       QStringLiteral("certificate")},
      {"empty address", {}, QString(), QStringLiteral("EUpdateError raised : URL is empty.")},
  };
  // Every case must end in udsFailed, with the error prefix and the case's text, and never report
  // done along the way.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Standin->WriteControl(c.Control);
    const auto reports = Download(c.Url);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().Status, TUpdateDownloadStatus::udsFailed);
    EXPECT_TRUE(reports.back().Error.startsWith(QStringLiteral("EUpdateError raised : ")));
    EXPECT_TRUE(reports.back().Error.contains(c.ErrorPart)) << reports.back().Error.toStdString();
    for (const TReport& r : reports) EXPECT_NE(r.Status, TUpdateDownloadStatus::udsDone);
  }
}

// The download folder on a full file system: the download fails with the write error, never
// "done" with a file shorter than the installer.
TEST_F(UpdateService, ADownloadOntoAFullDiskFails) {
  const QString parent = test::MakeTempFolder(QStringLiteral("fulldownload"));
  test::TSmallFileSystem disk(QFile::encodeName(parent), 64);
  MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk);
  // After filling the disk, the filler is cut by 16384 bytes. That frees far less room than the
  // 300000-byte installer needs.
  ASSERT_TRUE(disk.Fill());
  // Room for a small part of the installer only.
  ASSERT_TRUE(QFile::resize(disk.PathText() + "/.filler",
                            QFileInfo(disk.PathText() + "/.filler").size() - 16384));
  Target = disk.PathText() + "/MarloUpdate.tmp";
  Standin->WriteControl({{"fault", "none"}});
  const auto reports = Download(Standin->InstallerUrl());
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().Status, TUpdateDownloadStatus::udsFailed);
  EXPECT_TRUE(reports.back().Error.contains(QStringLiteral("cannot write")))
      << reports.back().Error.toStdString();
  for (const TReport& r : reports) EXPECT_NE(r.Status, TUpdateDownloadStatus::udsDone);
}

TEST_F(UpdateService, StoppingASlowDownloadReportsStopped) {
  Standin->WriteControl({{"fault", "slow"}});
  // Terminate is called once progress reaches 5 percent. The last report must be udsStopped, and
  // the file left behind must be shorter than the installer.
  const auto reports = Download(Standin->InstallerUrl(), 5);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().Status, TUpdateDownloadStatus::udsStopped);
  EXPECT_LT(QFileInfo(Target).size(), Installer.size());
}

}  // namespace
}  // namespace marlo::update
