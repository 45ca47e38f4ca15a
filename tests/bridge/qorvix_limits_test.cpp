// Album application commands that never answer: each is ended at its time limit, and unloading
// the library does not wait for them forever.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <thread>

#include "bridge/bridge_test_support.h"
#include "common/test_support.h"

using namespace qorvix::test;

namespace {

TEST(QorvixLimitsTest, CommandsThatNeverAnswerAreEndedAndUnloadDoesNotWaitForever) {
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c", {Bookrack("b1", "Rack")})});
  standin.WriteControl(QJsonObject{{"hang", true}, {"hangLifetimeMs", 90000}});
  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("limits"));
  const QString photo = folder + "/a.jpg", request = folder + "/r.xml", xml = folder + "/b.xml";
  marlo::test::WriteWholeFile(photo, QByteArray(100, 'x'));
  marlo::test::WriteWholeFile(request, RegistRequestXml(1, "b1", "Rack", {"L"}, {{photo}}));

  qputenv("QORVIX_COMMAND_LIMIT_MS", "1000");
  TQorvixLibrary library;
  qunsetenv("QORVIX_COMMAND_LIMIT_MS");
  ASSERT_TRUE(library.Loaded());
  EXPECT_EQ(library.CreateBksInfoXml(1, xml.toUtf8().constData()), 0);
  EXPECT_FALSE(QFileInfo::exists(xml));
  TRegistAlbumCounts counts{};
  EXPECT_EQ(library.RegistAlbum(request.toUtf8().constData(), &counts, nullptr, nullptr), 200);
  EXPECT_EQ(counts.AllPhotoCount, 1);

  // Unloading while a command hangs: the command is ended and the unload comes back.
  std::atomic<int32_t> listed{-1};
  const int commandsBefore = static_cast<int>(standin.Commands().size());
  std::thread caller([&] { listed = library.CreateKoujiInfoXml(xml.toUtf8().constData()); });
  QElapsedTimer guard;  // a guard against hangs, not a measure of speed
  guard.start();
  while (standin.Commands().size() <= commandsBefore && guard.elapsed() < 60000)
    QThread::msleep(20);
  library.Unload();
  caller.join();
  EXPECT_EQ(listed.load(), 0);

  const QString log = NewestQorvixLog();
  EXPECT_TRUE(
      log.contains("ETesmCommandTimeOutError Raised ( get-bookrack-tree did not end "
                   "within 1000 ms. )"));
  EXPECT_TRUE(
      log.contains("ETesmCommandTimeOutError Raised ( get-register-state wrote nothing "
                   "for 1000 ms. )"));
  EXPECT_TRUE(
      log.contains("ETesmCommandTimeOutError Raised ( get-constructions did not end "
                   "within 1000 ms. )"));
  EXPECT_TRUE(log.contains("\tEND\r\n"));
}

}  // namespace
