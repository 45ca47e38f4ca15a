#include "albumlink/album_register_nova.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <bit>

#include "albumlink/qorvix_library.h"
#include "albumlink/registration_fixture.h"
#include "albumlink/tesmaro_nova_utils.h"
#include "bridge/bridge_test_support.h"
#include "common/test_support.h"
#include "engine/catalog_item.h"
#include "imaging/image_correction.h"

namespace marlo::albumlink {
namespace {

class AlbumLinkNovaRegisterTest : public test::TRegistrationFixture {
 protected:
  void SetUp() override {
    TRegistrationFixture::SetUp();
    // The bridge library is loaded from the build's path, so registrations go through the real
    // library.
    TQorvixLibrary::SetLibraryPath(QStringLiteral(QORVIX_LIBRARY_PATH));
    FStandin = qorvix::test::InstallStandin();
    // One construction with id 4 holding bookrack-1; FKouji and FBks point at exactly these, so
    // accepted photos land in this construction's "registered" object.
    FStandin.WriteStore(QJsonArray{
        qorvix::test::Construction(4, QStringLiteral("橋梁"),
                                   QJsonArray{qorvix::test::Bookrack(QStringLiteral("bookrack-1"),
                                                                     QStringLiteral("本棚A"))})});
    // Source 1 and KoujiId 4 select the construction seeded above.
    FKouji.Source = 1;
    FKouji.KoujiId = 4;
  }
  void TearDown() override {
    qorvix::test::KillResident(FStandin);
    TRegistrationFixture::TearDown();
  }
  // Each call makes a fresh register with the same construction, bookrack and project root; only
  // the source folder differs between tests.
  std::unique_ptr<TAlbumRegisterNova> Worker(engine::TCustomFolder* source) {
    auto worker = std::make_unique<TAlbumRegisterNova>();
    worker->SetKouji(FKouji);
    worker->SetBks(&FBks);
    worker->SetRootFolder(FProject);
    worker->SetSourceFolder(source);
    return worker;
  }
  int RegisteredInStore() {
    const QJsonArray constructions =
        FStandin.Store().value(QStringLiteral("constructions")).toArray();
    return constructions.isEmpty() ? 0
                                   : int(constructions[0]
                                             .toObject()
                                             .value(QStringLiteral("registered"))
                                             .toObject()
                                             .size());
  }
  // Request and result documents left in the XML folder; every run in these tests, finished or
  // failed, is expected to leave none.
  QStringList XmlFiles() const {
    return QDir(TTesmaroNovaUtils::XmlFolder()).entryList(QDir::Files);
  }

  qorvix::test::TStandin FStandin;
  TKoujiItem FKouji;
  TBksItem FBks{QStringLiteral("bookrack-1"), QStringLiteral("本棚A")};
};

TEST_F(AlbumLinkNovaRegisterTest, RegistersThroughTheBridgeOnce) {
  auto worker = Worker(FKiso);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  EXPECT_EQ(worker->AllCount(), 4);
  EXPECT_EQ(worker->RegistCount(), 4);
  EXPECT_EQ(worker->AlreadyRegistedCount(), 0);
  EXPECT_EQ(worker->FailedCount(), 0);
  EXPECT_FALSE(worker->NoRegistPhotos());
  EXPECT_EQ(RegisteredInStore(), 4);
  // At least the started report, one progress report and the finished report.
  ASSERT_GE(FReports.size(), 3u);
  EXPECT_EQ(FReports.front(), std::make_pair(rsStarted, 0));
  EXPECT_EQ(FReports.back(), std::make_pair(rsFinished, 0));
  int progress = 0;
  // Every report between the first and the last is a progress value that never decreases, and the
  // last of them must reach 100.
  for (size_t i = 1; i + 1 < FReports.size(); ++i) {
    EXPECT_EQ(FReports[i].first, rsProgress);
    EXPECT_GE(FReports[i].second, progress);
    progress = FReports[i].second;
  }
  EXPECT_EQ(progress, 100);
  // After a finished run neither the request and result documents nor the work-folder copies
  // remain.
  EXPECT_TRUE(XmlFiles().isEmpty());
  EXPECT_TRUE(WorkFolders().isEmpty());

  // The same photos again: the album application holds them all.
  auto again = Worker(FKiso);
  Run(*again);
  ASSERT_EQ(again->Status(), rsFinished) << again->ErrorText().toStdString();
  // The second run finds all four already registered, so it adds nothing and the store still
  // counts 4.
  EXPECT_TRUE(again->NoRegistPhotos());
  EXPECT_EQ(again->AlreadyRegistedCount(), 4);
  EXPECT_EQ(again->RegistCount(), 0);
  EXPECT_EQ(RegisteredInStore(), 4);
}

TEST_F(AlbumLinkNovaRegisterTest, CorrectedPhotosAreTheOnesRegistered) {
  imaging::TImageCorrectionRec correction;
  // Exposure -40 is applied to the level-120 grey a.jpg, and the record is stored on the photo as
  // bytes.
  correction.Exposure = -40;
  correction.UpdateApplied();
  FPhotos[1]->SetCorrection(correction.ToBytes());  // a.jpg of 1)基礎工, level 120
  // While the bridge works, the work folder holds what it registers.
  double registeredLevel = -1;
  // Measures the copy in the work folder at the first progress report, while it still exists;
  // registeredLevel stays -1 if no progress report ever comes.
  FOnReport = [&](TCustomAlbumRegister& worker, int status) {
    if (status == rsProgress && registeredLevel < 0)
      registeredLevel = MeanLevel(worker.WorkFolder() + QStringLiteral("/a.jpg"));
  };
  auto worker = Worker(FKiso);
  worker->SetApplyCorrections(true);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  EXPECT_EQ(worker->RegistCount(), 4);
  // The registered copy must be more than 40 levels darker than the original, and the next check
  // proves it was measured at all.
  EXPECT_LT(registeredLevel, MeanLevel(FPhotos[1]->FullPath()) - 40);
  EXPECT_GE(registeredLevel, 0);
  // The source file keeps its exact grey-120 bytes: the correction reaches only the copy.
  EXPECT_EQ(test::ReadWholeFile(FPhotos[1]->FullPath()), GreyJpeg(120));
}

TEST_F(AlbumLinkNovaRegisterTest, FailuresOfTheAlbumApplication) {
  const struct {
    QJsonObject Control;
    const char* Error;
    bool DiskFull;
  } cases[] = {
      {{{QStringLiteral("diskFull"), true}},
       "EDiskSizeError raised. (テスマロのデータフォルダの要領が不足しています。)",
       true},
      {{{QStringLiteral("errorText"), QStringLiteral("broken")}},
       "EInnerError raised. (テスマロNovaとの連携時に予期せぬエラーが発生しました。)",
       false},
  };
  // Each case writes a control document that fails the whole run; the register must report
  // rsFailed with the exact error text, set DiskFull only for the disk-full case, and still clean
  // up.
  for (const auto& c : cases) {
    FStandin.WriteControl(c.Control);
    auto worker = Worker(FKiso);
    Run(*worker);
    EXPECT_EQ(worker->Status(), rsFailed) << c.Error;
    EXPECT_EQ(worker->ErrorText(), QString::fromUtf8(c.Error));
    EXPECT_EQ(worker->DiskFull(), c.DiskFull) << c.Error;
    EXPECT_TRUE(XmlFiles().isEmpty());
    EXPECT_TRUE(WorkFolders().isEmpty());
  }
}

TEST_F(AlbumLinkNovaRegisterTest, PhotosTheApplicationRefusesAreNamed) {
  // Once the work folder is known, the album application is told to refuse p1.jpg's copy.
  bool told = false;
  // The first progress report is the earliest point the work folder is known; the control names
  // the copy in it, not the source path.
  FOnReport = [&](TCustomAlbumRegister& worker, int status) {
    if (status != rsProgress || told) return;
    FStandin.WriteControl({{QStringLiteral("failFiles"),
                            QJsonArray{worker.WorkFolder() + QStringLiteral("/p1.jpg")}}});
    told = true;
  };
  auto worker = Worker(FKiso);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  EXPECT_EQ(worker->RegistCount(), 3);
  EXPECT_EQ(worker->FailedCount(), 1);
  // The failure is reported by the source photo's path, so the work copy p1.jpg is mapped back to
  // FPhotos[0].
  EXPECT_EQ(worker->FailedPhotos(), QStringList{FPhotos[0]->FullPath()});
  EXPECT_TRUE(XmlFiles().isEmpty());  // the request and the result document are gone
}

// The bridge answering with a code it does not give.
class TOddCodeRegister : public TAlbumRegisterNova {
 protected:
  // Whatever the request, the bridge call answers 7, a code the register does not know.
  int32_t CallRegistAlbum(const QString&, TRegistAlbumCounts&) override { return 7; }
};

TEST_F(AlbumLinkNovaRegisterTest, NoRequestOrNoKnownAnswerIsAFailure) {
  {
    // This worker gets no bookrack.
    TOddCodeRegister worker;
    worker.SetKouji(FKouji);
    worker.SetRootFolder(FProject);
    worker.SetSourceFolder(FKiso);
    Run(worker);
    EXPECT_EQ(worker.Status(), rsFailed);
    EXPECT_EQ(
        worker.ErrorText(),
        QStringLiteral("EInnerError raised. (テスマロNovaから不明な結果が返されました。(code=7))"));
    // The final report is rsFailed with the value 0.
    EXPECT_EQ(FReports.back(), std::make_pair(rsFailed, 0));
  }
  // The request file cannot be written: its folder is a file.
  const QString folder = TTesmaroNovaUtils::XmlFolder();
  // Replacing the XML folder with a plain file makes writing the request fail before any bridge
  // command is sent.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(test::WriteFile(folder, "not a folder"));
  auto worker = Worker(FKiso);
  Run(*worker);
  // The folder is restored before the checks, so later tests and teardown find it as before.
  QFile::remove(folder);
  QDir().mkpath(folder);
  EXPECT_EQ(worker->Status(), rsFailed);
  EXPECT_TRUE(worker->ErrorText().startsWith(
      QStringLiteral("EInnerError raised. (登録内容のファイルを書き込めませんでした。(")))
      << worker->ErrorText().toStdString();
  EXPECT_TRUE(FStandin.Commands().isEmpty());
  EXPECT_TRUE(WorkFolders().isEmpty());
}

TEST_F(AlbumLinkNovaRegisterTest, AnEmptyFolderRunsNoCommand) {
  // FHosou holds no photos, so the run finishes with a count of 0 without calling the album
  // application.
  auto worker = Worker(FHosou);
  Run(*worker);
  EXPECT_EQ(worker->Status(), rsFinished);
  EXPECT_EQ(worker->AllCount(), 0);
  EXPECT_TRUE(FStandin.Commands().isEmpty());
}

// Parses the generated request and flattens each start element into "name attr=value ..." to
// compare the whole structure in order, once with a bookrack and once with none.
TEST(AlbumLinkNovaRequestTest, RequestDocumentCarriesEveryField) {
  TPhotoItemList photos;
  photos.push_back(std::make_unique<TPhotoItem>());
  photos[0]->Path = QStringLiteral("/w/a.jpg");
  // 5000000000 does not fit in 32 bits, so the size must be written as a 64-bit number.
  photos[0]->Size = 5000000000LL;
  photos[0]->Date = 45000.25;
  // The characters & < > must survive XML escaping and read back unchanged.
  photos[0]->Comment = QStringLiteral("c&<>");
  photos[0]->Infos = {QStringLiteral("基礎工"), QStringLiteral("配筋")};
  const TBksItem bks(QStringLiteral("bookrack-1"), QStringLiteral("本棚A"));
  for (const TBksItem* rack : {&bks, static_cast<const TBksItem*>(nullptr)}) {
    QXmlStreamReader xml(TAlbumRegisterNova::RequestXml(QStringLiteral("工区A"), 4, rack,
                                                        {QStringLiteral("基礎工")}, photos));
    QStringList seen;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      QString line = xml.name().toString();
      for (const auto& a : xml.attributes())
        line += QStringLiteral(" %1=%2").arg(a.name(), a.value());
      seen << line;
    }
    ASSERT_FALSE(xml.hasError());
    // Without a bookrack both attributes are still written, only empty.
    const QString rackText = rack ? QStringLiteral(" BksId=bookrack-1 BksName=本棚A")
                                  : QStringLiteral(" BksId= BksName=");
    EXPECT_EQ(
        seen,
        (QStringList{"RegistAlbumData", "SourceKoujiInfo Name=工区A",
                     "AlbumInfo KoujiId=4" + rackText, "Infos", "_ Index=0 Info=基礎工", "Photos",
                     QStringLiteral("_ Index=0 Path=/w/a.jpg Size=5000000000 Date=%1 comment=c&<>")
                         .arg(std::bit_cast<int64_t>(45000.25)),
                     "Infos", "_ Index=0 Info=基礎工", "_ Index=1 Info=配筋"}));
  }
}

}  // namespace
}  // namespace marlo::albumlink
