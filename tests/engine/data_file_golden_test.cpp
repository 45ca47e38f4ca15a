// Golden files: every persistent format of the engine data files written out by hand, byte by
// byte from the format tables, read with the right values and, where the writer writes the
// current version, written back to the same bytes.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <memory>

#include "common/test_support.h"
#include "core/ansi.h"
#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/data_file_header.h"
#include "engine/data_files_test_support.h"
#include "engine/engine_data_files.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/image_cache_ex.h"
#include "engine/item_stream_io.h"
#include "engine/norka_engine.h"

namespace marlo::engine {
namespace {

// Hex digits; blanks are ignored.
QByteArray Hex(const char* text) {
  return QByteArray::fromHex(QByteArray(text));
}

// A stored string: its byte length as a 32-bit little-endian number, then its UTF-8 bytes.
QByteArray Str(const char* utf8) {
  const QByteArray bytes(utf8);
  const uint32_t n = uint32_t(bytes.size());
  const char length[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF),
                          char(n >> 24)};
  return QByteArray(length, 4) + bytes;
}

QByteArray Int32(int32_t value) {
  const uint32_t v = uint32_t(value);
  const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                         char(v >> 24)};
  return QByteArray(bytes, 4);
}

// The 158-byte photo record, every field set, with the given item ID.
QByteArray PhotoRecord(int32_t id) {
  return Int32(id) +
         Hex("00000000"          // 4: reserved, always written as 0
             "01"                // 8: file kind JPEG
             "06"                // 9: pixel format 24bit
             "a00f0000"          // 10: width 4000
             "b80b0000"          // 14: height 3000
             "40420f00"          // 18: file size 1000000
             "00000000f066e540"  // 22: file date 43831.5
             "000102030405060708640a0b0c0d0e0f101112131415161718191a1b"  // 30: correction
             "0102000102"                                                // 58: thumbnail states
             "0a000000ffffffff0c0000000d000000ffffffff"                  // 63: thumbnail indexes
             "0001000100"                                                // 83: thumbnail flags
             "0700"                                                      // 88: pack position 7
             "01"                                                        // 90: Exif read
             "00"                                                        // 91: reserved flag
             "03"                                                        // 92: print reservations 3
             "21"                                // 93: retake request, delete reservation
             "0600"                              // 94: orientation 6
             "ffffffff"                          // 96: reserved -1
             "2c010000"                          // 100: reserved 300
             "00000000cc66e540"                  // 104: shooting date 43830.375
             "02"                                // 112: star level 2
             "00009042"                          // 113: X resolution 72
             "0000c042"                          // 117: Y resolution 96
             "00000e42"                          // 121: focal length 35.5
             "0000803e"                          // 125: exposure time 0.25
             "00002040"                          // 129: F-number 2.5
             "000000bf"                          // 133: exposure bias -0.5
             "01"                                // 137: marker reading pending
             "01"                                // 138: new
             "00"                                // 139: not copied
             "01"                                // 140: registration flag
             "0100000002000000fdffffff04000000"  // 141: marker values 1, 2, -3, 4
             "00");                              // 157: not in the calendar
}

// A photo stream of version 49, 50 or 51.
QByteArray PhotoStream(int32_t version, int32_t id, const char* fileName) {
  QByteArray s = Int32(version) + Hex("9e00") + PhotoRecord(id) + Str(fileName) + Str("山田") +
                 Str("001.jpg") + Str("基礎\r\n配筋") + Str("Cam X") + Str("200");
  if (version >= 51) s += Str("src-9");
  if (version >= 50)
    s += Str("") + Str("検査用") + Str("仕分先") + Str("") + Str("検査用\\A") +
         Str("仕分先\\工事A\\基礎");
  return s;
}

void ExpectPhoto(const TCatalogItem& p, int32_t version, int32_t id, const char* fileName) {
  EXPECT_EQ(p.ItemID(), id);
  EXPECT_EQ(p.FileName(), QString::fromUtf8(fileName));
  EXPECT_EQ(p.FileKind(), 1);
  EXPECT_EQ(p.PixelFormat(), 6);
  EXPECT_EQ(p.Width(), 4000);
  EXPECT_EQ(p.Height(), 3000);
  EXPECT_EQ(p.FileSize(), 1000000);
  EXPECT_EQ(p.FileDate(), 43831.5);
  const auto correction = p.Correction();
  EXPECT_EQ(correction[1], 1);
  EXPECT_EQ(correction[9], 100);
  EXPECT_EQ(correction[27], 0x1b);
  EXPECT_EQ(p.ThumbnailState(1), 2);
  EXPECT_EQ(p.ThumbnailIndex(0), 10);
  EXPECT_EQ(p.ThumbnailIndex(4), -1);
  EXPECT_EQ(p.ThumbnailFlags(1), 1);
  EXPECT_EQ(p.PackPosition(), 7);
  EXPECT_EQ(p.ExifState(), 1);
  EXPECT_EQ(p.PrintCount(), 3);
  EXPECT_TRUE(p.RetakeRequest());
  EXPECT_TRUE(p.DeleteReserve());
  EXPECT_FALSE(p.ReadOnly());
  EXPECT_EQ(p.Orientation(), 6);
  EXPECT_EQ(p.Reserved96(), -1);
  EXPECT_EQ(p.Reserved100(), 300);
  EXPECT_EQ(p.ShootingDate(), 43830.375);
  EXPECT_EQ(p.StarLevel(), 2);
  EXPECT_EQ(p.XResolution(), 72.0f);
  EXPECT_EQ(p.YResolution(), 96.0f);
  EXPECT_EQ(p.FocalLength(), 35.5f);
  EXPECT_EQ(p.ExposureTime(), 0.25f);
  EXPECT_EQ(p.FNumber(), 2.5f);
  EXPECT_EQ(p.ExposureBias(), -0.5f);
  EXPECT_TRUE(p.MarkerPending());
  EXPECT_TRUE(p.IsNew());
  EXPECT_FALSE(p.IsCopied());
  EXPECT_TRUE(p.RegistrationFlag());
  EXPECT_EQ(p.MarkerValue(2), -3);
  EXPECT_EQ(p.MarkerValue(3), 4);
  EXPECT_FALSE(p.InCalendar());
  EXPECT_EQ(p.Photographer(), QStringLiteral("山田"));
  EXPECT_EQ(p.CopiedName(), QStringLiteral("001.jpg"));
  EXPECT_EQ(p.Comment(), QStringLiteral("基礎\r\n配筋"));
  EXPECT_EQ(p.ModelName(), QStringLiteral("Cam X"));
  EXPECT_EQ(p.ISOText(), QStringLiteral("200"));
  EXPECT_EQ(p.SourceID(), version >= 51 ? QStringLiteral("src-9") : QString());
  EXPECT_EQ(p.RegistrationName(8), version >= 50 ? QStringLiteral("検査用") : QString());
  EXPECT_EQ(p.RegistrationPath(9),
            version >= 50 ? QStringLiteral("仕分先\\工事A\\基礎") : QString());
  EXPECT_TRUE(p.RegistrationName(7).isEmpty());
}

TEST(DataFileGolden, PhotoStreamsOfTheCurrentLayouts) {
  for (int32_t version : {49, 50, 51}) {
    SCOPED_TRACE(version);
    const QByteArray golden = PhotoStream(version, 42, "IMG_0001.JPG");
    core::TMemoryStream in(golden);
    TCatalogItem photo;
    photo.ReadFrom(in);
    EXPECT_EQ(in.Position(), golden.size());
    ExpectPhoto(photo, version, 42, "IMG_0001.JPG");
    if (version != TCatalogItem::kStreamVersion) continue;
    core::TMemoryStream out;
    photo.WriteTo(out);
    EXPECT_EQ(out.Data().toHex(), golden.toHex());
  }
}

// The layouts before 49, one per version at which a field joined.
QByteArray LegacyPhotoStream(int32_t v) {
  QByteArray s = Int32(v) + Hex("05000000");  // item ID 5
  if (v > 10) s += Hex("ffffffff");           // reserved
  s += Str("old.jpg");
  if (v >= 11) s += Hex("01");                                 // file kind
  s += Hex("40010000 f0000000 e7030000 000000001088e340 01");  // 320 x 240, 999, 40000.5, retake
  s += QByteArray(v < 22 ? 25 : 28, '\x11');                   // correction record
  s += v >= 13 ? Hex("0300") : Hex("02");  // orientation 3, or two quarter turns
  if (v >= 14) s += Hex("0102030405");     // thumbnail states
  if (v >= 23) s += Hex("09000000 08000000 07000000 06000000 05000000");  // thumbnail indexes
  if (v >= 25) s += Hex("0102010201");                                    // thumbnail flags
  if (v >= 27) s += Hex("01 000000000888e340");                  // Exif read, shot 40000.25
  if (v >= 29) s += Hex("00009042 0000c042");                    // resolution 72 x 96
  if (v >= 31) s += Hex("00000e42 0000803e 00002040 000000bf");  // 35.5, 0.25, 2.5, -0.5
  if (v >= 32) s += Str("Cam") + Str("100");
  s += Str("comment");
  if (v >= 43) s += Str("who");
  return s;
}

TEST(DataFileGolden, PhotoStreamsOfTheOlderLayouts) {
  for (int32_t v : {10, 11, 13, 14, 22, 23, 25, 27, 29, 31, 32, 43, 48}) {
    SCOPED_TRACE(v);
    const QByteArray golden = LegacyPhotoStream(v);
    core::TMemoryStream in(golden);
    TCatalogItem p;
    p.ReadFrom(in);
    EXPECT_EQ(in.Position(), golden.size());
    EXPECT_EQ(p.ItemID(), 5);
    EXPECT_EQ(p.FileName(), QStringLiteral("old.jpg"));
    EXPECT_EQ(p.FileKind(), v >= 11 ? 1 : 0);
    EXPECT_EQ(p.Width(), 320);
    EXPECT_EQ(p.Height(), 240);
    EXPECT_EQ(p.FileSize(), 999);
    EXPECT_EQ(p.FileDate(), 40000.5);
    EXPECT_TRUE(p.RetakeRequest());
    EXPECT_EQ(p.Correction()[24], 0x11);
    EXPECT_EQ(p.Correction()[27], v >= 22 ? 0x11 : 0);
    EXPECT_EQ(p.Orientation(), 3);
    EXPECT_EQ(p.ThumbnailState(4), v >= 14 ? 5 : 0);
    EXPECT_EQ(p.ThumbnailIndex(0), v >= 23 ? 9 : -1);
    EXPECT_EQ(p.ThumbnailFlags(1), v >= 25 ? 2 : 0);
    EXPECT_EQ(p.ExifState(), v >= 27 ? 1 : 0);
    EXPECT_EQ(p.ShootingDate(), v >= 27 ? 40000.25 : 0.0);
    EXPECT_EQ(p.YResolution(), v >= 29 ? 96.0f : 0.0f);
    EXPECT_EQ(p.ExposureBias(), v >= 31 ? -0.5f : 0.0f);
    EXPECT_EQ(p.ModelName(), v >= 32 ? QStringLiteral("Cam") : QString());
    EXPECT_EQ(p.ISOText(), v >= 32 ? QStringLiteral("100") : QString());
    EXPECT_EQ(p.Comment(), QStringLiteral("comment"));
    EXPECT_EQ(p.Photographer(), v >= 43 ? QStringLiteral("who") : QString());
  }
}

TEST(DataFileGolden, DataFileHeader) {
  const QByteArray golden = Hex("4e4f524b41444600 0a000000 03000000 00000000107ce540");
  core::TMemoryStream in(golden);
  TDataFileHeader header;
  ASSERT_TRUE(ReadDataFileHeader(in, header));
  EXPECT_EQ(header.Version, 10);
  EXPECT_EQ(header.Count, 3);
  EXPECT_EQ(header.SaveTime, 44000.5);
  core::TMemoryStream out;
  WriteDataFileHeader(out, header);
  EXPECT_EQ(out.Data().toHex(), golden.toHex());
  // Only the marker is checked.
  QByteArray other = golden;
  other[6] = 'X';
  core::TMemoryStream wrong(other);
  EXPECT_FALSE(ReadDataFileHeader(wrong, header));
}

constexpr double kSaveTime = 44000.5;
const char* const kSaveTimeHex = "00000000107ce540";

// "NorkaData.tdb": one volume root with a folder of two photos.
QByteArray FolderFile() {
  return Hex("4e4f524b41444600 0a000000 02000000") + Hex(kSaveTimeHex) +  // header, 2 items
         Hex("f0f0 01000000") +                                           // marker, one volume root
         Hex("02f08bc0 78563412 03000000") +      // root marker, serial, drive type
         Str("Data") + Str("/vol") + Hex("01") +  // volume name, root name, kept
         Hex("00000000 01000000") +               // no photos, one child
         Str("photos") + Hex("02") +              // shown
         Hex("02000000") + PhotoStream(51, 0, "A.JPG") + PhotoStream(51, 1, "B.JPG") +
         Hex("00000000");  // no children
}

QByteArray AlbumRecord(uint8_t type, const char* name, const char* location,
                       const QByteArray& rest) {
  return Hex("00060000") + QByteArray(1, char(type)) + Str(name) + Str(location) + rest;
}

// An empty root of the list: no reserved fields, flags, planned count, members or children.
QByteArray EmptyRoot(uint8_t type, const char* name, const char* location) {
  return AlbumRecord(type, name, location,
                     Hex("00") + Str("") + Str("") + Hex("00 00000000 00000000 00000000"));
}

// "NorkaGroup.tdb" written with FolderFile: a destination tree of two albums below the
// "仕分先" root, each with one member.
QByteArray AlbumFile() {
  QByteArray s = Hex("4e4f524b41444600 0a000000 00000000") + Hex(kSaveTimeHex) +
                 Hex("32000000 00000000 0000000000d0e540");  // list version 50, time
  const char* const names[] = {
      "アルバム",     "類似画像検索", "File情報検索", "同位置検索", "インデックス検索",
      "Exif情報検索", "トレイ",       "仕分用",       "検査用",     "仕分先",
      "WORK4",        "WORK5",        "WORK6",        "不明"};
  for (int type = 0; type < 14; ++type) {
    const QByteArray location = QByteArray(names[type]) + "を格納します。";
    if (type != 9) {
      s += EmptyRoot(uint8_t(type), names[type], location.constData());
      continue;
    }
    const QByteArray child =
        AlbumRecord(9, "基礎", "\\\\srv\\工事A\\基礎",
                    Hex("00") + Str("") + Str("") + Hex("00 05000000") +  // flags 0, planned 5
                        Hex("01000000 00000000 00000000 ffff") +  // photo 0, value 0, tray -1
                        Hex("00000000"));
    s += AlbumRecord(9, names[9], location.constData(),
                     Hex("00") + Str("") + Str("") + Hex("00 00000000 00000000 01000000") +
                         AlbumRecord(9, "工事A", "\\\\srv\\工事A",
                                     Hex("07") + Str("F") + Str("S") +  // reserved fields
                                         Hex("04 0c000000") +           // flags, planned 12
                                         Hex("01000000 01000000 ffffffff 0500") +  // photo 1
                                         Hex("01000000") + child));
  }
  return s;
}

QByteArray HistoryFile() {
  return Hex("4e4f524b41444600 0a000000 00000000") + Hex(kSaveTimeHex) +
         Hex("01100000 02000000") +  // marker, two entries
         Hex("01") + Str("/vol/photos") + Hex("03000000 78563412") + Str("Data") + Hex("02") +
         Str("仕分先\\工事A") +                                             // an album
         Hex("01100000 01000000") + Hex("03") + Str("2009年05月12日(火)");  // kept day
}

class DataFileGoldenTest : public DataFilesTest {};

TEST_F(DataFileGoldenTest, FolderAlbumAndHistoryFilesReadAndWriteBack) {
  ASSERT_TRUE(QDir().mkpath(DataFolder()));
  ASSERT_TRUE(test::WriteWholeFile(DataPath(QStringLiteral("NorkaData.tdb")), FolderFile()));
  ASSERT_TRUE(test::WriteWholeFile(DataPath(QStringLiteral("NorkaGroup.tdb")), AlbumFile()));
  ASSERT_TRUE(test::WriteWholeFile(DataPath(QStringLiteral("NorkaHistory.tdb")), HistoryFile()));
  // The thumbnail cache files are there too, so the photos keep their places in them.
  for (int size = 0; size < 5; ++size)
    ASSERT_TRUE(test::WriteWholeFile(DataPath(ThumbnailCacheFileName(size)), QByteArray()));
  StartEngine();

  // Folders and photos.
  ASSERT_EQ(NorkaFolders()->RootCount(), 1);
  TFolderRoot* root = NorkaFolders()->RootAt(0);
  core::TDriveInfoRec volume;
  root->GetVolumeRecord(volume);
  EXPECT_EQ(volume.DriveType, 3);
  EXPECT_EQ(volume.VolumeSerial, 0x12345678);
  EXPECT_EQ(volume.VolumeName, QStringLiteral("Data"));
  EXPECT_EQ(volume.RootPath, QStringLiteral("/vol"));
  EXPECT_TRUE(root->KeepFlag());
  std::vector<TCustomFolder*> children;
  root->GetChildren(children);
  ASSERT_EQ(children.size(), 1u);
  TFolder* photos = static_cast<TFolder*>(children[0]);
  EXPECT_EQ(photos->Path(), QStringLiteral("/vol/photos"));
  EXPECT_EQ(photos->GetDisplayState(), 1);
  std::vector<TCatalogItem*> items;
  photos->GetItems(items);
  ASSERT_EQ(items.size(), 2u);
  ExpectPhoto(*items[0], 51, 0, "A.JPG");
  ExpectPhoto(*items[1], 51, 1, "B.JPG");

  // Albums, linked to the photos by their IDs.
  TAlbum* project = NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\工事A"));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->Location(), QStringLiteral("\\\\srv\\工事A"));
  EXPECT_EQ(project->ReservedByte(), 7);
  EXPECT_EQ(project->FirstReservedText(), QStringLiteral("F"));
  EXPECT_EQ(project->SecondReservedText(), QStringLiteral("S"));
  EXPECT_EQ(project->Flags(), 4);
  EXPECT_EQ(project->MaxCount(), 12);
  ASSERT_EQ(project->ItemCount(), 1);
  const TAlbumItem* member = project->FindMember(items[1]);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->Value, -1);
  EXPECT_EQ(member->TrayOrder, 5);
  TAlbum* base = NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\工事A\\基礎"));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->MaxCount(), 5);
  EXPECT_NE(base->FindMember(items[0]), nullptr);
  EXPECT_EQ(items[0]->RegistrationAlbum(9), base);
  EXPECT_EQ(NorkaAlbums()->GetRootAlbum(6)->Location(), QStringLiteral("トレイを格納します。"));

  // History: the disk folder and the album, the current one last; the kept day.
  ASSERT_EQ(NorkaHistorys()->Count(), 2);
  EXPECT_EQ(NorkaHistorys()->FolderAt(0), photos);
  EXPECT_EQ(NorkaHistorys()->FolderAt(1), project);
  EXPECT_EQ(NorkaHistorys()->CurrentIndex(), 1);
  const double date = EncodeCalendarDate(2009, 5, 12);
  TCalendar* day = NorkaCalendars()->FindNode(false, date);
  ASSERT_TRUE(day->IsLeaf());
  EXPECT_TRUE(day->KeepFlag());

  // Written back with the same save time: the same bytes (the album list's own time aside).
  day->AddItem(items[0], date);  // a kept day is recorded while it holds photos
  SaveFolders(kSaveTime);
  SaveAlbums(kSaveTime);
  SaveHistory(kSaveTime);
  EXPECT_EQ(test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb"))).toHex(),
            FolderFile().toHex());
  QByteArray albums = test::ReadWholeFile(DataPath(QStringLiteral("NorkaGroup.tdb")));
  ASSERT_EQ(albums.size(), AlbumFile().size());
  albums.replace(32, 8, AlbumFile().mid(32, 8));
  EXPECT_EQ(albums.toHex(), AlbumFile().toHex());
  EXPECT_EQ(test::ReadWholeFile(DataPath(QStringLiteral("NorkaHistory.tdb"))).toHex(),
            HistoryFile().toHex());
}

TEST_F(DataFileGoldenTest, OldAlbumListLayout) {
  // List version 49: albums one after another in the member-only record of versions 10 and 11.
  const QByteArray list = Hex("31000000 02000000 0000000000d0e540") + Hex("0a000000 09 01000000") +
                          Str("旧") + Str("loc") +
                          Hex("01000000 00000000") +  // version 10: ID 1, value 0
                          Hex("0b000000 00 01000000") + Str("old") + Str("") +
                          Hex("00000000 ffffffff 0300");  // version 11: ID 0, value -1, tray 3
  ASSERT_TRUE(QDir().mkpath(DataFolder()));
  ASSERT_TRUE(test::WriteWholeFile(DataPath(QStringLiteral("NorkaData.tdb")), FolderFile()));
  ASSERT_TRUE(
      test::WriteWholeFile(DataPath(QStringLiteral("NorkaGroup.tdb")),
                           Hex("4e4f524b41444600 0a000000 00000000") + Hex(kSaveTimeHex) + list));
  StartEngine();
  std::vector<TCatalogItem*> items;
  PhotoAt(QStringLiteral("/vol/photos"), QStringLiteral("A.JPG"))->Owner()->GetItems(items);
  ASSERT_EQ(items.size(), 2u);
  TAlbum* first = NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\旧"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Location(), QStringLiteral("loc"));
  EXPECT_NE(first->FindMember(items[1]), nullptr);
  TAlbum* second = NorkaAlbums()->FindAlbumByPath(QStringLiteral("アルバム\\old"));
  ASSERT_NE(second, nullptr);
  const TAlbumItem* member = second->FindMember(items[0]);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->Value, -1);
  EXPECT_EQ(member->TrayOrder, 3);
}

}  // namespace
}  // namespace marlo::engine

namespace marlo::engine {
namespace {

// Stored strings are the texts' narrow bytes (UTF-8 here, with the escapes that keep names that
// were not valid UTF-8), whichever way the writer takes: every text reads back as it was.
TEST(DataFileStrings, EveryTextKeepsItsBytes) {
  const QString escaped = core::AnsiToString(QByteArray("a\xff\xfe", 3));  // not UTF-8
  const QString lone = QString(QChar(0xD800)) + u'x';                      // lone surrogate
  const QString pair = QString::fromUtf8("\xF0\x9F\x93\xB7 写真");         // outside the BMP
  const QString cases[] = {QString(),
                           QStringLiteral("IMG_0001.JPG"),
                           QStringLiteral("基礎\r\n配筋 é"),
                           escaped,
                           lone,
                           pair,
                           QString(1024, QChar(u'漢')),
                           QString(1025, QChar(u'a')),
                           QString(9000, QChar(u'é'))};
  for (const QString& text : cases) {
    SCOPED_TRACE(text.left(20).toStdString());
    core::TMemoryStream out;
    WriteStreamString(out, text);
    const QByteArray expected = core::StringToAnsi(text);
    EXPECT_EQ(out.Data().mid(4), expected);
    EXPECT_EQ(ReadValue<int32_t>(*std::make_unique<core::TMemoryStream>(out.Data())),
              expected.size());
    core::TMemoryStream in(out.Data());
    EXPECT_EQ(ReadStreamString(in), core::AnsiToString(expected));
    EXPECT_EQ(in.Position(), in.Size());
  }
}

}  // namespace
}  // namespace marlo::engine
