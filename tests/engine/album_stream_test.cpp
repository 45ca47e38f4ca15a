/*
 * Checks the binary album stream by writing records by hand in each layout the reader accepts and
 * reading them back with TAlbum::ReadFrom and TAlbumList::ReadFrom. A read only restores members
 * as item IDs. Those IDs become photos in a later LinkMembers or LinkItems call, which takes an
 * array indexed by item ID, so reading always comes before linking. The tests check which fields
 * each record version carries, how linking drops bad IDs and sets registrations, and that
 * truncated, hostile or random input ends the read while keeping what was read.
 */
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {
namespace {

using core::TMemoryStream;

// One album record of the current layout, as a test writes it by hand.
struct TRecordFields {
  // Defaults to the current stream version, so PutRecord writes every optional field unless a test
  // lowers it.
  int32_t Version = TAlbum::kStreamVersion;
  uint8_t Type = 0;
  QString Name = QStringLiteral("N");
  QString Location = QStringLiteral("L");
  uint8_t ReservedByte = 7;
  QString FirstText = QStringLiteral("F");
  QString SecondText = QStringLiteral("S");
  uint8_t Flags = 0x05;
  int32_t MaxCount = 99;
  // Each member goes out as an int32 ID and an int32 value, with the tray order narrowed to int16.
  std::vector<std::array<int32_t, 3>> Members;  // item ID, value, tray order
  // PutRecord writes only this count and never the child records, so a non-zero value makes the
  // reader expect records that the test must append itself.
  int32_t ChildCount = 0;
};

// Mirrors the current layout and gates fields by version: below 13 there is no max count, from
// 1280 a reserved byte and the first text follow the location, and from 1536 the second text does
// too. For example, version 1279 writes type, name, location, flags, max count, members and child
// count, but no reserved fields.
void PutRecord(TMemoryStream& s, const TRecordFields& r) {
  WriteValue<int32_t>(s, r.Version);
  WriteValue<uint8_t>(s, r.Type);
  WriteStreamString(s, r.Name);
  WriteStreamString(s, r.Location);
  if (r.Version >= 1280) {
    WriteValue<uint8_t>(s, r.ReservedByte);
    WriteStreamString(s, r.FirstText);
  }
  if (r.Version >= 1536) WriteStreamString(s, r.SecondText);
  WriteValue<uint8_t>(s, r.Flags);
  if (r.Version >= 13) WriteValue<int32_t>(s, r.MaxCount);
  WriteValue<int32_t>(s, static_cast<int32_t>(r.Members.size()));
  for (const auto& m : r.Members) {
    WriteValue<int32_t>(s, m[0]);
    WriteValue<int32_t>(s, m[1]);
    WriteValue<int16_t>(s, static_cast<int16_t>(m[2]));
  }
  WriteValue<int32_t>(s, r.ChildCount);
}

// The old member-only record (versions 10..12).
void PutOldRecord(TMemoryStream& s, int32_t version, uint8_t type, const QString& name,
                  const std::vector<std::array<int32_t, 3>>& members) {
  // In the old layout the member count comes before the name and the location, and there are no
  // flags, max count or child count. The tray order is written only above version 10, so a version
  // 10 member takes 8 bytes and a version 11 or 12 member takes 10.
  WriteValue<int32_t>(s, version);
  WriteValue<uint8_t>(s, type);
  WriteValue<int32_t>(s, static_cast<int32_t>(members.size()));
  WriteStreamString(s, name);
  // The fixed location lets a test check that old records keep it.
  WriteStreamString(s, QStringLiteral("old location"));
  for (const auto& m : members) {
    WriteValue<int32_t>(s, m[0]);
    WriteValue<int32_t>(s, m[1]);
    if (version > 10) WriteValue<int16_t>(s, static_cast<int16_t>(m[2]));
  }
}

// The count is what the header claims, and tests may claim more albums than follow. The header is
// two int32 and a double, which makes 16 bytes.
void PutListHeader(TMemoryStream& s, int32_t version, int32_t count) {
  WriteValue<int32_t>(s, version);
  WriteValue<int32_t>(s, count);
  WriteValue<double>(s, 45000.5);
}

// Counts the album itself plus every descendant. The truncation tests use this to show that a
// longer prefix never yields fewer albums.
int CountAlbums(const TAlbum* album) {
  int count = 1;
  for (int i = 0; i < album->ChildCount(); ++i) count += CountAlbums(album->ChildAt(i));
  return count;
}

// Sums ItemCount over the subtree. Before linking, ItemCount counts member records whether or not
// they resolve.
int CountMembers(const TAlbum* album) {
  int count = album->ItemCount();
  for (int i = 0; i < album->ChildCount(); ++i) count += CountMembers(album->ChildAt(i));
  return count;
}

// Photos in a disk folder with item IDs 0..n-1, and the array that resolves those IDs.
class AlbumStreamTest : public ::testing::Test {
 protected:
  // Names are zero-padded to three digits (p000.jpg, p001.jpg, ...), and each photo gets file kind
  // 1.
  void MakePhotos(int n) {
    bool created = false;
    for (int i = 0; i < n; ++i) {
      TCatalogItem* p =
          FFolder.FindOrCreateItem(QStringLiteral("p%1.jpg").arg(i, 3, 10, QChar(u'0')), created);
      p->SetFileKind(1);
      FPhotos.push_back(p);
    }
  }
  // Each ID is the photo's present index in FPhotos, so reversing FPhotos first makes the IDs run
  // opposite to creation order.
  void NumberPhotos() {
    for (size_t i = 0; i < FPhotos.size(); ++i) FPhotos[i]->SetItemID(static_cast<int32_t>(i));
  }
  // Precondition: every photo's ID lies in 0..size-1, as NumberPhotos leaves it. Otherwise the
  // indexing runs out of range.
  std::vector<TCatalogItem*> ItemArray() const {
    std::vector<TCatalogItem*> items(FPhotos.size());
    for (TCatalogItem* p : FPhotos) items[static_cast<size_t>(p->ItemID())] = p;
    return items;
  }

  // The folder owns the photos, and FPhotos only holds pointers into it.
  TFolder FFolder{QStringLiteral("/photos")};
  std::vector<TCatalogItem*> FPhotos;
};

TEST_F(AlbumStreamTest, ListRoundTripLinksMembersAndRegistrationsAgain) {
  MakePhotos(6);
  QByteArray data;
  {
    TAlbumList list;
    TAlbum* d1 = list.FindOrCreateAlbumByPath(9, QStringLiteral("P\\D1"));
    TAlbum* d2 = list.FindOrCreateAlbumByPath(9, QStringLiteral("P\\D2"));
    d1->SetLocation(QStringLiteral("/dest/P/D1"));
    d1->SetMaxCount(12);
    d1->SetFlags(0x03);
    TAlbum* plain =
        list.CreateAlbum(list.GetRootAlbum(0), 0, QStringLiteral("Plain"), QStringLiteral("where"));
    // Each destination gets one photo with value -1 and a type-9 registration whose parent
    // argument is the shared parent P.
    for (const auto& [album, photo] : std::vector<std::pair<TAlbum*, int>>{{d1, 0}, {d2, 1}}) {
      album->AddMember(FPhotos[photo], -1);
      FPhotos[photo]->SetRegistration(9, album, d1->Parent());
    }
    // The photos get values 0, 20, 30 and 40. Photo 4 is then deleted, so plain reads back three
    // members.
    for (int i : {0, 2, 3, 4}) plain->AddMember(FPhotos[i], i * 10);
    FPhotos[4]->MarkDeleted();  // not written again
    // The IDs come after the members were made: the writer must ask the photos again.
    std::reverse(FPhotos.begin(), FPhotos.end());
    NumberPhotos();
    TMemoryStream file;
    list.WriteTo(file);
    data = file.Data();
    // Registrations are cleared before the list goes away, so the checks below pass only if
    // LinkItems restores them from the stream.
    for (TCatalogItem* p : FPhotos) p->SetRegistrationAlbum(9, nullptr);
  }
  // The first 8 bytes of the current list layout hold version 50 and then a count of 0.
  TMemoryStream header(data.left(8));
  EXPECT_EQ(ReadValue<int32_t>(header), 50);
  EXPECT_EQ(ReadValue<int32_t>(header), 0);

  TAlbumList list;
  TMemoryStream in(data);
  ASSERT_TRUE(list.ReadFrom(in));
  EXPECT_EQ(in.Position(), in.Size());
  // The array is built from the renumbered IDs, so members link to the right photos only if the
  // writer took IDs from the photos at write time.
  list.LinkItems(ItemArray());
  // Reversing again makes FPhotos[i] mean the i-th created photo, matching the indices used while
  // building.
  std::reverse(FPhotos.begin(), FPhotos.end());  // creation order again

  // Paths start at the name of the root of the album's type.
  TAlbum* d1 = list.FindAlbumByPath(QStringLiteral("仕分先\\P\\D1"));
  TAlbum* d2 = list.FindAlbumByPath(QStringLiteral("仕分先\\P\\D2"));
  TAlbum* plain = list.FindAlbumByPath(QStringLiteral("アルバム\\Plain"));
  ASSERT_TRUE(d1 && d2 && plain);
  EXPECT_EQ(d1->Location(), QStringLiteral("/dest/P/D1"));
  EXPECT_EQ(d1->MaxCount(), 12);
  EXPECT_EQ(d1->Flags(), 0x03);
  EXPECT_EQ(d1->AlbumType(), 9);
  EXPECT_EQ(plain->Location(), QStringLiteral("where"));
  std::vector<TCatalogItem*> items;
  d1->GetItems(items);
  EXPECT_EQ(items, std::vector<TCatalogItem*>{FPhotos[0]});
  EXPECT_EQ(FPhotos[0]->RegistrationAlbum(9), d1);
  EXPECT_EQ(FPhotos[1]->RegistrationAlbum(9), d2);
  EXPECT_EQ(FPhotos[2]->RegistrationAlbum(9), nullptr);
  EXPECT_EQ(plain->ItemCount(), 3);
  for (int i : {0, 2, 3}) {
    ASSERT_NE(plain->FindMember(FPhotos[i]), nullptr) << i;
    EXPECT_EQ(plain->FindMember(FPhotos[i])->Value, i * 10);
    // No tray order was given when these members were added, and the default -1 survives the round
    // trip.
    EXPECT_EQ(plain->FindMember(FPhotos[i])->TrayOrder, -1);
  }
  // Reading keeps one root per type, each named by AlbumTypeName.
  for (int type = 0; type < kAlbumTypeCount; ++type)
    EXPECT_EQ(list.GetRootAlbum(type)->Name(), AlbumTypeName(type));
}

TEST_F(AlbumStreamTest, LinkingDropsUnknownIdsAndDuplicates) {
  MakePhotos(3);
  NumberPhotos();
  TMemoryStream s;
  TRecordFields r;
  r.Type = 8;
  // Against a 3-photo array whose slot 1 is empty: ID 0 stays, ID 2 stays once, ID 7 is past the
  // end, -1 is negative and ID 1 hits the gap, which leaves 2 members.
  r.Members = {{0, 1, -1}, {2, 2, -1}, {2, 3, -1}, {7, 4, -1}, {-1, 5, -1}, {1, 6, -1}};
  PutRecord(s, r);
  s.SetPosition(0);
  TAlbum album(nullptr, {}, QString(), QString(), 0);
  ASSERT_TRUE(album.ReadFrom(s));
  // Before linking, all six raw records are counted, the bad ones included.
  EXPECT_EQ(album.ItemCount(), 6);
  std::vector<TCatalogItem*> items = ItemArray();
  items[1] = nullptr;  // a gap in the array
  album.LinkMembers(items);
  EXPECT_EQ(album.ItemCount(), 2);
  EXPECT_NE(album.FindMember(FPhotos[0]), nullptr);
  EXPECT_NE(album.FindMember(FPhotos[2]), nullptr);
  // Linking registers a kept photo under the record's type 8, and a dropped photo gets no
  // registration.
  EXPECT_EQ(FPhotos[2]->RegistrationAlbum(8), &album);
  EXPECT_EQ(FPhotos[1]->RegistrationAlbum(8), nullptr);
}

TEST_F(AlbumStreamTest, RecordVersionsDecideWhichFieldsAreRead) {
  MakePhotos(4);
  NumberPhotos();
  // The versions sit on both sides of each threshold: 12/13 for max count, 1279/1280 for the
  // reserved byte and the first text, 1536 for the second text, and 2000 above all of them.
  for (int32_t version : {12, 13, 1279, 1280, 1536, 2000}) {
    SCOPED_TRACE(version);
    TMemoryStream s;
    TRecordFields r;
    r.Version = version;
    r.Members = {{3, -1, 2}};
    PutRecord(s, r);
    s.SetPosition(0);
    TAlbum album(nullptr, {}, QString(), QString(), 0);
    // A preset of 5 shows that a record without the field leaves MaxCount alone, so version 12
    // ends with 5 and later versions with 99.
    album.SetMaxCount(5);
    ASSERT_TRUE(album.ReadFrom(s));
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(album.Name(), QStringLiteral("N"));
    EXPECT_EQ(album.Location(), QStringLiteral("L"));
    EXPECT_EQ(album.Flags(), 0x05);
    EXPECT_EQ(album.MaxCount(), version >= 13 ? 99 : 5);
    EXPECT_EQ(album.ReservedByte(), version >= 1280 ? 7 : 0);
    EXPECT_EQ(album.FirstReservedText(), version >= 1280 ? QStringLiteral("F") : QString());
    EXPECT_EQ(album.SecondReservedText(), version >= 1536 ? QStringLiteral("S") : QString());
    album.LinkMembers(ItemArray());
    const TAlbumItem* member = album.FindMember(FPhotos[3]);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->Value, -1);
    // Tray order 2 survives the write as int16.
    EXPECT_EQ(member->TrayOrder, 2);
  }
}

TEST_F(AlbumStreamTest, OldRecordsAreReadByVersion) {
  MakePhotos(3);
  NumberPhotos();
  const struct {
    int32_t Version;
    bool Ok;
    int16_t Tray;
  } cases[] = {{10, true, -1}, {11, true, 4}, {9, false, 0}, {-1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream s;
    PutOldRecord(s, c.Version, 3, QStringLiteral("Old"), {{1, 8, 4}, {2, 9, 4}});
    s.SetPosition(0);
    TAlbum album(nullptr, {}, QString(), QString(), 0);
    album.SetMaxCount(5);
    ASSERT_EQ(album.ReadFrom(s), c.Ok);
    if (!c.Ok) continue;
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(album.AlbumType(), 3);
    EXPECT_EQ(album.Name(), QStringLiteral("Old"));
    // Old records carry no max count, so the preset stays.
    EXPECT_EQ(album.MaxCount(), 5);
    album.LinkMembers(ItemArray());
    ASSERT_EQ(album.ItemCount(), 2);
    EXPECT_EQ(album.FindMember(FPhotos[1])->Value, 8);
    EXPECT_EQ(album.FindMember(FPhotos[2])->TrayOrder, c.Tray);
  }
}

TEST_F(AlbumStreamTest, OldListLayoutPutsAlbumsUnderTheRootsOfTheirTypes) {
  MakePhotos(2);
  NumberPhotos();
  TMemoryStream s;
  // Version 49 selects the old list layout. Only four records follow the claimed six, and the read
  // still succeeds.
  PutListHeader(s, 49, 6);  // claims more albums than the data holds
  PutOldRecord(s, 10, 9, QStringLiteral("A"), {{0, -1, 0}});
  PutOldRecord(s, 11, 0, QStringLiteral("B"), {{1, 0, 3}});
  // Type 200 has no root, and "a" clashes with "A" under root 9 when case is ignored. Root 9 ends
  // with A and a(1).
  PutOldRecord(s, 12, 200, QStringLiteral("C"), {});
  PutOldRecord(s, 12, 9, QStringLiteral("a"), {});
  s.SetPosition(0);
  TAlbumList list;
  ASSERT_TRUE(list.ReadFrom(s));
  list.LinkItems(ItemArray());
  TAlbum* a = list.FindAlbumByPath(QStringLiteral("仕分先\\A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->AlbumType(), 9);
  EXPECT_EQ(a->Location(), QStringLiteral("old location"));
  EXPECT_NE(a->FindMember(FPhotos[0]), nullptr);
  // Linking after a list read registers the member photo under its album's type 9.
  EXPECT_EQ(FPhotos[0]->RegistrationAlbum(9), a);
  EXPECT_NE(list.FindAlbumByPath(QStringLiteral("アルバム\\B")), nullptr);
  // A type without a root becomes "unknown".
  TAlbum* c = list.FindAlbumByPath(QStringLiteral("不明\\C"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->AlbumType(), atUnknown);
  // Old files may hold equal names; they are made unique on arrival.
  EXPECT_NE(list.FindAlbumByPath(QStringLiteral("仕分先\\a(1)")), nullptr);
  EXPECT_EQ(list.GetRootAlbum(9)->ChildCount(), 2);
  EXPECT_EQ(list.GetRootAlbum(9)->Name(), QStringLiteral("仕分先"));

  // A failing record ends the read; the albums before it stay.
  TMemoryStream bad;
  // Record 2 has version 7, which is refused. The read returns false, keeps "First" and never
  // reaches "Third".
  PutListHeader(bad, 12, 3);
  PutOldRecord(bad, 11, 4, QStringLiteral("First"), {});
  PutOldRecord(bad, 7, 4, QStringLiteral("Second"), {});
  PutOldRecord(bad, 11, 4, QStringLiteral("Third"), {});
  bad.SetPosition(0);
  TAlbumList other;
  EXPECT_FALSE(other.ReadFrom(bad));
  EXPECT_EQ(other.GetRootAlbum(4)->ChildCount(), 1);
  EXPECT_EQ(other.GetRootAlbum(4)->FirstChild()->Name(), QStringLiteral("First"));
}

TEST_F(AlbumStreamTest, EveryTruncationKeepsWhatWasRead) {
  // A three-level tree with members on every level.
  MakePhotos(4);
  NumberPhotos();
  // R holds photo 0, each Ci holds photo 1+i, and the G under Ci holds photo 3-i, so the tree has
  // 7 albums and 7 members.
  TAlbum source(nullptr, {}, QStringLiteral("R"), QStringLiteral("loc"), 9);
  source.AddMember(FPhotos[0], 1);
  for (int i = 0; i < 3; ++i) {
    auto* child = new TAlbum(&source, {}, QStringLiteral("C%1").arg(i), QString(), 9);
    child->AddMember(FPhotos[1 + i], i);
    auto* grandchild = new TAlbum(child, {}, QStringLiteral("G"), QString(), 9);
    grandchild->AddMember(FPhotos[3 - i], -1);
  }
  TMemoryStream file, buffer;
  source.WriteTo(file, buffer);
  // Flushes what WriteTo left in the buffer into file before its bytes are taken.
  TFolder::FlushWriteBuffer(file, buffer);
  const QByteArray data = file.Data();

  int lastAlbums = 0, lastMembers = 0;
  // Every prefix length from empty to full is read. Only the full length succeeds, and the album
  // and member counts never drop as the cut grows.
  for (qsizetype cut = 0; cut <= data.size(); ++cut) {
    TMemoryStream in(data.left(cut));
    TAlbum album(nullptr, {}, QString(), QString(), 0);
    const bool ok = album.ReadFrom(in);
    ASSERT_EQ(ok, cut == data.size()) << cut;
    const int albums = CountAlbums(&album), members = CountMembers(&album);
    ASSERT_GE(albums, lastAlbums) << cut;
    ASSERT_GE(members, lastMembers) << cut;
    lastAlbums = albums;
    lastMembers = members;
  }
  EXPECT_EQ(lastAlbums, CountAlbums(&source));
  EXPECT_EQ(lastMembers, CountMembers(&source));

  // The whole list stream cut at a few places: the roots read so far keep their sub-trees.
  TAlbumList list;
  // true copies the whole subtree under the type-9 root, giving the list something below a root to
  // write.
  TAlbum* copied = list.CopyAlbum(list.GetRootAlbum(9), &source, true);
  ASSERT_NE(copied, nullptr);
  TMemoryStream listFile;
  list.WriteTo(listFile);
  const QByteArray listData = listFile.Data();
  const auto total = [](const TAlbumList& l) {
    int count = 0;
    for (int type = 0; type < kAlbumTypeCount; ++type) count += CountAlbums(l.GetRootAlbum(type));
    return count;
  };
  int lastTotal = 0;
  // The cuts fall at the start, inside and just past the 16-byte header, at the middle, one byte
  // short, and at the full length.
  for (qsizetype cut : {qsizetype(0), qsizetype(10), qsizetype(16), qsizetype(17),
                        listData.size() / 2, listData.size() - 1, listData.size()}) {
    SCOPED_TRACE(cut);
    TMemoryStream in(listData.left(cut));
    TAlbumList read;
    EXPECT_EQ(read.ReadFrom(in), cut == listData.size());
    EXPECT_GE(total(read), lastTotal);
    lastTotal = total(read);
  }
  EXPECT_EQ(lastTotal, total(list));
}

TEST(AlbumStream, HostileRecordsEndTheReadQuietly) {
  const auto withMembers = [](int32_t count) {
    TMemoryStream s;
    TRecordFields r;
    PutRecord(s, r);
    // The default record has no members, so its last 8 bytes are the member count and the child
    // count. Both are overwritten here, the member count with the hostile value.
    s.SetPosition(s.Size() - 8);  // over the member and child counts
    WriteValue<int32_t>(s, count);
    WriteValue<int32_t>(s, 0);
    return s.Data();
  };
  const auto withChildren = [](int32_t count) {
    TMemoryStream s;
    TRecordFields r;
    // The count promises children that never follow, so even a modest 2 must fail.
    r.ChildCount = count;
    PutRecord(s, r);
    return s.Data();
  };
  const auto withNameLength = [](int32_t length) {
    TMemoryStream s;
    WriteValue<int32_t>(s, 1536);
    WriteValue<uint8_t>(s, 0);
    // A name length field far above or below the 8 bytes that follow it.
    WriteValue<int32_t>(s, length);
    s.WriteBuffer("abcdefgh", 8);
    return s.Data();
  };
  const QByteArray cases[] = {withMembers(0x7FFFFFFF),    withMembers(-1),
                              withMembers(1000),          withChildren(0x7FFFFFFF),
                              withChildren(-5),           withChildren(2),
                              withNameLength(0x7FFFFFFF), withNameLength(-1),
                              withNameLength(1 << 20),    QByteArray("\x0c", 1)};
  for (const QByteArray& data : cases) {
    TMemoryStream in(data);
    TAlbum album(nullptr, {}, QString(), QString(), 0);
    EXPECT_FALSE(album.ReadFrom(in));
    // A failed read leaves no members and at most the album plus one refused child.
    EXPECT_LE(album.ItemCount(), 0);
    EXPECT_LE(CountAlbums(&album), 2);
  }
}

TEST(AlbumStream, NestingIsCappedAndRandomJunkIsSurvived) {
  TMemoryStream deep;
  // Each of the 100 records claims one child and the next record supplies it, so the nesting goes
  // deeper than the reader allows.
  for (int level = 0; level < 100; ++level) {
    TRecordFields r;
    r.ChildCount = 1;
    PutRecord(deep, r);
  }
  deep.SetPosition(0);
  TAlbum album(nullptr, {}, QString(), QString(), 0);
  EXPECT_FALSE(album.ReadFrom(deep));
  int depth = 0;
  // Follows FirstChild down to count the levels that were kept.
  for (const TAlbum* a = &album; a != nullptr; a = a->FirstChild()) ++depth;
  // The deepest level read, plus the child that was refused before it read anything.
  EXPECT_EQ(depth, TAlbum::kMaxReadDepth + 1);

  // The fixed seed keeps all 200 rounds reproducible.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    TMemoryStream in;
    // Rounds alternate list versions 50 and 49. Every fourth round pair begins with a plausible
    // record version, 11 or 1536.
    PutListHeader(in, round % 2 ? 50 : 49, 3);
    if (round % 4 < 2) WriteValue<int32_t>(in, round % 4 ? 1536 : 11);
    for (int i = 0; i < 64; ++i)
      WriteValue<uint8_t>(in, static_cast<uint8_t>(random() % 4 ? random() & 0x0F : random()));
    in.SetPosition(0);
    TAlbumList list;
    // The result is ignored. The test asks only that the reader survives and that linking to an
    // empty array leaves every root with its own type.
    list.ReadFrom(in);
    list.LinkItems({});
    for (int type = 0; type < kAlbumTypeCount; ++type)
      ASSERT_EQ(list.GetRootAlbum(type)->AlbumType(), type);
  }
}

TEST(AlbumStream, LargeListsAreFlushedInPieces) {
  TAlbumList list;
  const QString longText(2000, u'x');
  TAlbum* root = list.GetRootAlbum(0);
  for (int i = 0; i < 150; ++i) {
    // 150 albums with a 2000-character location each push the stream past kFlushThreshold, so the
    // read-back checks that nothing is lost where the writer flushed.
    TAlbum* a = list.CreateAlbum(root, 0, QStringLiteral("A%1").arg(i), longText);
    a->SetMaxCount(i);
  }
  TMemoryStream file;
  list.WriteTo(file);
  EXPECT_GT(file.Size(), TFolder::kFlushThreshold);
  file.SetPosition(0);
  TAlbumList again;
  ASSERT_TRUE(again.ReadFrom(file));
  TAlbum* copy = again.GetRootAlbum(0);
  ASSERT_EQ(copy->ChildCount(), 150);
  EXPECT_EQ(copy->ChildAt(149)->Name(), QStringLiteral("A149"));
  EXPECT_EQ(copy->ChildAt(149)->MaxCount(), 149);
  EXPECT_EQ(copy->ChildAt(149)->Location(), longText);
}

}  // namespace
}  // namespace marlo::engine
