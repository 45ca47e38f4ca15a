/*
 * Builds the destination album tree that the registration tests work on, writes a real JPEG for
 * each photo, and runs a TCustomAlbumRegister worker to its end while recording its progress
 * reports. SetUp must run before AddPhoto and Run, because both use the temporary folders it
 * creates. TearDown releases the album tree before the disk folders whose items the photos are.
 */
#include "albumlink/registration_fixture.h"

#include <QDir>
#include <QFile>

#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/stream.h"
#include "engine/catalog_item.h"
#include "imaging/bitmap24.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/jpeg_encoder.h"

namespace marlo::test {

void TRegistrationFixture::SetUp() {
  TAlbumLinkRegistryFixture::SetUp();
  FDataFolder = MakeTempFolder(QStringLiteral("marlodata"));
  FDiskA = std::make_unique<engine::TFolder>(MakeTempFolder(QStringLiteral("diskA")));
  FDiskB = std::make_unique<engine::TFolder>(MakeTempFolder(QStringLiteral("diskB")));
  FRoot = new engine::TAlbum(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
  FProject = new engine::TAlbum(FRoot, {}, QStringLiteral("工区A"), QString(), 9);
  FKiso = new engine::TAlbum(FProject, {}, QStringLiteral("1)基礎工"), QString(), 9);
  FHaikin = new engine::TAlbum(FKiso, {}, QStringLiteral("123)配筋"), QString(), 9);
  FHosou = new engine::TAlbum(FProject, {}, QStringLiteral("2)舗装"), QString(), 9);
  // Shooting dates decide the order within a folder: a.jpg before p1.jpg.
  FKiso->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("p1.jpg"), 90, 45000.5), 0);
  // a.jpg's date 45000.25 is below p1.jpg's 45000.5, so a.jpg sorts first even though it is added
  // second.
  FKiso->AddMember(AddPhoto(FDiskA.get(), QStringLiteral("a.jpg"), 120, 45000.25), 0);
  FHaikin->AddMember(AddPhoto(FDiskB.get(), QStringLiteral("a.jpg"), 150, 45001.0), 0);
  engine::TCatalogItem* withComment =
      AddPhoto(FDiskB.get(), QStringLiteral("p3.JPG"), 180, 45002.0);
  withComment->SetComment(QStringLiteral("配筋検査\r\n完了"));
  FHaikin->AddMember(withComment, 0);
}

void TRegistrationFixture::TearDown() {
  delete FRoot;  // before the photos it refers to
  FDiskA.reset();
  FDiskB.reset();
  TAlbumLinkRegistryFixture::TearDown();
}

QByteArray TRegistrationFixture::GreyJpeg(int level, int width, int height) {
  imaging::TBitmap24 bitmap(width, height);
  bitmap.Fill(uint8_t(level), uint8_t(level), uint8_t(level));
  core::TMemoryStream stream;
  // Quality 95 keeps the decoded picture close to the requested level, which comparisons through
  // MeanLevel rely on.
  imaging::EncodeJpeg(bitmap, 95, stream);
  return stream.Data();
}

double TRegistrationFixture::MeanLevel(const QString& path) {
  imaging::TBitmap24 bitmap;
  imaging::LoadImage(bitmap, imaging::fkJpeg, path, {}, 0);
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width() * 3; ++x) sum += bitmap.ScanLine(y)[x];
  return sum / (double(bitmap.Width()) * bitmap.Height() * 3);
}

engine::TCatalogItem* TRegistrationFixture::AddPhoto(engine::TFolder* folder, const QString& name,
                                                     int level, double shootingDate) {
  const QString path = folder->Path() + u'/' + name;
  WriteWholeFile(path, GreyJpeg(level));
  // The last-write time is 1700000000 plus the grey level, so under GreyJpeg's rule photos of
  // different levels also get different file dates.
  SetRawTimes(path.toUtf8(), 1700000000 + level, 0);
  bool created = false;
  // The created flag is not checked; the item is set up the same way either way.
  engine::TCatalogItem* photo = folder->FindOrCreateItem(name, created);
  photo->SetFileKind(imaging::fkJpeg);
  photo->SetPresence(engine::psPresent);
  photo->SetShootingDate(shootingDate);
  FPhotos.push_back(photo);
  return photo;
}

void TRegistrationFixture::Run(albumlink::TCustomAlbumRegister& worker) {
  worker.SetDataFolder(FDataFolder);
  worker.SetOnProgress([this](albumlink::TCustomAlbumRegister* sender, int status, int value) {
    // A report that arrives off the main thread fails the test.
    EXPECT_TRUE(platform::TThread::IsMainThread());
    FReports.emplace_back(status, value);
    if (FOnReport) FOnReport(*sender, status);
  });
  // FReports is cleared after the handler is set and before Start, so it holds only this run's
  // reports.
  FReports.clear();
  worker.Start();
  worker.WaitFor();
}

QStringList TRegistrationFixture::WorkFolders() const {
  // Returns only the names, not full paths, of the directories matching WORK_* in the data folder.
  return QDir(FDataFolder).entryList({QStringLiteral("WORK_*")}, QDir::Dirs);
}

}  // namespace marlo::test
