// The six exports, exercised through the real shared library and the stand-in album application.
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/bridge_test_support.h"
#include "common/test_support.h"

using namespace qorvix::test;

namespace {

// Each test gets a freshly installed Standin, its own temporary folder and a loaded library. The
// Library member is built with the fixture, before SetUp runs, so SetUp only checks that the load
// worked. TearDown unloads the library first and only then ends any resident instance the test
// left running.
class QorvixExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Standin = InstallStandin();
    Folder = marlo::test::MakeTempFolder(QStringLiteral("exports"));
    // A fatal failure inside SetUp stops gtest from running the test body, so no export is called
    // through null pointers.
    ASSERT_TRUE(Library.Loaded());
  }
  void TearDown() override {
    Library.Unload();
    KillResident(Standin);
  }
  QString Path(const QString& name) const { return Folder + QLatin1Char('/') + name; }
  // Reports an unopenable file as a non-fatal failure and still returns the document element. That
  // element is null when nothing was parsed, so later attribute checks fail rather than crash.
  QDomElement LoadXml(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QDomDocument document;
    document.setContent(&file);
    return document.documentElement();
  }
  // Writes 100 bytes, the same as TRequestPhoto's default Size. A request built with defaults
  // therefore describes the file as it really is.
  QString Photo(const QString& name) {
    const QString path = Path(name);
    marlo::test::WriteWholeFile(path, QByteArray(100, 'x'));
    return path;
  }
  // Each call writes its request under a new numbered name (request-1.xml, request-2.xml, and so
  // on), so requests within one test never overwrite each other. The counts are zeroed before the
  // call, so a value left over from an earlier call cannot satisfy a check.
  int Regist(const QByteArray& request, TRegistAlbumCounts& counts,
             TRegistAlbumCallback callback = nullptr, void* data = nullptr) {
    const QString path = Path(QStringLiteral("request-%1.xml").arg(++RequestCount));
    marlo::test::WriteWholeFile(path, request);
    counts = TRegistAlbumCounts{};
    return Library.RegistAlbum(path.toUtf8().constData(), &counts, callback, data);
  }

  TStandin Standin;
  QString Folder;
  TQorvixLibrary Library;
  int RequestCount = 0;
};

// Collects only element children, in document order. Text and comment nodes between them are
// skipped.
std::vector<QDomElement> Children(const QDomElement& root) {
  std::vector<QDomElement> result;
  for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    result.push_back(e);
  return result;
}

// With the application uninstalled, every export gives its failure value and runs no command. The
// XML exports return 0 and write no file, AlbumExists returns false, RegistAlbum returns 200, and
// the two Boot calls simply return. AllPhotoCount still reports the one photo read from the
// request.
TEST_F(QorvixExportsTest, NotInstalledExportsEndWithTheirFailureResults) {
  UninstallStandin();
  const QString xml = Path(QStringLiteral("k.xml"));
  EXPECT_EQ(Library.CreateKoujiInfoXml(xml.toUtf8().constData()), 0);
  EXPECT_EQ(Library.CreateBksInfoXml(1, xml.toUtf8().constData()), 0);
  EXPECT_FALSE(QFileInfo::exists(xml));
  EXPECT_FALSE(Library.AlbumExists(1, "本棚", "A", ""));
  Library.BootTesmKouji(1);
  Library.BootTesmBookShelf("bookrack-1");
  TRegistAlbumCounts counts{};
  EXPECT_EQ(Regist(RegistRequestXml(1, QString(), QString(), {}, {{Photo("a.jpg")}}), counts), 200);
  EXPECT_EQ(counts.AllPhotoCount, 1);
  EXPECT_TRUE(Standin.Commands().isEmpty());
}

// Two date forms are traced here. "2019-04-01" splits into 2019, 4 and 1, which concatenate to
// "201941". "2019/4/1" is not read, so it comes out as 1899-12-30, the day counted as 0.
TEST_F(QorvixExportsTest, KoujiInfoListsEveryConstructionWithTableNamesAndDates) {
  QJsonObject first = Construction(7, QStringLiteral("北工事"));
  first.insert("year", 2019);
  first.insert("knack", QJsonObject{{"knackId", 561}, {"knackName", "something else"}});
  first.insert("constructionNumber", "R1-7");
  first.insert("contractee", QJsonObject{{"contracteeName", "北町"}});
  first.insert("dataFolder", "/data/7");
  first.insert("startDate", "2019-04-01");
  first.insert("endDate", "2019/4/1");
  QJsonObject second = Construction(8, QStringLiteral("南工事"));
  second.insert("knack", QJsonObject{{"knackId", 5}});
  Standin.WriteStore({first, second});
  const QString xml = Path(QStringLiteral("k.xml"));
  ASSERT_EQ(Library.CreateKoujiInfoXml(xml.toUtf8().constData()), 1);
  const QDomElement root = LoadXml(xml);
  EXPECT_EQ(root.tagName(), "KoujiInfo");
  const auto items = Children(root);
  ASSERT_EQ(items.size(), 2u);
  const QDomElement a = items[0];
  EXPECT_EQ(a.tagName(), "_");
  EXPECT_EQ(a.attribute("KoujiId"), "7");
  EXPECT_EQ(a.attribute("KoujiName"), "北工事");
  EXPECT_EQ(a.attribute("Nendo"), "2019");
  EXPECT_EQ(a.attribute("Number"), "R1-7");
  EXPECT_EQ(a.attribute("Order"), "北町");
  // KijunNo is the knackId. KijunName is looked up from that number, and the store's own knackName
  // ("something else") is ignored.
  EXPECT_EQ(a.attribute("KijunNo"), "561");
  EXPECT_EQ(a.attribute("KijunName"), "国交省 工事 一般土木 H28.3");
  EXPECT_EQ(a.attribute("DataDir"), "/data/7");
  EXPECT_EQ(a.attribute("StartDateY") + a.attribute("StartDateM") + a.attribute("StartDateD"),
            "201941");
  EXPECT_EQ(a.attribute("EndDateY") + "-" + a.attribute("EndDateM") + "-" + a.attribute("EndDateD"),
            "1899-12-30");
  // An unknown knackId (5) keeps its number but gets an empty name.
  EXPECT_EQ(items[1].attribute("KijunNo"), "5");
  EXPECT_EQ(items[1].attribute("KijunName"), "");

  // An empty store counts as failure. The old file is removed first, so its absence afterwards
  // shows that nothing was written.
  Standin.WriteStore({});
  QFile::remove(xml);
  EXPECT_EQ(Library.CreateKoujiInfoXml(xml.toUtf8().constData()), 0);
  EXPECT_FALSE(QFileInfo::exists(xml));
}

// Three rules are checked. A construction with no bookracks lists a single "新しい本棚" entry with an
// empty ID. One whose only bookrack is of system kind, matched as "system" or "SYSTEM", lists
// nothing. A mixed one keeps its non-system bookracks in store order, not sorted by name.
TEST_F(QorvixExportsTest, BksInfoFollowsTheNewBookrackAndSystemRules) {
  Standin.WriteStore({Construction(1, "empty"),
                      Construction(2, "system only", {Bookrack("s1", "ごみ箱", "system")}),
                      Construction(3, "mixed",
                                   {Bookrack("b2", "Zeta"), Bookrack("s1", "ごみ箱", "SYSTEM"),
                                    Bookrack("b1", "Alpha")})});
  const QString xml = Path(QStringLiteral("b.xml"));
  // Removing the file before each call lets "<no file>" tell a failed export apart from an empty
  // list. On success, each child yields "Name=ID".
  const auto names = [&](int koujiId, int expectedResult) {
    QFile::remove(xml);
    EXPECT_EQ(Library.CreateBksInfoXml(koujiId, xml.toUtf8().constData()), expectedResult);
    QStringList result;
    if (!QFileInfo::exists(xml)) return QStringList{QStringLiteral("<no file>")};
    const QDomElement root = LoadXml(xml);
    EXPECT_EQ(root.tagName(), "BksInfo");
    for (const QDomElement& e : Children(root))
      result << e.attribute("Name") + QLatin1Char('=') + e.attribute("ID");
    return result;
  };
  EXPECT_EQ(names(1, 1), QStringList{"新しい本棚="});
  EXPECT_EQ(names(2, 1), QStringList{});
  EXPECT_EQ(names(3, 1), (QStringList{"Zeta=b2", "Alpha=b1"}));
  EXPECT_EQ(names(99, 0), QStringList{"<no file>"});  // the application answers with an error
}

// With empty Infos, the album must match by exact, case-sensitive name and must itself have an
// empty classification. With CR-LF separated Infos, the name is ignored and the levels are matched
// instead. Five levels match a2, an extra sixth line still matches a2, and "L,P" matches a3. The
// level "l" does not match "L", and "L,P,C" matches no album. The bookrack name must match
// exactly, and construction id 0 never matches.
TEST_F(QorvixExportsTest, AlbumExistsMatchesNameOnlyForEmptyClassification) {
  Standin.WriteStore({Construction(
      1, "c",
      {Bookrack("b1", "本棚", QString(),
                {Album("a1", "Plain", {}), Album("a2", "Classified", {"L", "P", "C", "M", "S"}),
                 Album("a3", "Partial", {"L", "P"})})})});
  struct TCase {
    int KoujiId;
    const char* Bookrack;
    const char* Album;
    const char* Infos;
    bool Expected;
  } cases[] = {
      {1, "本棚", "Plain", "", true},
      {1, "本棚", "plain", "", false},
      {1, "本棚", "Classified", "", false},  // named, but its classification is not empty
      {1, "本棚", "anything", "L\r\nP\r\nC\r\nM\r\nS\r\n", true},
      {1, "本棚", "anything", "L\r\nP\r\nC\r\nM\r\nS\r\nsixth\r\n", true},
      {1, "本棚", "anything", "L\r\nP\r\n", true},
      {1, "本棚", "anything", "l\r\nP\r\n", false},
      {1, "本棚", "Classified", "L\r\nP\r\nC\r\n", false},
      {1, "ほんだな", "Plain", "", false},
      {1, "", "Plain", "", false},
      {0, "本棚", "Plain", "", false},
  };
  // The message names the case, because the table has no row numbers.
  for (const TCase& c : cases)
    EXPECT_EQ(Library.AlbumExists(c.KoujiId, c.Bookrack, c.Album, c.Infos), c.Expected)
        << c.Bookrack << " / " << c.Album << " / " << c.Infos;
  // Construction id 0 never reaches the application.
  for (const QString& command : Standin.Commands()) EXPECT_FALSE(command.endsWith("\t0"));
}

// Filled from the library's thread, so access is locked. Each value is stored together with the id
// of the thread that delivered it.
struct TProgressLog {
  std::mutex Lock;
  std::vector<int> Values;
  std::vector<std::thread::id> Threads;
};

// Always answers true.
bool RecordProgress(int32_t progress, void* data) {
  auto* log = static_cast<TProgressLog*>(data);
  std::lock_guard lock(log->Lock);
  log->Values.push_back(progress);
  log->Threads.push_back(std::this_thread::get_id());
  return true;
}

// The third entry repeats a.jpg with the same size and date, so it counts as already registered: 3
// = 1 + 2. The construction had no bookrack, so a "新しい本棚" bookrack is created. The new album
// inside it is named after the last classification level.
TEST_F(QorvixExportsTest, RegistAlbumCreatesBookrackAndAlbumThenSkipsKnownPhotos) {
  Standin.WriteStore({Construction(1, "c")});
  const QStringList infos{"L", "P", "C"};
  const QString a = Photo("a.jpg"), b = Photo("b.jpg");
  TRegistAlbumCounts counts{};
  TProgressLog progress;
  const QByteArray request = RegistRequestXml(
      1, QString(), QString(), infos, {{a, 100, 1, "one"}, {b, 100, 2, "two"}, {a, 100, 1}});
  // Result 0 is returned when photos were sent. The rerun below, which sends nothing, returns 1.
  EXPECT_EQ(Regist(request, counts, RecordProgress, &progress), 0);
  EXPECT_EQ(counts.AllPhotoCount, 3);
  EXPECT_EQ(counts.AlreadyRegistedCount, 1);  // the second entry for a.jpg
  EXPECT_EQ(counts.RegistPhotoCount, 2);
  EXPECT_EQ(counts.FailedPhotoCount, 0);

  const QJsonArray racks = Standin.Store()["constructions"][0]["bookrackItems"].toArray();
  ASSERT_EQ(racks.size(), 1);
  EXPECT_EQ(racks[0]["bookrackItemName"].toString(), "新しい本棚");
  const QJsonArray albums = racks[0]["bookrackItems"].toArray();
  ASSERT_EQ(albums.size(), 1);
  EXPECT_EQ(albums[0]["bookrackItemName"].toString(), "C");  // last classification level
  EXPECT_EQ(albums[0]["albumInformation"]["photoTotalCount"].toInt(), 2);

  // Progress: on the library's own thread, rising through the fixed marks to 100.
  ASSERT_FALSE(progress.Values.empty());
  // Every progress value must come from a thread other than the test's own.
  for (const auto& id : progress.Threads) EXPECT_NE(id, std::this_thread::get_id());
  // No value may repeat back to back. Duplicate reports are suppressed, not passed on.
  for (size_t i = 1; i < progress.Values.size(); ++i)
    EXPECT_NE(progress.Values[i], progress.Values[i - 1]);
  EXPECT_NE(std::find(progress.Values.begin(), progress.Values.end(), 30), progress.Values.end());
  EXPECT_NE(std::find(progress.Values.begin(), progress.Values.end(), 60), progress.Values.end());
  EXPECT_EQ(progress.Values.back(), 100);

  // The same photos again: all already registered, nothing sent.
  const int commandsBefore = static_cast<int>(Standin.Commands().size());
  // Every photo is now known, so only the get-register-state query reaches the application.
  EXPECT_EQ(Regist(request, counts), 1);
  EXPECT_EQ(counts.AllPhotoCount, 3);
  EXPECT_EQ(counts.AlreadyRegistedCount, 3);
  EXPECT_EQ(counts.RegistPhotoCount, 0);
  const QStringList commands = Standin.Commands().mid(commandsBefore);
  ASSERT_EQ(commands.size(), 1);
  EXPECT_TRUE(commands[0].contains("get-register-state"));
}

// The request names bookrack b1 and levels L,P. Album a1 carries those levels under another name
// and receives the photo. No register-bookrack-items command is issued, so nothing new is created.
TEST_F(QorvixExportsTest, RegistAlbumUsesAnAlbumWithTheSameClassificationUnderAnotherName) {
  Standin.WriteStore({Construction(
      1, "c", {Bookrack("b1", "本棚", QString(), {Album("a1", "Renamed", {"L", "P"})})})});
  TRegistAlbumCounts counts{};
  EXPECT_EQ(Regist(RegistRequestXml(1, "b1", "本棚", {"L", "P"}, {{Photo("a.jpg")}}), counts), 0);
  EXPECT_EQ(counts.RegistPhotoCount, 1);
  const QJsonArray albums =
      Standin.Store()["constructions"][0]["bookrackItems"][0]["bookrackItems"].toArray();
  ASSERT_EQ(albums.size(), 1);
  EXPECT_EQ(albums[0]["albumInformation"]["photoTotalCount"].toInt(), 1);
  for (const QString& command : Standin.Commands())
    EXPECT_FALSE(command.contains("register-bookrack-items"));
}

// Counts in each row follow the order AllPhotoCount, AlreadyRegistedCount, RegistPhotoCount,
// FailedPhotoCount, as read back below. gone.jpg is counted in AllPhotoCount but is never counted
// as registered or failed. So "one failure" gives 1 registered (a) and 1 failed (b), and "full
// disk" fails both a and b with 201.
TEST_F(QorvixExportsTest, RegistAlbumResultCodesAndCounts) {
  Standin.WriteStore({Construction(1, "c")});
  const QString a = Photo("a.jpg"), b = Photo("b.jpg"), gone = Photo("gone.jpg");
  const QList<TRequestPhoto> photos{{a, 1, 1}, {b, 2, 2}, {gone, 3, 3}};
  QFile::remove(gone);  // deleted after the request was written
  struct TCase {
    const char* Name;
    QJsonObject Control;
    int KoujiId;
    int Expected;
    TRegistAlbumCounts Counts;
  } cases[] = {
      {"full disk", QJsonObject{{"diskFull", true}}, 1, 201, {3, 0, 0, 2}},
      {"one failure", QJsonObject{{"failFiles", QJsonArray{b}}}, 1, 0, {3, 0, 1, 1}},
      {"lock busy", QJsonObject{{"lockBusy", true}}, 1, 200, {3, 0, 0, 0}},
      // The set registration ran but its answer cannot be read: not a completed registration.
      {"unreadable set answer",
       QJsonObject{{"answers", QJsonObject{{"register-album-photos-set", "set accepted"}}}},
       1,
       200,
       {3, 0, 0, 0}},
      {"no construction", QJsonObject{}, 0, 200, {3, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    // Store and control are rewritten for every case, so registrations and switches from one case
    // do not reach the next.
    Standin.WriteStore({Construction(1, "c")});
    Standin.WriteControl(c.Control);
    TRegistAlbumCounts counts{};
    EXPECT_EQ(Regist(RegistRequestXml(c.KoujiId, QString(), QString(), {"L"}, photos), counts),
              c.Expected)
        << c.Name;
    EXPECT_EQ(counts.AllPhotoCount, c.Counts.AllPhotoCount) << c.Name;
    EXPECT_EQ(counts.AlreadyRegistedCount, c.Counts.AlreadyRegistedCount) << c.Name;
    EXPECT_EQ(counts.RegistPhotoCount, c.Counts.RegistPhotoCount) << c.Name;
    EXPECT_EQ(counts.FailedPhotoCount, c.Counts.FailedPhotoCount) << c.Name;
  }
  // With construction id 0 the already-registered query is skipped.
  EXPECT_TRUE(Standin.Commands().last().contains("get-bookrack-tree\t--target\t0"));

  // A missing request file gives 200. A request whose SourceKoujiInfo has no KoujiId also gives
  // 200, even with a null counts pointer. A valid request with no photos gives 1.
  TRegistAlbumCounts counts{};
  const QString missing = Path(QStringLiteral("missing.xml"));
  EXPECT_EQ(Library.RegistAlbum(missing.toUtf8().constData(), &counts, nullptr, nullptr), 200);
  marlo::test::WriteWholeFile(
      missing,
      "<RegistAlbumData><SourceKoujiInfo Name='x'/><AlbumInfo BksId=''/></RegistAlbumData>");
  EXPECT_EQ(Library.RegistAlbum(missing.toUtf8().constData(), nullptr, nullptr, nullptr), 200);
  EXPECT_EQ(Regist(RegistRequestXml(1, QString(), QString(), {}, {}), counts), 1);
}

// With a resident instance running, the second boot sends "--quit" and then "--show" with the
// bookshelf id. A resident.pid file remains in the data folder. Id 0 and an empty id still start
// the application, but with no arguments, which logs an empty entry.
TEST_F(QorvixExportsTest, BootShowsTheTargetAfterClosingARunningInstance) {
  Standin.WriteStore({Construction(1, "c")});
  Library.BootTesmKouji(5);
  EXPECT_EQ(Standin.Commands().last(), "--show\t5");
  // No waiting here: once "--show" has returned, a "--quit" must reach the new instance.
  Library.BootTesmBookShelf("bookrack-1");
  const QStringList commands = Standin.Commands();
  ASSERT_GE(commands.size(), 3);
  EXPECT_EQ(commands[commands.size() - 2], "--quit");
  EXPECT_EQ(commands.last(), "--show\tbookrack-1");
  EXPECT_TRUE(QFileInfo::exists(Standin.DataFile("resident.pid")));
  Library.BootTesmKouji(0);
  Library.BootTesmBookShelf("");
  EXPECT_EQ(Standin.Commands().last(), "");
}

// Unload is called about 300 ms into an 800 ms command. It must block, for at least 200 ms here,
// until the command ends; the caller then still gets 1 and the file exists.
TEST_F(QorvixExportsTest, UnloadWaitsForARunningCommandAndLeavesACompleteLog) {
  Standin.WriteStore({Construction(1, "c", {Bookrack("b1", "本棚")})});
  Standin.WriteControl(QJsonObject{{"delayMs", 800}});
  std::atomic<int32_t> result{-1};
  const QString xml = Path(QStringLiteral("b.xml"));
  std::thread caller([&] { result = Library.CreateBksInfoXml(1, xml.toUtf8().constData()); });
  QThread::msleep(300);
  QElapsedTimer unloading;
  unloading.start();
  Library.Unload();
  const qint64 waited = unloading.elapsed();
  caller.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(QFileInfo::exists(xml));
  EXPECT_GE(waited, 200);

  QDir logs(QorvixLogFolder());
  // QDir::Time sorts newest first, so first() is the log just written.
  const QFileInfoList files = logs.entryInfoList({"*.log"}, QDir::Files, QDir::Time);
  ASSERT_FALSE(files.isEmpty());
  const QByteArray bytes = marlo::test::ReadWholeFile(files.first().absoluteFilePath());
  // The log begins with the UTF-16 little-endian byte-order mark. The text is decoded from the
  // following byte.
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  // Each session is framed by lines of 60 slashes, with START, the command entry and END in
  // between.
  EXPECT_TRUE(text.startsWith(QString(60, '/') + "\r\n"));
  EXPECT_TRUE(text.contains("\tSTART\t"));
  EXPECT_TRUE(text.contains("\tTesmCommand\tcall : \""));
  EXPECT_TRUE(text.endsWith("\tEND\r\n" + QString(60, '/') + "\r\n"));
}

// Twenty logs are dated 30 days back, one minute apart. Loading the library keeps the 14 newest,
// old-06 to old-19, and removes old-00 to old-05. It also adds its own new log, giving 15 files in
// all.
TEST(QorvixLogTest, LoadPrunesTheLogFolderToTheNewestFourteen) {
  QDir().mkpath(QorvixLogFolder());
  QDir logs(QorvixLogFolder());
  // Starting from an empty log folder makes the count depend only on this test.
  for (const QString& name : logs.entryList({"*.log"})) logs.remove(name);
  const QDateTime base = QDateTime::currentDateTime().addDays(-30);
  for (int i = 0; i < 20; ++i) {
    const QString path =
        logs.filePath(QStringLiteral("old-%1.log").arg(i, 2, 10, QLatin1Char('0')));
    marlo::test::WriteWholeFile(path, "x");
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    // Setting the time needs an open file. Steps of i minutes give a strict age order.
    file.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime);
  }
  {
    TQorvixLibrary library;
    ASSERT_TRUE(library.Loaded());
  }
  const QStringList left = logs.entryList({"*.log"}, QDir::Files, QDir::Name);
  ASSERT_EQ(left.size(), 15);
  EXPECT_FALSE(left.contains("old-05.log"));
  EXPECT_TRUE(left.contains("old-06.log"));
}

}  // namespace
