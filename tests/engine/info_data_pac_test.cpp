// Reading a folder's information pack "OxnaInfoPac.oip" into its photos, sound and damaged.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <array>
#include <memory>
#include <vector>

#include "common/test_support.h"
#include "engine/catalog_item.h"
#include "engine/engine_seams.h"
#include "engine/image_cache_ex.h"
#include "engine/info_data_pac_item.h"
#include "imaging/image_correction.h"
#include "thumbnail_fixtures.h"

namespace marlo::engine {
namespace {

// Mirrors one pack record field by field. Records left at the default version 0xF002 end with the
// 16-bit Value; records set to 0xF001 do not.
struct TPackRecord {
  QByteArray Name;
  uint16_t Version = 0xF002;
  imaging::TImageCorrectionRec Correction;
  uint8_t Turn = 0, FirstFlip = 0, SecondFlip = 0;
  QByteArray Photographer, Additional, Comment;
  int16_t Value = 0;
};

// Writes the value low byte first, so 0x01020304 becomes the bytes 04 03 02 01. Append16 does the
// same for two bytes.
void Append32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}
void Append16(QByteArray& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}
// A text is stored as a 32-bit byte count followed by its raw bytes, with no terminator.
void AppendText(QByteArray& b, const QByteArray& text) {
  Append32(b, uint32_t(text.size()));
  b += text;
}

// Lays a record out in this order: the "oiph" marker, the 16-bit version, the name, the first 28
// bytes of the serialized correction, the turn byte, the two flip bytes and three texts. The Value
// comes last, and only for versions from 0xF002 on. The name length therefore sits at bytes 6 to
// 9, after the 4-byte marker and the 2-byte version.
QByteArray RecordBytes(const TPackRecord& r) {
  QByteArray b("oiph");
  Append16(b, r.Version);
  AppendText(b, r.Name);
  const auto correction = r.Correction.ToBytes();
  b.append(reinterpret_cast<const char*>(correction.data()), 28);
  b += char(r.Turn);
  b += char(r.FirstFlip);
  b += char(r.SecondFlip);
  AppendText(b, r.Photographer);
  AppendText(b, r.Additional);
  AppendText(b, r.Comment);
  if (r.Version >= 0xF002) Append16(b, uint16_t(r.Value));
  return b;
}

// The header is 28 bytes: a 16-byte signature, 8 filler bytes and the 32-bit record count. The
// count is passed on its own so a test can make it disagree with the records that follow.
QByteArray PackBytes(const std::vector<QByteArray>& records, int32_t count) {
  QByteArray b("OxnaInfoDataPac_");
  b += QByteArray(8, '\x7F');  // not read
  Append32(b, uint32_t(count));
  for (const QByteArray& r : records) b += r;
  return b;
}

class InfoDataPac : public testing::Test {
 protected:
  // The third photo's name is in lower case. First's name matches only the first photo exactly,
  // and Old's name matches only the third photo exactly.
  void SetUp() override {
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "img_0003.jpg"})
      Folder.Write(QString::fromLatin1(name), test::SolidJpeg(16, 16, test::kRed));
    Photos = Folder.Scan();
    ASSERT_EQ(Photos.size(), 3u);
    // Sharp is a non-default correction, so a photo that received a record can be told apart from
    // the default correction that Untouched checks for.
    Sharp.Effect1 = 8;
    Sharp.Exposure = 10;
    Sharp.UpdateApplied();
    First.Name = "IMG_0001.JPG";
    First.Correction = Sharp;
    First.Turn = 1;
    First.FirstFlip = 1;
    First.Photographer = "山田";
    First.Additional = "copy-1.jpg";
    First.Comment = "基礎 配筋";
    First.Value = 7;
    Old.Name = "img_0003.jpg";
    Old.Version = 0xF001;
    Old.Turn = 2;
    Old.SecondFlip = 1;
    Old.Comment = "old";
  }
  void WritePack(const QByteArray& bytes) {
    ASSERT_TRUE(test::WriteWholeFile(Folder.Path + QStringLiteral("/OxnaInfoPac.oip"), bytes));
  }
  TCatalogItem* Photo(int i) { return Photos.at(static_cast<size_t>(i)); }
  // Compares with the state of a freshly scanned photo: no comment or photographer, orientation 1,
  // pack position -1 and the default correction bytes.
  bool Untouched(TCatalogItem* photo) {
    return photo->Comment().isEmpty() && photo->Photographer().isEmpty() &&
           photo->Orientation() == 1 && photo->PackPosition() == -1 &&
           photo->Correction() == imaging::TImageCorrectionRec().ToBytes();
  }

  test::TPhotoFolder Folder;
  std::vector<TCatalogItem*> Photos;
  imaging::TImageCorrectionRec Sharp;
  TPackRecord First, Old;
};

TEST_F(InfoDataPac, RecordsAreAppliedToPhotosOfTheSameName) {
  TPackRecord stranger = First;
  stranger.Name = "IMG_9999.JPG";
  TPackRecord otherCase = First;
  otherCase.Name = "img_0002.jpg";  // names are matched exactly on this platform
  WritePack(PackBytes(
      {RecordBytes(First), RecordBytes(stranger), RecordBytes(otherCase), RecordBytes(Old)}, 4));
  // Only First and Old land on photos. "stranger" names no photo, and "otherCase" differs from a
  // photo's name only in case, so the count is 2.
  EXPECT_EQ(ImportInfoDataPacFrom(Photos, Folder.Path), 2);

  TCatalogItem* a = Photo(0);
  EXPECT_EQ(a->Correction(), Sharp.ToBytes());
  EXPECT_EQ(a->GetRotation(), 1);
  EXPECT_TRUE(a->GetMirrorA());
  EXPECT_FALSE(a->GetMirrorB());
  // Turn 1 with the first flip is expected to combine into orientation 7.
  EXPECT_EQ(a->Orientation(), 7);
  EXPECT_EQ(a->Photographer(), QStringLiteral("山田"));
  EXPECT_EQ(a->CopiedName(), QStringLiteral("copy-1.jpg"));
  EXPECT_EQ(a->Comment(), QStringLiteral("基礎 配筋"));
  // The pack position is First's 16-bit Value.
  EXPECT_EQ(a->PackPosition(), 7);

  EXPECT_TRUE(Untouched(Photo(1)));

  TCatalogItem* c = Photo(2);  // a record older than the 16-bit value
  // Turn 2 with the second flip is expected to give orientation 4. Version 0xF001 writes no Value,
  // so the position stays -1.
  EXPECT_EQ(c->Orientation(), 4);
  EXPECT_EQ(c->Comment(), QStringLiteral("old"));
  EXPECT_EQ(c->PackPosition(), -1);
}

// Damage stops the import where it starts; what came before stays applied, nothing crashes and
// no length in the file is believed beyond the bytes that are there.
TEST_F(InfoDataPac, DamagedPacksStopQuietly) {
  const QByteArray first = RecordBytes(First);
  const QByteArray old = RecordBytes(Old);
  QByteArray hugeName = old;
  // Overwrites the name length with 0x7FFFFFFF, about 2 GiB, far more than the bytes left in the
  // file.
  hugeName[6] = '\xFF';
  hugeName[7] = '\xFF';
  hugeName[8] = '\xFF';
  hugeName[9] = '\x7F';
  QByteArray badMarker = old;
  badMarker[0] = 'X';
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    bool FirstApplied;
  };
  // In each case First is intact and Old is either damaged or never reached. Removing 5 bytes from
  // Old cuts into its last text's length, and "cut in the header" keeps 20 of the 28 header bytes,
  // so the count itself is missing. FirstApplied says whether the reader is expected to apply
  // First before stopping.
  const std::vector<TCase> cases = {
      {"second record without marker", PackBytes({first, badMarker}, 2), true},
      {"second record cut", PackBytes({first, old.left(old.size() - 5)}, 2), true},
      {"name length 2 GiB", PackBytes({first, hugeName}, 2), true},
      {"count beyond the records", PackBytes({first}, 1000000), true},
      {"negative count", PackBytes({first, old}, -1), false},
      {"count zero", PackBytes({first, old}, 0), false},
      {"wrong signature", QByteArray("OxnaInfoDataPaX_") + PackBytes({first, old}, 2).mid(16),
       false},
      {"cut in the header", PackBytes({}, 2).left(20), false},
      {"empty file", QByteArray(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Photos are shared between cases, so each case starts from the untouched state. Otherwise
    // First, applied in an earlier case, would hide a case that applies nothing.
    for (TCatalogItem* photo : Photos) {
      photo->ResetCorrection();
      photo->SetOrientation(1);
      photo->SetPhotographer({});
      photo->SetCopiedName({});
      photo->SetComment({});
      photo->SetPackPosition(-1);
    }
    WritePack(c.Bytes);
    // This entry point takes the folder object rather than its path.
    ImportInfoDataPac(Photos, Folder.Root.get());
    EXPECT_EQ(Photo(0)->Comment() == QStringLiteral("基礎 配筋"), c.FirstApplied);
    // Old is damaged or never reached in every case, so the third photo never changes.
    EXPECT_TRUE(Untouched(Photo(2)));
  }
}

TEST_F(InfoDataPac, NothingHappensWithoutPackOrPhotos) {
  EXPECT_EQ(ImportInfoDataPacFrom(Photos, Folder.Path), 0);  // no pack
  WritePack(PackBytes({RecordBytes(First)}, 1));
  // An empty photo list applies nothing, even with a readable pack present.
  EXPECT_EQ(ImportInfoDataPacFrom({}, Folder.Path), 0);
  EXPECT_TRUE(Untouched(Photo(0)));
  // A null folder applies nothing.
  ImportInfoDataPac(Photos, nullptr);
  EXPECT_TRUE(Untouched(Photo(0)));
}

// The cache installs the reader, and a folder scan then applies the pack to the photos it finds
// for the first time.
TEST_F(InfoDataPac, FolderScanAppliesThePackOnceTheCacheExists) {
  // The importer is process-wide, so the current one is kept and restored at the end. Clearing it
  // first shows that constructing the cache is what installs the reader.
  const TInfoDataPacImporter before = InfoDataPacImporter();
  InstallInfoDataPacImporter(nullptr);
  {
    TImageCacheEX cache(test::MakeTempFolder(QStringLiteral("cache")));
    EXPECT_EQ(InfoDataPacImporter(), &ImportInfoDataPac);
  }
  // The scan runs after the cache has been destroyed, so the installed reader stays in place after
  // the cache is gone.
  test::TPhotoFolder folder(QStringLiteral("scan"));
  folder.Write(QStringLiteral("IMG_0001.JPG"), test::SolidJpeg(16, 16, test::kRed));
  ASSERT_TRUE(test::WriteWholeFile(folder.Path + QStringLiteral("/OxnaInfoPac.oip"),
                                   PackBytes({RecordBytes(First)}, 1)));
  const std::vector<TCatalogItem*> photos = folder.Scan();
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0]->Comment(), QStringLiteral("基礎 配筋"));
  InstallInfoDataPacImporter(before);
}

}  // namespace
}  // namespace marlo::engine
