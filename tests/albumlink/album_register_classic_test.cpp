#include "albumlink/album_register_classic.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <atomic>
#include <chrono>
#include <thread>

#include "albumlink/classic_album_files.h"
#include "albumlink/mm_album_builder.h"
#include "albumlink/registration_fixture.h"
#include "albumlink/tesmaro_book_shelf.h"
#include "albumlink/tesmaro_text_file.h"
#include "common/raw_tree.h"
#include "common/test_support.h"
#include "engine/catalog_item.h"
#include "imaging/image_correction.h"

namespace marlo::albumlink {
namespace {

class AlbumLinkClassicRegisterTest : public test::TRegistrationFixture {
 protected:
  // The builder path and the log variable are set before any worker runs. The shelf folder
  // BKS_0001 gets its profile file with the same name that FKouji carries, and FKouji points at
  // that folder.
  void SetUp() override {
    TRegistrationFixture::SetUp();
    const QString tools = test::MakeTempFolder(QStringLiteral("builder"));
    FBuilder = tools + QStringLiteral("/TesmAlbumBuilder.exe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ALBUM_BUILDER_STANDIN_PATH), FBuilder));
    TMMAlbumBuilder::SetBuilderPath(FBuilder);
    FBuilderLog = tools + QStringLiteral("/builder.log");
    qputenv("TESM_BUILDER_LOG", FBuilderLog.toUtf8());
    FShelf = test::MakeTempFolder(QStringLiteral("tesmdata")) + QStringLiteral("/BKS_0001");
    ASSERT_TRUE(test::WriteFile(FShelf + QStringLiteral("/BKSPROF.DAT"), "bksname=橋梁\r\n"));
    FKouji.KoujiName = QStringLiteral("橋梁");
    FKouji.DataDir = FShelf;
  }
  void TearDown() override {
    // Every variable any test may set is cleared here, so a test that stopped at a failed
    // assertion before its own qunsetenv does not leak a builder fault into the next test.
    for (const char* name : {"TESM_BUILDER_LOG", "TESM_BUILDER_FAIL", "TESM_BUILDER_DELAY_MS",
                             "TESM_BUILDER_NO_ALBUM", "TESM_BUILDER_GATE"})
      qunsetenv(name);
    TMMAlbumBuilder::SetBuilderPath(QString());
    TRegistrationFixture::TearDown();
  }
  // The 1 ms retry delay keeps any retry the worker makes from slowing the tests.
  std::unique_ptr<TAlbumRegisterClassic> Worker(engine::TCustomFolder* source) {
    auto worker = std::make_unique<TAlbumRegisterClassic>();
    worker->SetKouji(FKouji);
    worker->SetRootFolder(FProject);
    worker->SetSourceFolder(source);
    worker->SetRetryDelayMs(1);
    return worker;
  }
  QStringList BuilderRuns() const {
    // An empty log splits into one empty string, which removeAll drops, so "no run yet" is an
    // empty list.
    QStringList lines = QString::fromUtf8(test::ReadWholeFile(FBuilderLog)).split(u'\n');
    lines.removeAll(QString());
    return lines;
  }
  QStringList AlbumFiles(const QString& album) const {
    // Names sorted by QDir::Name make the comparisons with the expected lists below independent of
    // directory order.
    return QDir(album).entryList(QDir::Files, QDir::Name);
  }

  QString FBuilder, FBuilderLog, FShelf;
  TKoujiItem FKouji;
};

TEST_F(AlbumLinkClassicRegisterTest, RegistersOnceIntoANewAlbum) {
  auto worker = Worker(FKiso);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  // FKiso reaches four photos through its subfolders; all four are new.
  EXPECT_EQ(worker->AllCount(), 4);
  EXPECT_EQ(worker->RegistCount(), 4);
  EXPECT_EQ(worker->AlreadyRegistedCount(), 0);
  EXPECT_EQ(worker->FailedCount(), 0);
  std::vector<std::pair<int, int>> expected{
      {rsStarted, 0}, {rsProgress, 10}, {rsProgress, 20}, {rsProgress, 30}, {rsProgress, 40}};
  // Steps before copying report 10 to 40, then each photo adds its share of 50, rounded. For four
  // photos, i=1 gives int(12.5+0.5)=13, so 53, then 65, 78 and 90. A further 90 and the final 100
  // follow.
  for (int i = 1; i <= 4; ++i) expected.emplace_back(rsProgress, 40 + int(i * 50.0 / 4 + 0.5));
  expected.insert(expected.end(), {{rsProgress, 90}, {rsProgress, 100}, {rsFinished, 0}});
  EXPECT_EQ(FReports, expected);
  // A finished run leaves no work folder behind.
  EXPECT_TRUE(WorkFolders().isEmpty());

  // The album is named after the last level and carries the source folder's path.
  TTesmaroBookShelf shelf(FShelf);
  const QString album = shelf.FindAlbumPath(QStringLiteral("基礎工"), {QStringLiteral("基礎工")});
  ASSERT_FALSE(album.isEmpty());
  // Each photo brings its .xml information file, and p3 also a .txt comment. a(1).jpg is the
  // second photo named a.jpg, given a free name in the album.
  EXPECT_EQ(AlbumFiles(album),
            (QStringList{"MMalbum", "MMphotos.txt", "a(1).jpg", "a(1).xml", "a.jpg", "a.xml",
                         "kphotoInf.ini", "p1.jpg", "p1.xml", "p3.JPG", "p3.txt", "p3.xml"}));
  // Within a folder by shooting date, folders by name: 1)基礎工's a then p1, then 123)配筋's.
  EXPECT_EQ(QString::fromUtf8(test::ReadWholeFile(album + QStringLiteral("/MMphotos.txt"))),
            QStringLiteral("a.jpg\np1.jpg\na(1).jpg\np3.JPG\n"));
  // The grey levels 120 and 150 show which of the two a.jpg sources landed under which name.
  EXPECT_EQ(test::ReadWholeFile(album + QStringLiteral("/a.jpg")), GreyJpeg(120));
  EXPECT_EQ(test::ReadWholeFile(album + QStringLiteral("/a(1).jpg")), GreyJpeg(150));
  QStringList lines;
  ASSERT_TRUE(ReadTextLines(album + QStringLiteral("/a(1).xml"), &lines));
  // The classification keeps "123)" because StripNumbering leaves three-digit numbering in place
  // (see ClassificationPathAndFreeNames).
  EXPECT_TRUE(lines.contains(QStringLiteral("<写真区分>123)配筋</写真区分>")));
  EXPECT_EQ(test::ReadWholeFile(album + QStringLiteral("/p3.txt")),
            test::Utf16Le(QStringLiteral("配筋検査\r\n完了")));
  // One run makes the album under the shelf. The other adds the photos through a list file whose
  // path contains MMATemp_, with the names last in copy order. The list file is gone from the
  // temporary folder afterwards.
  const QStringList runs = BuilderRuns();
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[0], QStringLiteral("-makeAlbumRoot\t%1\t-makeAlbumName\t基礎工").arg(FShelf));
  EXPECT_TRUE(
      runs[1].startsWith(QStringLiteral("-addPhotoAlbumRoot\t%1\t-addPhotoCsv\t").arg(album)));
  EXPECT_TRUE(runs[1].endsWith(QStringLiteral("\ta.jpg,p1.jpg,a(1).jpg,p3.JPG")));
  EXPECT_TRUE(runs[1].contains(QStringLiteral("/MMATemp_")));
  EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("MMATemp_*")}).isEmpty());

  // A second run finds the album and every photo in it: nothing is copied or added twice.
  auto again = Worker(FKiso);
  Run(*again);
  ASSERT_EQ(again->Status(), rsFinished) << again->ErrorText().toStdString();
  EXPECT_EQ(again->AllCount(), 4);
  EXPECT_EQ(again->AlreadyRegistedCount(), 4);
  EXPECT_EQ(again->RegistCount(), 0);
  // Still 12 files and still two builder runs: the second run neither copies nor calls the
  // builder.
  EXPECT_EQ(AlbumFiles(album).size(), 12);
  EXPECT_EQ(BuilderRuns().size(), 2);
}

TEST_F(AlbumLinkClassicRegisterTest, KnowsPhotosUnderOtherNamesAndInTheTrash) {
  // The root folder itself with an empty path goes to the album named like it; 仕分先 > 工区A
  // holds no photos of its own, so register 2)舗装 after giving it two photos.
  const QString album = test::MakeClassicAlbum(FShelf, QStringLiteral("ALB0007"),
                                               QStringLiteral("舗装"), {QStringLiteral("舗装")});
  const QString trash =
      test::MakeClassicAlbum(FShelf, QStringLiteral("ALB0008"), QStringLiteral("削除した画像"));
  FHosou->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("x.jpg"), 30, 1), 0);
  FHosou->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("y.jpg"), 40, 2), 0);
  FHosou->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("z.jpg"), 50, 3), 0);
  // x lies in the album under another name, y in the trash; z differs from its namesake there.
  for (const auto& [folder, name, level] :
       {std::tuple{album, "renamed.JPEG", 30}, std::tuple{trash, "old.jpg", 40},
        std::tuple{album, "z.jpg", 51}}) {
    const QString path = folder + u'/' + QString::fromUtf8(name);
    ASSERT_TRUE(test::WriteFile(path, GreyJpeg(level)));
    ASSERT_TRUE(test::SetRawTimes(path.toUtf8(), 1700000000 + level, 0));
  }
  auto worker = Worker(FHosou);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  EXPECT_EQ(worker->AllCount(), 3);
  EXPECT_EQ(worker->AlreadyRegistedCount(), 2);
  EXPECT_EQ(worker->RegistCount(), 1);
  EXPECT_TRUE(QFileInfo::exists(album + QStringLiteral("/z(1).jpg")));
  // Only the add run appears: the album already existed, so no make run was needed.
  ASSERT_EQ(BuilderRuns().size(), 1);  // the album existed
  EXPECT_TRUE(BuilderRuns()[0].endsWith(QStringLiteral("\tz(1).jpg")));
}

TEST_F(AlbumLinkClassicRegisterTest, CorrectedPhotosArriveCorrected) {
  imaging::TImageCorrectionRec correction;
  correction.Exposure = 40;
  correction.UpdateApplied();
  // Only p1 gets the exposure correction of 40.
  FPhotos[0]->SetCorrection(correction.ToBytes());  // p1.jpg, level 90
  auto worker = Worker(FKiso);
  worker->SetApplyCorrections(true);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  const QString album =
      TTesmaroBookShelf(FShelf).FindAlbumPath(std::nullopt, {QStringLiteral("基礎工")});
  // With corrections applied, the album's copy of p1 is brighter on average by more than 40
  // levels. a.jpg has no correction and is copied byte for byte.
  EXPECT_GT(MeanLevel(album + QStringLiteral("/p1.jpg")), MeanLevel(FPhotos[0]->FullPath()) + 40);
  EXPECT_EQ(test::ReadWholeFile(album + QStringLiteral("/a.jpg")), GreyJpeg(120));  // uncorrected
  EXPECT_EQ(test::ReadWholeFile(FPhotos[0]->FullPath()), GreyJpeg(90));  // the photo is untouched
}

TEST_F(AlbumLinkClassicRegisterTest, BuilderFaultsEndTheRegistration) {
  // Each case sets one builder fault, or, for the missing case, points the builder path at a file
  // that does not exist. It then expects the exact error text, or a normal finish when Error is
  // null, together with the failed count: 4 only when adding fails.
  const struct {
    const char* Variable;
    const char* Value;
    bool Missing;
    const char* Error;
    int Failed;
  } cases[] = {
      {"TESM_BUILDER_FAIL", "make", false,
       "EInnerError raised. (アルバムの作成に失敗しました。(errorCode=1))", 0},
      {"TESM_BUILDER_FAIL", "add", false,
       "EInnerError raised. (写真の登録に失敗しました。(errorCode=1))", 4},
      {"TESM_BUILDER_NO_ALBUM", "1", false,
       "EInnerError raised. (作成したアルバムの確認に失敗しました。(基礎工))", 0},
      {"", "", true, "EInnerError raised. (アルバムの作成に失敗しました。(errorCode=-1))", 0},
      {"TESM_BUILDER_DELAY_MS", "300", false, nullptr, 0},
  };
  for (const auto& c : cases) {
    // The shelf is rebuilt for each case, so an album made by an earlier case cannot let a later
    // case skip the make step.
    QDir(FShelf).removeRecursively();
    ASSERT_TRUE(test::WriteFile(FShelf + QStringLiteral("/BKSPROF.DAT"), "bksname=橋梁\r\n"));
    // The missing-builder case has an empty variable name, so nothing is set or unset for it.
    if (*c.Variable) qputenv(c.Variable, c.Value);
    // The ".none" suffix names a file that does not exist; the worker reports that as
    // errorCode=-1.
    TMMAlbumBuilder::SetBuilderPath(c.Missing ? FBuilder + QStringLiteral(".none") : FBuilder);
    auto worker = Worker(FKiso);
    Run(*worker);
    if (*c.Variable) qunsetenv(c.Variable);
    if (c.Error) {
      EXPECT_EQ(worker->Status(), rsFailed) << c.Error;
      EXPECT_EQ(worker->ErrorText(), QString::fromUtf8(c.Error));
      EXPECT_EQ(FReports.back(), std::make_pair(rsFailed, 0)) << c.Error;
    } else {
      EXPECT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
    }
    EXPECT_EQ(worker->FailedCount(), c.Failed) << c.Value;
    EXPECT_FALSE(worker->DiskFull());
    // Even a failed run removes its work folders.
    EXPECT_TRUE(WorkFolders().isEmpty()) << c.Value;
  }
}

// FHosou has no photos of its own, so only started and finished are reported and the builder never
// runs.
TEST_F(AlbumLinkClassicRegisterTest, NothingToRegisterSkipsTheAlbumApplication) {
  auto worker = Worker(FHosou);
  Run(*worker);
  EXPECT_EQ(worker->Status(), rsFinished);
  EXPECT_EQ(FReports, (std::vector<std::pair<int, int>>{{rsStarted, 0}, {rsFinished, 0}}));
  EXPECT_EQ(worker->AllCount(), 0);
  EXPECT_TRUE(BuilderRuns().isEmpty());
}

TEST_F(AlbumLinkClassicRegisterTest, AStopRequestEndsAsAborted) {
  auto worker = Worker(FKiso);
  // A stop requested before Run ends the run as rsAborted without any builder run or work folder.
  worker->Terminate();
  Run(*worker);
  EXPECT_EQ(worker->Status(), rsAborted);
  EXPECT_EQ(FReports.back(), std::make_pair(rsAborted, 0));
  EXPECT_TRUE(BuilderRuns().isEmpty());
  EXPECT_TRUE(WorkFolders().isEmpty());
}

TEST_F(AlbumLinkClassicRegisterTest, ARetryAfterAnUnfinishedRunRegistersEveryPhoto) {
  const auto album = [this] {
    return TTesmaroBookShelf(FShelf).FindAlbumPath(std::nullopt, {QStringLiteral("基礎工")});
  };
  // An album holding only these two files has no photos in it.
  const QStringList bare{"MMalbum", "kphotoInf.ini"};

  // The builder refuses the photos: the copies it did not take go again.
  qputenv("TESM_BUILDER_FAIL", "add");
  auto failed = Worker(FKiso);
  Run(*failed);
  qunsetenv("TESM_BUILDER_FAIL");
  ASSERT_EQ(failed->Status(), rsFailed);
  ASSERT_FALSE(album().isEmpty());
  EXPECT_EQ(AlbumFiles(album()), bare);

  // A stop after the first copy.
  FOnReport = [](TCustomAlbumRegister& worker, int status) {
    if (status == rsProgress && worker.Value() > 40) worker.Terminate();
  };
  auto stopped = Worker(FKiso);
  Run(*stopped);
  FOnReport = nullptr;
  ASSERT_EQ(stopped->Status(), rsAborted);
  EXPECT_EQ(AlbumFiles(album()), bare);

  // A run that ended without cleaning up (killed): its list still names the copy it made.
  const QString left = album() + QStringLiteral("/a.jpg");
  ASSERT_TRUE(test::WriteFile(left, GreyJpeg(120)));
  ASSERT_TRUE(test::SetRawTimes(left.toUtf8(), 1700000000 + 120, 0));
  ASSERT_TRUE(test::WriteFile(album() + QStringLiteral("/a.xml"), "x"));
  ASSERT_TRUE(test::WriteFile(TAlbumRegisterClassic::PendingListPath(album()), "a.jpg\n"));

  auto retry = Worker(FKiso);
  Run(*retry);
  ASSERT_EQ(retry->Status(), rsFinished) << retry->ErrorText().toStdString();
  // The listed copy is not counted as registered. All four go again, and a.jpg keeps its own name,
  // so the leftover was cleared before copying.
  EXPECT_EQ(retry->AlreadyRegistedCount(), 0);
  EXPECT_EQ(retry->RegistCount(), 4);
  EXPECT_EQ(QString::fromUtf8(test::ReadWholeFile(album() + QStringLiteral("/MMphotos.txt"))),
            QStringLiteral("a.jpg\np1.jpg\na(1).jpg\np3.JPG\n"));
  EXPECT_FALSE(QFileInfo::exists(TAlbumRegisterClassic::PendingListPath(album())));
}

// A run that ends while the album builder has its copies (the program killed: the builder runs
// on and takes them) leaves the pending list behind. The next run must not remove the copies
// the album now holds: they stay, and count as registered.
TEST_F(AlbumLinkClassicRegisterTest, CopiesTheBuilderTookSurviveARunThatEndedMeanwhile) {
  const QString gate = test::MakeTempFolder(QStringLiteral("gate")) + QStringLiteral("/open");
  qputenv("TESM_BUILDER_GATE", gate.toUtf8());
  auto worker = Worker(FKiso);
  QByteArray pendingWhileBuilding;
  QString album;
  std::atomic<bool> building{false};
  // While the builder holds, the album folder is as a kill would leave it; the watcher looks at
  // it then and lets the builder go on.
  std::thread watcher([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!building && std::chrono::steady_clock::now() < end) {
      const QStringList runs = BuilderRuns();
      building = !runs.isEmpty() && runs.last().startsWith(QStringLiteral("-addPhotoAlbumRoot"));
      if (!building) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (building) {
      album = TTesmaroBookShelf(FShelf).FindAlbumPath(std::nullopt, {QStringLiteral("基礎工")});
      pendingWhileBuilding = test::ReadWholeFile(TAlbumRegisterClassic::PendingListPath(album));
    }
    test::WriteFile(gate, "");
  });
  Run(*worker);
  watcher.join();
  qunsetenv("TESM_BUILDER_GATE");
  // building being true proves the pending list was read while the add run was held.
  ASSERT_TRUE(building);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  ASSERT_FALSE(pendingWhileBuilding.isEmpty());
  const QStringList taken = {"a.jpg", "p1.jpg", "a(1).jpg", "p3.JPG"};
  ASSERT_EQ(QString::fromUtf8(test::ReadWholeFile(album + QStringLiteral("/MMphotos.txt"))),
            taken.join(u'\n') + u'\n');

  // The list as the ended run left it.
  ASSERT_TRUE(test::WriteFile(TAlbumRegisterClassic::PendingListPath(album), pendingWhileBuilding));
  const QStringList before = AlbumFiles(album);
  auto next = Worker(FKiso);
  Run(*next);
  ASSERT_EQ(next->Status(), rsFinished) << next->ErrorText().toStdString();
  for (const QString& name : taken)
    EXPECT_TRUE(QFileInfo(album + u'/' + name).isFile()) << name.toStdString();
  // The next run removes nothing and adds nothing, counts all four as registered, keeps the photo
  // list unchanged and removes the pending list.
  EXPECT_EQ(AlbumFiles(album), before);
  EXPECT_EQ(next->AlreadyRegistedCount(), 4);
  EXPECT_EQ(next->RegistCount(), 0);
  EXPECT_EQ(QString::fromUtf8(test::ReadWholeFile(album + QStringLiteral("/MMphotos.txt"))),
            taken.join(u'\n') + u'\n');
  EXPECT_FALSE(QFileInfo::exists(TAlbumRegisterClassic::PendingListPath(album)));
}

TEST_F(AlbumLinkClassicRegisterTest, ADeepSourceFolderFindsItsAlbumAgain) {
  // 工区A > 2)舗装 > L3 > ... > L7: seven levels below the root.
  engine::TAlbum* deep = FHosou;
  // Five more levels, L3 to L7, are nested under FHosou, and only the deepest one holds a photo.
  for (int level = 3; level <= 7; ++level)
    deep = new engine::TAlbum(deep, {}, QStringLiteral("L%1").arg(level), QString(), 9);
  deep->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("d.jpg"), 60, 1), 0);
  // The second run must find the album the first made by its full level list, so it registers
  // nothing and the builder runs only twice overall.
  for (int run = 0; run < 2; ++run) {
    auto worker = Worker(deep);
    Run(*worker);
    ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
    EXPECT_EQ(worker->RegistCount(), run == 0 ? 1 : 0) << run;
    EXPECT_EQ(worker->AlreadyRegistedCount(), run == 0 ? 0 : 1) << run;
  }
  // One album, made once.
  EXPECT_EQ(QDir(FShelf).entryList({QStringLiteral("ALB*")}, QDir::Dirs).size(), 1);
  EXPECT_EQ(BuilderRuns().size(), 2);
  TTesmaroAlbum album;
  album.LoadAlbumData(
      QDir(FShelf).entryInfoList({QStringLiteral("ALB*")}, QDir::Dirs).first().filePath());
  // 2)舗装 appears as 舗装 with its numbering stripped, followed by every deeper level.
  EXPECT_EQ(album.KaisouLines, (QStringList{"舗装", "L3", "L4", "L5", "L6", "L7"}));
}

TEST_F(AlbumLinkClassicRegisterTest, NeverWritesOverAnotherPhotosFiles) {
  // x.JPG and y.jpeg of the album carry their own information and comment files; the photos
  // x.jpg and y.jpg (other pictures) must not take their names.
  const QString album = test::MakeClassicAlbum(FShelf, QStringLiteral("ALB0007"),
                                               QStringLiteral("舗装"), {QStringLiteral("舗装")});
  // The name check ignores case and extension spelling. x.JPG, x.xml and x.txt block the name x
  // for x.jpg, and y.jpeg and y.XML block y. So both photos take (1) names, and x also gets
  // x(1).txt because it has a comment.
  const QStringList others{"x.JPG", "x.xml", "x.txt", "y.jpeg", "y.XML"};
  for (const QString& name : others)
    ASSERT_TRUE(test::WriteFile(album + u'/' + name, "other " + name.toUtf8()));
  engine::TCatalogItem* x = AddPhoto(FDiskA.get(), QStringLiteral("x.jpg"), 30, 1);
  x->SetComment(QStringLiteral("新しい"));
  FHosou->AddMember(x, 0);
  FHosou->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("y.jpg"), 40, 2), 0);
  auto worker = Worker(FHosou);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  EXPECT_EQ(worker->RegistCount(), 2);
  for (const QString& name : others)
    EXPECT_EQ(test::ReadWholeFile(album + u'/' + name), "other " + name.toUtf8())
        << name.toStdString();
  for (const char* name : {"x(1).jpg", "x(1).xml", "x(1).txt", "y(1).jpg", "y(1).xml"})
    EXPECT_TRUE(QFileInfo::exists(album + u'/' + QString::fromUtf8(name))) << name;
  EXPECT_TRUE(BuilderRuns().last().endsWith(QStringLiteral("\tx(1).jpg,y(1).jpg")));
}

// A comma would split the builder's comma-separated name list, so the name reaches the album with
// a full-width comma instead.
TEST_F(AlbumLinkClassicRegisterTest, NamesWithCommasReachTheAlbum) {
  FHosou->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("a,b.jpg"), 30, 1), 0);
  FHosou->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("c.jpg"), 40, 2), 0);
  auto worker = Worker(FHosou);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  EXPECT_EQ(worker->RegistCount(), 2);
  const QString album =
      TTesmaroBookShelf(FShelf).FindAlbumPath(std::nullopt, {QStringLiteral("舗装")});
  EXPECT_EQ(QString::fromUtf8(test::ReadWholeFile(album + QStringLiteral("/MMphotos.txt"))),
            QStringLiteral("a，b.jpg\nc.jpg\n"));
}

TEST_F(AlbumLinkClassicRegisterTest, PhotosOfEqualSizeAndDateDifferByContent) {
  const QString folder = test::MakeTempFolder(QStringLiteral("album"));
  const QString other = test::MakeTempFolder(QStringLiteral("work"));
  // Two pictures of the same size and time: one byte apart inside the compressed data.
  const QByteArray bytes = GreyJpeg(100);
  QByteArray changed = bytes;
  // Flipping the lowest bit of one byte near the end changes the content but not the size.
  changed[bytes.size() - 20] = char(changed[bytes.size() - 20] ^ 0x01);
  for (const auto& [path, data] : {std::pair{folder + QStringLiteral("/in_album.jpg"), bytes},
                                   std::pair{other + QStringLiteral("/same.jpg"), bytes},
                                   std::pair{other + QStringLiteral("/changed.jpg"), changed}}) {
    ASSERT_TRUE(test::WriteFile(path, data));
    ASSERT_TRUE(test::SetRawTimes(path.toUtf8(), 1700000000, 0));
  }
  TPhotoItemList photos;
  for (const char* name : {"same.jpg", "changed.jpg"}) {
    auto photo = std::make_unique<TPhotoItem>();
    photo->Path = other + u'/' + QString::fromUtf8(name);
    photo->Size = QFileInfo(photo->Path).size();
    photo->Date = PhotoFileDate(photo->Path);
    photos.push_back(std::move(photo));
  }
  ASSERT_EQ(photos[0]->Size, photos[1]->Size);
  ASSERT_EQ(photos[0]->Date, photos[1]->Date);
  // A date above zero shows that the raw time was read, so the equal dates are not both a failed
  // read.
  ASSERT_GT(photos[0]->Date, 0);
  // Size and date alone match both photos. Only same.jpg, byte-equal to in_album.jpg, may be
  // marked, so the count is 1.
  EXPECT_EQ(TPhotoInfoUtils(folder).MarkRegistered(photos), 1);
  EXPECT_TRUE(photos[0]->AlreadyRegistered);
  EXPECT_FALSE(photos[1]->AlreadyRegistered);
}

TEST_F(AlbumLinkClassicRegisterTest, TheBuildersListIsAPrivateNewFile) {
  auto worker = Worker(FKiso);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  // Made new by this run (a link put at a known name is never written through), for this user
  // only, and its name carries a part nobody can know in advance.
  const QStringList fields = BuilderRuns().last().split(u'\t');
  ASSERT_EQ(fields.size(), 6);
  EXPECT_EQ(fields[4], QStringLiteral("mode=600"));
  // The path must not end in the bare shape of fourteen digits, a dot and six digits.
  EXPECT_FALSE(
      QRegularExpression(QStringLiteral("/MMATemp_\\d{14}\\.\\d{6}$")).match(fields[3]).hasMatch())
      << fields[3].toStdString();
  EXPECT_FALSE(QFileInfo::exists(fields[3]));  // removed afterwards
}

TEST(AlbumLinkClassicFilesTest, PhotoInformationIsEscapedXml) {
  const QString folder = test::MakeTempFolder(QStringLiteral("info"));
  // The levels include every XML special character and the CDATA end marker; all must come back
  // unchanged.
  const QStringList levels{"A&B", "<1>", "x\"y'z", "]]>", "普通"};
  const QString file = WritePhotoInfoFile(folder + QStringLiteral("/a.jpg"), levels);
  ASSERT_EQ(file, folder + QStringLiteral("/a.xml"));
  const QByteArray bytes = test::ReadWholeFile(file);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // The file is UTF-16LE. The two-byte byte order mark is skipped, and the rest is read as size/2
  // code units.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  QXmlStreamReader xml(text);
  QStringList read;
  // Every start element other than the root 写真情報 holds one level, in order.
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement &&
        xml.name() != QStringLiteral("写真情報"))
      read << xml.readElementText();
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(read, levels);
}

TEST(AlbumLinkBuilderTest, ListFileNamesAreUnique) {
  QStringList names;
  // Fifty names made in quick succession must all differ.
  for (int i = 0; i < 50; ++i) names << TMMAlbumBuilder::NextListFileName();
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
  // The serial counts up within one time text and starts at 1 in the next.
  const QRegularExpression shape(QStringLiteral("/MMATemp_(\\d{14}\\.\\d{3})(\\d{3})$"));
  QString lastTime;
  int lastSerial = 0;
  for (const QString& name : names) {
    const QRegularExpressionMatch match = shape.match(name);
    ASSERT_TRUE(match.hasMatch()) << name.toStdString();
    const int serial = match.captured(2).toInt();
    if (match.captured(1) == lastTime)
      EXPECT_EQ(serial, lastSerial + 1);
    else if (!lastTime.isEmpty())
      EXPECT_EQ(serial, 1);
    lastTime = match.captured(1);
    lastSerial = serial;
  }
}

TEST(AlbumLinkRegisterTest, ClassificationPathAndFreeNames) {
  const struct {
    const char* Name;
    const char* Level;
  } names[] = {{"3)配筋", "配筋"}, {"12)配筋", "配筋"}, {"123)配筋", "123)配筋"},
               {"1)", ""},         {"a1)b", "a1)b"},    {"１)全角", "１)全角"},
               {"1)2)x", "2)x"},   {"(1)x", "(1)x"}};
  for (const auto& c : names)
    EXPECT_EQ(TCustomAlbumRegister::StripNumbering(QString::fromUtf8(c.Name)),
              QString::fromUtf8(c.Level));
  engine::TAlbum root(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
  auto* a = new engine::TAlbum(&root, {}, QStringLiteral("01)A"), QString(), 9);
  auto* b = new engine::TAlbum(a, {}, QStringLiteral("B"), QString(), 9);
  // The levels run from just below the given top down to the folder, each with its numbering
  // stripped, so 01)A gives A. A folder relative to itself has no levels.
  EXPECT_EQ(TCustomAlbumRegister::KaisouOf(b, &root), (QStringList{"A", "B"}));
  EXPECT_EQ(TCustomAlbumRegister::KaisouOf(b, a), (QStringList{"B"}));
  EXPECT_TRUE(TCustomAlbumRegister::KaisouOf(a, a).isEmpty());

  const QString folder = test::MakeTempFolder();
  for (const char* name : {"a.jpg", "a(1).jpg", "b"}) test::WriteFile(folder + u'/' + name, "x");
  // %1 is the base name, %2 the number and %3 the extension with its dot. c.jpg is free and kept.
  // a.jpg and a(1).jpg are both taken, so the answer is a(2).jpg. b has no extension and gives
  // b(1).
  const QString format = QStringLiteral("%1(%2)%3");
  EXPECT_EQ(TCustomAlbumRegister::FreeFileName(folder, "c.jpg", format), QStringLiteral("c.jpg"));
  EXPECT_EQ(TCustomAlbumRegister::FreeFileName(folder, "a.jpg", format),
            QStringLiteral("a(2).jpg"));
  EXPECT_EQ(TCustomAlbumRegister::FreeFileName(folder, "b", format), QStringLiteral("b(1)"));
}

}  // namespace
}  // namespace marlo::albumlink
