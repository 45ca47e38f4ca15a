// The bridge's inner classes, where a direct look is clearer than going through the exports.
#include <gtest/gtest.h>

#include <cstddef>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use (its allocator keeps freed blocks aside for a
// while, so the process's size says nothing then).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <vector>

#include "bridge/bridge_log.h"
#include "bridge/bridge_test_support.h"
#include "bridge/dll_album_register.h"
#include "bridge/nova_api.h"
#include "bridge/nova_api_folder.h"
#include "bridge/tesmaro_book_shelf.h"
#include "common/test_support.h"

using namespace qorvix;
using namespace qorvix::test;

namespace {

// Whether AllocatedBytes can count: through the sanitizer or through glibc's own figures; other
// C libraries offer no such count.
#if defined(__SANITIZE_ADDRESS__) || defined(__GLIBC__)
constexpr bool kCanCountHeap = true;
#else
// Keeps MemoryStaysFlatUnderAFastFlood from asserting on a heap it cannot measure.
constexpr bool kCanCountHeap = false;
#endif

// Bytes the process has allocated on its heap now (0 where it cannot be counted).
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // Counts blocks currently handed out, excluding freed memory held in the sanitizer's quarantine.
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  // uordblks is the arena memory in use and hblkhd the memory in mmapped blocks. Together they are
  // the bytes held by live allocations.
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

// QJsonDocument::object() gives an empty object when the text is not a JSON object. Malformed test
// input therefore shows up as missing fields.
QJsonObject ParseObject(const char* text) {
  return QJsonDocument::fromJson(text).object();
}

// Only the last line is read, as a JSON object. An error text equal to "construction lock busy",
// ignoring case, raises ETesmLockBusyError even when the command is missing. Any other string
// error raises ETesmCommandError, but only when the command is non-empty. A non-string error, a
// last line that is not JSON, an array or empty text raises nothing.
TEST(NovaApiTest, AnswerCheckRaisesTheErrorClassOfTheLastLine) {
  struct TCase {
    const char* Answer;
    const char* ExpectedClass;  // empty: nothing raised
    const char* ExpectedMessage;
  } cases[] = {
      {"noise\n{\"command\":\"x\",\"target\":\"1\",\"error\":\"CONSTRUCTION LOCK BUSY\"}",
       "ETesmLockBusyError", "x failed : target=\"1\" : CONSTRUCTION LOCK BUSY"},
      {"{\"error\":\"construction lock busy\"}", "ETesmLockBusyError",
       " failed : target=\"\" : construction lock busy"},
      {"{\"command\":\"x\",\"target\":\"2\",\"error\":\"broken\"}", "ETesmCommandError",
       "x failed : target=\"2\" : broken"},
      {"{\"command\":\"x\",\"error\":0}", "", ""},
      {"{\"command\":\"\",\"error\":\"broken\"}", "", ""},
      {"{\"command\":\"x\",\"error\":\"broken\"}\nnot json", "", ""},
      {"[1,2]", "", ""},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    QString raisedClass, raisedMessage;
    try {
      // Catching the common base lets ClassName report which subclass was actually raised.
      TNovaApi::CheckAnswer(QString::fromUtf8(c.Answer));
    } catch (const marlo::ENorkaException& e) {
      raisedClass = e.ClassName();
      raisedMessage = e.Message();
    }
    EXPECT_EQ(raisedClass, QString::fromUtf8(c.ExpectedClass)) << c.Answer;
    EXPECT_EQ(raisedMessage, QString::fromUtf8(c.ExpectedMessage)) << c.Answer;
  }
}

// Appends every value and always answers true.
bool RecordValue(int32_t progress, void* data) {
  static_cast<std::vector<int>*>(data)->push_back(progress);
  return true;
}

// The reported value is Base + Range * done / total, rounded half-up by adding 0.5 and truncating.
// For example, 40 + 20*5/10 gives 50, and 0 + 1*1/2 = 0.5 becomes 1. A total of 0, a missing
// total, or a last object that lacks them reports nothing. done equal to total reaches Base +
// Range, here 20.
TEST(DllAlbumRegisterTest, InterimOutputMapsIntoTheRangeWithHalvesGoingUp) {
  struct TCase {
    int Base, Range;
    const char* Output;
    std::vector<int> Expected;
  } cases[] = {
      {40, 20, "{\"total\":10,\"done\":5}\nnot json", {50}},
      {0, 1, "{\"total\":2,\"done\":1}", {1}},     // 0.5 goes up
      {60, 40, "{\"total\":8,\"done\":1}", {65}},  // 65.5 truncates after adding the half
      {0, 20, "{\"total\":0,\"done\":5}\n", {}},
      {0, 20, "{\"total\":10,\"done\":5}\n{\"total\":0}", {}},  // the last object decides
      {0, 20, "{\"done\":5}\n[]\nplain", {}},
      {0, 20, "{\"total\":10,\"done\":10}\n{\"total\":10,\"done\":10}", {20}},
  };
  for (const TCase& c : cases) {
    std::vector<int> reported;
    TDllAlbumRegister worker;
    worker.SetCallback(RecordValue, &reported);
    worker.SetProgressRange(c.Base, c.Range);
    worker.CommandProgress(QString::fromUtf8(c.Output));
    worker.CommandProgress(QString::fromUtf8(c.Output));  // an unchanged value is not repeated
    EXPECT_EQ(reported, c.Expected) << c.Output;
  }
}

// The second argument is the number of characters already dropped from the front of the output.
// The worker uses it to resume reading at the right place. Tracing the calls: done 1 gives 25,
// done 2 gives 50, the text after the drop adds no new object, and done 4 gives 100.
TEST(DllAlbumRegisterTest, GrowingOutputIsReadOnceAcrossDroppedFronts) {
  std::vector<int> reported;
  TDllAlbumRegister worker;
  worker.SetCallback(RecordValue, &reported);
  worker.SetProgressRange(0, 100);
  const QString first = "{\"total\":4,\"done\":1}\n";
  const QString second = "{\"total\":4,\"done\":2}\n";
  worker.CommandProgress(first + "{\"tot");  // the unfinished line does not decide yet
  worker.CommandProgress(first + second + "noise");
  // The runner dropped the first two lines: what they said still stands.
  worker.CommandProgress("noise\nmore", first.size() + second.size());
  worker.CommandProgress("noise\nmore\n{\"total\":4,\"done\":4}", first.size() + second.size());
  EXPECT_EQ(reported, (std::vector<int>{25, 50, 100}));
}

// MaxKeptChars bounds both the returned text and every text passed to Callback. ReceivedBytes
// still counts all of the 3 MB output, and DroppedChars accounts for what was cut. The kept part
// is the tail of the output.
TEST(CommandLineUnitTest, KeepsTheNewestOutputWithinItsLimit) {
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "北工事")});
  standin.WriteControl(QJsonObject{{"bulkBytes", 3 * 1024 * 1024}});
  TCommandLineUnit runner;
  runner.MaxKeptChars = 100000;
  qsizetype largestSeen = 0;
  runner.Callback = [&](TCommandLineUnit*, TCommandLineCallbackType, const QString& text) {
    largestSeen = std::max(largestSeen, text.size());
  };
  const QString text = runner.GrabStdOutText(standin.Exe(), {"--command", "get-constructions"});
  EXPECT_EQ(runner.End(), TCommandLineEnd::cleFinished);
  EXPECT_LE(text.size(), 100000);
  EXPECT_LE(largestSeen, 100000);
  EXPECT_GE(runner.ReceivedBytes(), 3 * 1024 * 1024);
  EXPECT_GE(runner.DroppedChars(), 3 * 1024 * 1024 - 100000);
  EXPECT_TRUE(text.endsWith("}")) << text.right(200).toStdString();
  EXPECT_TRUE(text.contains("北工事"));
}

// SetMaxAnswerChars is process-wide, so it is put back to 32 M characters right after the call.
// The log bound allows 2 bytes per UTF-16 character for MaxLoggedChars plus 16 K characters of
// surrounding entries. The cut is marked in the log by "not logged)".
TEST(NovaApiTest, AHugeAnswerIsKeptAndLoggedOnlyInPart) {
  const QString logFolder = marlo::test::MakeTempFolder(QStringLiteral("log"));
  OpenBridgeLog(logFolder, QStringLiteral("huge.log"));
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c")});
  standin.WriteControl(QJsonObject{{"bulkBytes", 8 * 1024 * 1024}});
  TNovaApi::SetMaxAnswerChars(256 * 1024);
  TOrderedJsonArray files;
  files.Append(TOrderedJsonObject().Insert("file", "/x.jpg").Insert("connectHash", "h"));
  const std::optional<QJsonArray> answer = TNovaApi::GetRegisterState(1, files);
  TNovaApi::SetMaxAnswerChars(32 * 1024 * 1024);
  CloseBridgeLog();
  // The answer's last line survives; the log holds a bounded part of the 8 MB.
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 1);
  EXPECT_EQ((*answer)[0]["registered"], QJsonValue(false));
  const QByteArray log = marlo::test::ReadWholeFile(logFolder + "/huge.log");
  EXPECT_LT(log.size(), 2 * (TNovaApi::MaxLoggedChars + 16 * 1024));
  EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData() + 2),
                                 (log.size() - 2) / 2)
                  .contains("not logged)"));
}

// The hash is the size as 8 uppercase hex digits, a dash, and the date as 16 hex digits. Each
// classification level follows after a tab. A size of 0x1a2b gives "00001A2B", and -1 gives
// "FFFFFFFF".
TEST(DllAlbumRegisterTest, ConnectHashJoinsSizeDateAndAlbumClassification) {
  TDllAlbumRegister::TPhotoItem photo;
  photo.Size = 0x1a2b;
  photo.PhotoDT = 0x40E5A3C000000000ULL;
  photo.AlbumInfos = QStringList{"L", "P"};
  EXPECT_EQ(photo.ConnectHash(), "00001A2B-40E5A3C000000000\tL\tP");
  photo.Size = -1;
  photo.AlbumInfos.clear();
  EXPECT_EQ(photo.ConnectHash(), "FFFFFFFF-40E5A3C000000000");
}

// Both entries name the same photo and lack a comment attribute. The log records the duplicate and
// the missing comment. Yet the run completes, with one photo sent and one counted as already
// registered, under a newly named bookrack.
TEST(DllAlbumRegisterTest, RequestProblemsAreLoggedAndDuplicatesSentOnce) {
  const QString logFolder = marlo::test::MakeTempFolder(QStringLiteral("log"));
  OpenBridgeLog(logFolder, QStringLiteral("worker.log"));
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c")});
  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("req"));
  const QString photo = folder + "/a.jpg";
  marlo::test::WriteWholeFile(photo, "x");
  const QString request = folder + "/r.xml";
  QByteArray xml = RegistRequestXml(1, QString(), QString(), {"L"}, {{photo}, {photo}});
  xml.replace("comment=\"\"", "");  // both photos lose their comment attribute
  marlo::test::WriteWholeFile(request, xml);
  TDllAlbumRegister worker;
  worker.SetPhotoXmlPath(request);
  worker.Start();
  worker.WaitFor();
  EXPECT_TRUE(worker.Completed());
  EXPECT_EQ(worker.AlreadyRegistedCount(), 1);
  EXPECT_EQ(worker.RegistPhotoCount(), 1);
  EXPECT_EQ(worker.BksName(), "新しい本棚");

  // A request without a KoujiId makes the worker fail with 200, and the reason is logged.
  marlo::test::WriteWholeFile(request,
                              "<RegistAlbumData><SourceKoujiInfo Name='x'/>"
                              "<AlbumInfo BksId='b'/></RegistAlbumData>");
  TDllAlbumRegister failing;
  failing.SetPhotoXmlPath(request);
  failing.Start();
  failing.WaitFor();
  EXPECT_TRUE(failing.Failed());
  EXPECT_EQ(failing.ResultCode(), 200);
  CloseBridgeLog();

  const QByteArray bytes = marlo::test::ReadWholeFile(logFolder + "/worker.log");
  // The two bytes of the byte-order mark are skipped before decoding.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains("\tTDllAlbumRegister\tDuplicate photos : " + photo + "\r\n"));
  EXPECT_TRUE(text.contains("\tTDllAlbumRegister\tExtractPhotoItem failed.(" + photo +
                            " : EInnerError raised comment is not implement.)"));
  EXPECT_TRUE(text.contains(
      "\tTDllAlbumRegister\tfailed. (EInnerError raised : KoujiId is not implement.)"));
}

// Sixty files are dated a day back, one second apart. Writing a new file prunes the old ones to
// the 50 newest, old-10 to old-59, giving 51 with the new file. The new file's name ends in "_"
// plus the command name.
TEST(NovaApiTest, JsonFolderKeepsTheFiftyNewestBesideTheNewFile) {
  const QString folder = TNovaApi::JsonFolder();
  QDir().mkpath(folder);
  QDir dir(folder);
  for (const QString& name : dir.entryList({"*.json"})) dir.remove(name);
  const QDateTime base = QDateTime::currentDateTime().addDays(-1);
  for (int i = 0; i < 60; ++i) {
    const QString path =
        dir.filePath(QStringLiteral("old-%1.json").arg(i, 2, 10, QLatin1Char('0')));
    marlo::test::WriteWholeFile(path, "[]");
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
  }
  const QString written =
      TNovaApi::WriteJsonFile(QJsonArray{1}, QStringLiteral("register-bookrack-items"));
  EXPECT_TRUE(written.endsWith("_register-bookrack-items.json"));
  EXPECT_EQ(marlo::test::ReadWholeFile(written), "[1]");
  const QStringList left = dir.entryList({"*.json"});
  EXPECT_EQ(left.size(), 51);
  EXPECT_FALSE(left.contains("old-09.json"));
  EXPECT_TRUE(left.contains("old-10.json"));
}

// Text written to standard error never appears in the returned answer.
TEST(NovaApiTest, CommandsKeepStandardErrorApartAndSeeLockBusyAnswers) {
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c")});
  standin.WriteControl(QJsonObject{{"stderrText", "warning: cache is cold"}, {"noise", true}});
  const QString answer = TNovaApi::ListupKouji();
  EXPECT_FALSE(answer.contains("warning: cache is cold"));
  EXPECT_TRUE(answer.contains("\"constructions\""));
  // Noise around the whole-text answer makes it unreadable, so nothing is listed.
  TTesmaroBookShelfList list;
  ListupBookShelfAll(list);
  EXPECT_TRUE(list.empty());

  // The lock-busy switch carries its own text. The raised message keeps that text's case and names
  // the command and target.
  standin.WriteControl(QJsonObject{{"lockBusy", "Construction Lock Busy"}});
  try {
    GetBookShelfTreeEx(1);
    ADD_FAILURE() << "no error raised";
  } catch (const ETesmLockBusyError& e) {
    EXPECT_EQ(e.Message(), "get-bookrack-tree failed : target=\"1\" : Construction Lock Busy");
  }
}

// Error output that arrives after the answer leaves the answer readable.
TEST(NovaApiTest, ALineOnStandardErrorAfterTheAnswerLeavesTheAnswer) {
  const QString logFolder = marlo::test::MakeTempFolder(QStringLiteral("log"));
  OpenBridgeLog(logFolder, QStringLiteral("stderr.log"));
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c")});
  standin.WriteControl(QJsonObject{{"stderrAfterText", "note: done in 3 ms"}});
  TOrderedJsonArray files;
  files.Append(TOrderedJsonObject().Insert("file", "/x.jpg").Insert("connectHash", "h"));
  const std::optional<QJsonArray> answer = TNovaApi::GetRegisterState(1, files);
  CloseBridgeLog();
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 1);
  EXPECT_EQ((*answer)[0]["registered"], QJsonValue(false));
  // The error output is not lost: it goes to the log.
  const QByteArray log = marlo::test::ReadWholeFile(logFolder + "/stderr.log");
  EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData() + 2),
                                 (log.size() - 2) / 2)
                  .contains("note: done in 3 ms"));
}

// A complete answer still fails when the process exits with code 1 or is killed by a signal. Both
// are reported as ETesmCommandError naming the exit. Clearing the control switches makes the same
// call succeed again.
TEST(NovaApiTest, AFullAnswerFromAFailedOrCrashedProcessIsAFailure) {
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c")});
  const struct {
    QJsonObject Control;
    const char* Message;
  } cases[] = {
      {{{"exitCode", 1}}, "get-bookrack-tree failed : exit code 1"},
      {{{"crash", true}}, "get-bookrack-tree failed : ended by signal 9"},
  };
  for (const auto& c : cases) {
    standin.WriteControl(c.Control);
    try {
      TNovaApi::GetBookShelfTree(1);
      ADD_FAILURE() << "no error raised for " << c.Message;
    } catch (const ETesmCommandError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
    }
  }
  standin.WriteControl(QJsonObject{});
  EXPECT_FALSE(TNovaApi::GetBookShelfTree(1).isEmpty());
}

TEST(CommandLineUnitTest, MemoryStaysFlatUnderAFastFlood) {
  if (!kCanCountHeap)
    GTEST_SKIP() << "this C library cannot tell the bytes in use on the heap (glibc's mallinfo2)";
  // 600 MB written as fast as the pipe takes them; only the newest 1 MB is kept. A thread
  // watches the heap meanwhile: what the runner holds at once never follows the flood.
  const size_t baseline = AllocatedBytes();
  std::atomic<bool> done{false};
  std::atomic<size_t> peak{baseline};
  // Samples the heap every 200 µs until the runner returns, keeping the highest value seen.
  std::thread watcher([&] {
    while (!done.load()) {
      const size_t now = AllocatedBytes();
      if (now > peak.load()) peak.store(now);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  TCommandLineUnit runner;
  runner.MaxKeptChars = 1024 * 1024;
  const QString text = runner.GrabStdOutText(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("head -c 600000000 /dev/zero | tr '\\0' x; echo; "
                                            "echo end")});
  done.store(true);
  watcher.join();
  EXPECT_EQ(runner.End(), TCommandLineEnd::cleFinished);
  EXPECT_EQ(runner.ExitCode(), 0);
  // The bytes are 600,000,000 'x' characters, one line break, then "end" and its line break:
  // 600,000,005 in total.
  EXPECT_EQ(runner.ReceivedBytes(), 600000000 + 5);
  // The newest megabyte starts inside the long line of x characters. That partial line is dropped,
  // leaving "end" without its line break.
  EXPECT_EQ(text, QStringLiteral("end"));  // kept from a line start
  // Growth over the baseline must stay under 32 MB, far below the 600 MB that passed through.
  EXPECT_LT(peak.load() - baseline, size_t(32) * 1024 * 1024);
}

// This resident instance ignores "--quit" and lives for 20 s. Boot is followed by up to 10 s of
// polling until the process is seen.
TEST(NovaApiTest, AnInstanceThatIgnoresQuitMakesTheNextCommandTimeOut) {
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c")});
  standin.WriteControl(QJsonObject{{"ignoreQuit", true}, {"residentLifetimeMs", 20000}});
  TNovaApi::Boot(1);
  QElapsedTimer waiting;
  waiting.start();
  while (!TNovaApi::ProcessExists() && waiting.elapsed() < 10000) QThread::msleep(20);
  ASSERT_TRUE(TNovaApi::ProcessExists());
  // With a 300 ms limit, ListupKouji sends "--quit" and waits. It then raises ETesmTimeOutError
  // instead of running its own command.
  TNovaApi::SetTerminateLimitMs(300);
  QElapsedTimer timing;
  timing.start();
  try {
    TNovaApi::ListupKouji();
    ADD_FAILURE() << "no error raised";
  } catch (const ETesmTimeOutError& e) {
    EXPECT_EQ(e.Message(), "terminate tesm process failed.");
  }
  EXPECT_GE(timing.elapsed(), 400);  // four polls of 100 ms for a limit of 300 ms
  EXPECT_EQ(standin.Commands().last(), "--quit");
  // The limit is process-wide, so it is restored. The resident instance is killed so later tests
  // do not find it.
  TNovaApi::SetTerminateLimitMs(10000);
  KillResident(standin);
}

// The top items are "a" (type "bookrack"), "A" (BOOKRACK, system) and "a" (BOOKRACK, NORMAL).
// Types match regardless of case, but names do not. So the two "a" items merge, taking the last
// one's id "6" and TesmIndex 2, while "A" stays apart. Under "A", a BOX and two ALBUMs share the
// name "x". The albums differ only by large classification, and all three are kept apart.
TEST(NovaApiFolderTest, TreeKeepsNodesApartByNameKindAndClassification) {
  const QJsonObject answer =
      ParseObject(R"({"constructionId":3,"constructionName":"c","bookrackItems":[
    {"bookrackItemId":"1","bookrackItemName":"a","bookrackItemType":"bookrack"},
    {"bookrackItemId":"2","bookrackItemName":"A","bookrackItemType":"BOOKRACK","bookrackKind":"system",
     "bookrackItems":[
      {"bookrackItemId":"3","bookrackItemName":"x","bookrackItemType":"BOX"},
      {"bookrackItemId":"4","bookrackItemName":"x","bookrackItemType":"ALBUM",
       "albumInformation":{"frameTotalCount":1,"photoTotalCount":2,"organizeInfo":{"largeClassification":"L1"}}},
      {"bookrackItemId":"5","bookrackItemName":"x","bookrackItemType":"ALBUM",
       "albumInformation":{"frameTotalCount":0,"photoTotalCount":0,"organizeInfo":{"largeClassification":"L2"}}}]},
    {"bookrackItemId":"6","bookrackItemName":"a","bookrackItemType":"BOOKRACK","bookrackKind":"NORMAL"}]})");
  const std::unique_ptr<TNovaApiKouji> tree = TNovaApiKouji::FromJson(answer);
  ASSERT_TRUE(tree);
  const TNovaApiFolderArray top = tree->GetChilds();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]->Name(), "A");
  EXPECT_TRUE(top[0]->IsSystem());
  EXPECT_EQ(top[1]->Id(), "6");  // the two "a" items merged; the last one's id and position
  EXPECT_EQ(top[1]->TesmIndex(), 2);
  EXPECT_FALSE(top[1]->IsSystem());
  const TNovaApiFolderArray sorted = tree->GetChildsSortedByTesmIndex();
  EXPECT_EQ(sorted[0]->Name(), "A");
  EXPECT_EQ(top[0]->ChildCount(), 3);
  TNovaApiAlbumInfo wanted;
  wanted.OrganizeInfo().SetLevel(TNovaApiOrganizeInfo::LargeLevel, "L1");
  // Find matches name, type and, for albums, the given classification. The last argument is false,
  // so nothing is created when no match is found.
  TNovaApiFolder* album = top[0]->Find("x", TNovaApiFolderType::qftAlbum, &wanted, false);
  ASSERT_TRUE(album);
  EXPECT_EQ(album->Id(), "4");
  EXPECT_EQ(album->AlbumInfo()->PhotoCount(), 2);
  EXPECT_EQ(top[0]->Find("x", TNovaApiFolderType::qftBox, nullptr, false)->Id(), "3");

  // With the last argument true, a missing compartment is created. It gets an empty Id and a
  // ConnectId of "connectId_" plus 8 hex digits, 18 characters in all. Each new node's number is
  // one higher than the previous one.
  TNovaApiFolder* first = top[0]->Find("new", TNovaApiFolderType::qftCompartment, nullptr, true);
  TNovaApiFolder* second = top[0]->Find("new2", TNovaApiFolderType::qftCompartment, nullptr, true);
  EXPECT_TRUE(first->Id().isEmpty());
  EXPECT_EQ(second->ConnectId().mid(10).toUInt(nullptr, 16),
            first->ConnectId().mid(10).toUInt(nullptr, 16) + 1);
  EXPECT_TRUE(first->ConnectId().startsWith("connectId_"));
  EXPECT_EQ(first->ConnectId().size(), 18);
  // The parent already has an Id, so the register item names it by parentBookrackItemId and has no
  // parentConnectId. A compartment carries no albumInformation.
  const QJsonObject item = second->ToRegisterItem(top[0]).ToJsonObject();
  EXPECT_EQ(item["parentBookrackItemId"].toString(), "2");
  EXPECT_FALSE(item.contains("parentConnectId"));
  EXPECT_FALSE(item.contains("albumInformation"));
}

// A construction without a name, or with id 0, gives no tree. An unknown item type raises
// ENovaApiFolderTypeError. An ALBUM without albumInformation raises EInnerError.
TEST(NovaApiFolderTest, MalformedTreesGiveNoTreeOrAnError) {
  EXPECT_FALSE(TNovaApiKouji::FromJson(ParseObject(R"({"constructionId":3})")));
  EXPECT_FALSE(
      TNovaApiKouji::FromJson(ParseObject(R"({"constructionId":0,"constructionName":"c"})")));
  try {
    TNovaApiKouji::FromJson(ParseObject(
        R"({"constructionId":3,"constructionName":"c","bookrackItems":[{"bookrackItemId":"1","bookrackItemName":"a","bookrackItemType":"SHELF"}]})"));
    ADD_FAILURE() << "no error raised";
  } catch (const ENovaApiFolderTypeError& e) {
    EXPECT_EQ(e.Message(), "unknown type \"SHELF\"");
  }
  EXPECT_THROW(
      TNovaApiKouji::FromJson(ParseObject(
          R"({"constructionId":3,"constructionName":"c","bookrackItems":[{"bookrackItemId":"1","bookrackItemName":"a","bookrackItemType":"ALBUM"}]})")),
      TNovaApi::EInnerError);
}

// The Kijun name comes from knackId, not knackName. StartDT counts days from 1899-12-30, and the
// slash date form gives 0. Contractee and contractor fields fill the order and contract entries,
// and "LOWER" sets PhotoClassificationLower.
TEST(TesmaroBookShelfTest, ConstructionFieldsFromJson) {
  const TTesmaroBookShelf shelf = TTesmaroBookShelf::FromJson(ParseObject(R"({
    "constructionName":"n","dataFolder":"/d","constructionId":12,"year":2020,
    "knack":{"knackId":561,"knackName":"other"},"constructionNumber":"No1",
    "startDate":"2019-04-01","endDate":"2019/4/1","lastShownBookrackId":"b9",
    "contractee":{"contracteeName":"発注","contracteeCode":"c1"},
    "contractor":{"contractorName":"受注","contractorCode":"c2"},
    "photoClassificationPosition":"LOWER"})"));
  EXPECT_EQ(shelf.BookShelfName, "n");
  EXPECT_EQ(shelf.KoiujiID, 12);
  EXPECT_EQ(shelf.Nendo, 2020);
  EXPECT_EQ(shelf.KijunName(), "国交省 工事 一般土木 H28.3");
  EXPECT_EQ(shelf.StartDT, QDate(1899, 12, 30).daysTo(QDate(2019, 4, 1)));
  EXPECT_EQ(shelf.FinishDT, 0);
  EXPECT_EQ(shelf.Hachusha, "発注");
  EXPECT_EQ(shelf.JuchuushaCode, "c2");
  EXPECT_TRUE(shelf.PhotoClassificationLower);
  // A string constructionId is not read (0). "upper" leaves PhotoClassificationLower false, and an
  // impossible date such as 2019-02-30 gives 0.
  const TTesmaroBookShelf other = TTesmaroBookShelf::FromJson(ParseObject(
      R"({"constructionId":"12","photoClassificationPosition":"upper","startDate":"2019-02-30"})"));
  EXPECT_EQ(other.KoiujiID, 0);
  EXPECT_FALSE(other.PhotoClassificationLower);
  EXPECT_EQ(other.StartDT, 0);
  // An unknown number gives an empty name, matching the KijunName checks in the export tests.
  EXPECT_EQ(NumberToKijunName(5), "");
  EXPECT_EQ(NumberToKijunName(802), "NEXCO H29.7");
}

}  // namespace
