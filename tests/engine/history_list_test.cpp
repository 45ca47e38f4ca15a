/*
 * Tests a history list of folders: the order and current index each edit leaves, the facts an item
 * takes from its folder, the byte layout the list writes, and how a load maps stored entries back
 * to folders. HistoryOperations owns fake folders A to E and a small step language that Run
 * replays, and Letters prints the resulting list as text. HistoryLoading writes a sample history
 * through the engine, then reloads it through a THistoryResolver whose look-ups return the
 * fixture's own folders, so reloaded entries are compared by pointer. The damaged-stream test cuts
 * and forges that same sample and expects an empty list each time.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>
#include <QUuid>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/errors.h"
#include "core/stream.h"
#include "engine/fake_folders.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {
namespace {

using test::TFakeFolder;

// Folders A..E for the operation table; "_" stands for none.
class HistoryOperations : public ::testing::Test {
 protected:
  // Each fake folder has its letter as its path, which is what Letters prints back.
  HistoryOperations() {
    for (char c = 'A'; c <= 'E'; ++c)
      FFolders[c] = std::make_unique<TFakeFolder>(fkAlbum, QString(QLatin1Char(c)));
  }

  // A letter outside A to E makes at() throw std::out_of_range, so a mistyped step fails loudly
  // instead of being skipped.
  TCustomFolder* Folder(QChar c) const {
    if (c == QLatin1Char('_')) return nullptr;
    return FFolders.at(char(c.unicode())).get();
  }

  // Steps separated by blanks: vX Visit, aX Add, rX RemoveFolder, pXY ReplaceFolder(X, Y),
  // dN DeleteAt(N), u RemoveUnresolved, c RemoveConsecutiveDuplicates, mN SetMaxLength(N),
  // x Clear.
  void Run(THistoryList& list, const QString& steps) const {
    // The first character picks the operation and the rest is its argument. The checks are
    // independent, so an unknown letter does nothing. toInt() turns "d-1" into -1 and an
    // unparsable number into 0.
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QChar op = step[0];
      if (op == QLatin1Char('v')) list.Visit(Folder(step[1]));
      if (op == QLatin1Char('a')) list.Add(Folder(step[1]));
      if (op == QLatin1Char('r')) list.RemoveFolder(Folder(step[1]));
      if (op == QLatin1Char('p')) list.ReplaceFolder(Folder(step[1]), Folder(step[2]));
      if (op == QLatin1Char('d')) list.DeleteAt(step.mid(1).toInt());
      if (op == QLatin1Char('u')) list.RemoveUnresolved();
      if (op == QLatin1Char('c')) list.RemoveConsecutiveDuplicates();
      if (op == QLatin1Char('m')) list.SetMaxLength(step.mid(1).toInt());
      if (op == QLatin1Char('x')) list.Clear();
    }
  }

  // An entry without a folder prints as "_", so "aA aB aA aC pB_" reads "A_AC".
  static QString Letters(const THistoryList& list) {
    QString text;
    for (TCustomFolder* folder : list.Folders())
      text += folder == nullptr ? QStringLiteral("_") : folder->GetPath();
    return text;
  }

 private:
  // Owning the folders here keeps the raw pointers held by each list valid for the whole test.
  std::map<char, std::unique_ptr<TFakeFolder>> FFolders;
};

TEST_F(HistoryOperations, Table) {
  struct TCase {
    const char* Steps;
    const char* Expected;
    int Current;
  };
  // Each case replays its steps on a fresh list. For "vA vB vC vB", visiting B again moves it to
  // the end, giving "ACB" with current index 2. For "m2 aA aB aC", the oldest entry is dropped
  // once the length passes 2, leaving "BC".
  const TCase cases[] = {
      {"vA vB vA", "BA", 1},
      {"vA vA", "A", 0},
      {"aA aA", "A", 0},  // adding the current folder changes nothing
      {"aA aB aA", "ABA", 2},
      {"vA vB vC vB", "ACB", 2},
      {"v_ a_", "", -1},
      {"aA aB aA rB", "A", 0},  // the two A come together and merge
      {"aA aB aC rA", "BC", 1},
      {"aA aB pAB", "B", 0},
      {"aA aB aC pBA", "AC", 1},
      {"aA aB aA aC pB_", "A_AC", 3},  // an entry without folder inside stays
      {"aA aB aA aC pB_ u", "AC", 1},
      {"aA aB pB_", "A", 0},  // a trailing one goes
      {"aA aB aC d1", "AC", 1},
      {"aA aB aC d0 d0 d0", "", -1},
      {"aA aB d5 d-1", "AB", 1},
      {"aA aB aC d2 aD", "ABD", 2},
      {"m2 aA aB aC", "BC", 1},
      {"m2 vA vB vA vC", "AC", 1},
      {"aA aB x aC", "C", 0},
  };
  for (const TCase& c : cases) {
    THistoryList list;
    Run(list, QString::fromLatin1(c.Steps));
    EXPECT_EQ(Letters(list), QString::fromLatin1(c.Expected)) << c.Steps;
    EXPECT_EQ(list.CurrentIndex(), c.Current) << c.Steps;
    // For an empty list the current index is -1, so FolderAt(-1) must agree with CurrentFolder().
    EXPECT_EQ(list.CurrentFolder(), list.FolderAt(c.Current)) << c.Steps;
  }
}

TEST(HistoryItem, FactsComeFromTheFolderAndResetWithoutOne) {
  TFolderRoot root(core::TDriveInfoRec{2, 77, QStringLiteral("CARD"), QStringLiteral("/card")});
  TFolder* dcim = root.FindOrCreateChild(QStringLiteral("DCIM"));
  THistoryItem item;
  // Stale stored facts are set first, so the checks below show that SetFolder replaces every one
  // of them.
  item.SetStoredFacts(hkAlbum, QStringLiteral("/stale"), 9, 9, QStringLiteral("old"));
  item.SetFolder(dcim);
  EXPECT_EQ(item.Kind(), hkDiskFolder);
  EXPECT_EQ(item.DriveType(), 2);
  EXPECT_EQ(item.VolumeSerial(), 77);
  EXPECT_EQ(item.VolumeName(), QStringLiteral("CARD"));
  EXPECT_EQ(item.RootPath(), QStringLiteral("/card"));
  EXPECT_EQ(item.Path(), QStringLiteral("/card/DCIM"));

  // Clearing the folder resets the kind, sets both numbers to -1 and sets both texts to "Unknown".
  item.SetFolder(nullptr);
  EXPECT_EQ(item.Kind(), hkNone);
  EXPECT_EQ(item.DriveType(), -1);
  EXPECT_EQ(item.VolumeSerial(), -1);
  EXPECT_EQ(item.VolumeName(), QStringLiteral("Unknown"));
  EXPECT_EQ(item.Path(), QStringLiteral("Unknown"));

  struct TCase {
    int FolderKind;
    uint8_t Expected;
  };
  // Folder kinds 3 and 4 map to album, 6 and 9 map to 3, and 5 and 10 map to none.
  for (const TCase& c : {TCase{3, hkAlbum}, TCase{4, hkAlbum}, TCase{5, hkNone}, TCase{6, 3},
                         TCase{9, 3}, TCase{10, hkNone}}) {
    TFakeFolder folder(c.FolderKind, QStringLiteral("x"));
    EXPECT_EQ(THistoryItem::KindOfFolder(&folder), c.Expected) << c.FolderKind;
  }
  EXPECT_EQ(THistoryItem::KindOfFolder(&root), hkDiskFolder);
}

// Copies the value's bytes in host order, so the expected layouts assume the host order the stream
// writes.
QByteArray Int32(int32_t value) {
  return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

// A stream string is a 4-byte byte count followed by the UTF-8 bytes, so "CARD" takes 8 bytes.
QByteArray StreamString(const QByteArray& utf8) {
  return Int32(int32_t(utf8.size())) + utf8;
}

QByteArray Written(const THistoryList& list) {
  core::TMemoryStream stream;
  list.WriteTo(stream);
  return stream.Data();
}

TEST(HistoryStream, LayoutOfAnEntryOfEachKind) {
  TFolderRoot root(core::TDriveInfoRec{2, 77, QStringLiteral("CARD"), QStringLiteral("/card")});
  TFakeFolder album(fkAlbum, QStringLiteral("\\工事\\写真"));
  TFakeFolder month(fkCalendarMonth, QStringLiteral("2024\\05"));
  THistoryList list;
  list.Add(root.FindOrCreateChild(QStringLiteral("DCIM")));
  list.Add(&album);
  list.Add(&month);
  // The layout is a 4-byte marker, the entry count, then a kind byte and a path per entry. Only
  // the disk entry (kind 1) adds drive type, serial and volume name. The current index is not
  // written.
  const QByteArray expected = QByteArray("\x01\x10\x00\x00", 4) + Int32(3) +  //
                              '\x01' + StreamString("/card/DCIM") + Int32(2) + Int32(77) +
                              StreamString("CARD") +  //
                              '\x02' + StreamString(QStringLiteral("\\工事\\写真").toUtf8()) +
                              '\x03' + StreamString("2024\\05");
  EXPECT_EQ(Written(list), expected);

  // A kind the program does not know stays as read and is written back unchanged.
  const QByteArray odd =
      QByteArray("\x01\x10\x00\x00", 4) + Int32(1) + '\x09' + StreamString("somewhere");
  // Kind 9 has no look-up. It is kept with a null folder, and its bytes come back unchanged when
  // written again.
  core::TMemoryStream stream(odd);
  THistoryList read;
  EXPECT_TRUE(read.ReadFrom(stream));
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.ItemAt(0)->Kind(), 9);
  EXPECT_EQ(read.ItemAt(0)->Path(), QStringLiteral("somewhere"));
  EXPECT_EQ(read.FolderAt(0), nullptr);
  EXPECT_EQ(Written(read), odd);
}

// A history as the engine writes it, and the look-ups that find its folders again.
class HistoryLoading : public ::testing::Test {
 protected:
  // The random suffix keeps the volume path absent from disk (checked later), so the disk folder
  // has to be created rather than found.
  HistoryLoading()
      : FVolume(QStringLiteral("/marlo-absent-") +
                QUuid::createUuid().toString(QUuid::Id128).left(12)),
        FCard{2, 77, QStringLiteral("CARD"), FVolume} {}

  // disk, album, album that will not be found, album, calendar day, something unknown.
  QByteArray SampleHistory() {
    // The written order is disk, album, lost album, album, day, unknown.
    TFolderTreeListEx tree;
    THistoryList list;
    list.Add(tree.FindFolder(FCard, FVolume + QStringLiteral("/DCIM/100")));
    list.Add(&FAlbum);
    list.Add(&FLostAlbum);
    list.Add(&FAlbum);
    list.Add(&FDay);
    list.Add(&FOdd);
    return Written(list);
  }

  // The lambdas capture the tree and the fixture by reference, so the resolver must not outlive
  // either. Only paths equal to FAlbum's or FDay's resolve; any other album or calendar path gives
  // null.
  THistoryResolver Resolver(TFolderTreeList& tree) {
    THistoryResolver resolver;
    resolver.DiskFolder = [&tree](const core::TDriveInfoRec& volume, const QString& path) {
      return tree.FindFolder(volume, path);
    };
    resolver.Album = [this](const QString& path) -> TCustomFolder* {
      return path == FAlbum.GetPath() ? &FAlbum : nullptr;
    };
    resolver.Calendar = [this](const QString& path) -> TCustomFolder* {
      return path == FDay.GetPath() ? &FDay : nullptr;
    };
    return resolver;
  }

  QString FVolume;
  core::TDriveInfoRec FCard;
  TFakeFolder FAlbum{fkAlbum, QStringLiteral("\\Site\\A")};
  TFakeFolder FLostAlbum{fkAlbumType1or3, QStringLiteral("\\Site\\gone")};
  TFakeFolder FDay{fkCalendarDay, QStringLiteral("2024\\05\\17")};
  TFakeFolder FOdd{12, QStringLiteral("odd")};
};

TEST_F(HistoryLoading, EntriesFindTheirFoldersAndTheUnresolvedGo) {
  const QByteArray bytes = SampleHistory();
  ASSERT_FALSE(QFileInfo::exists(FVolume));
  TFolderTreeListEx tree;
  THistoryList list;
  // This entry must disappear, because a load replaces the list.
  list.Add(&FOdd);  // loading replaces what was there
  core::TMemoryStream stream(bytes);
  list.LoadAndResolve(stream, Resolver(tree));
  // Every stored entry is read, including the dropped ones, so the stream ends exactly at its
  // size.
  EXPECT_EQ(stream.Position(), stream.Size());

  // The lost album and the unknown entry are gone; the two albums that met became one.
  ASSERT_EQ(list.Count(), 3);
  // With the lost album and the unknown entry gone, the two FAlbum entries become neighbours and
  // merge. That leaves disk, album and day, with the current entry on the last one.
  EXPECT_EQ(list.CurrentIndex(), 2);
  EXPECT_EQ(list.FolderAt(1), &FAlbum);
  EXPECT_EQ(list.FolderAt(2), &FDay);
  // The disk folder of a volume that is not mounted was made for it, with the volume's facts.
  auto* disk = dynamic_cast<TFolder*>(list.FolderAt(0));
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->Path(), FVolume + QStringLiteral("/DCIM/100"));
  EXPECT_EQ(disk->DriveType(), 2);
  EXPECT_EQ(disk->VolumeSerial(), 77);
  EXPECT_EQ(disk->VolumeName(), QStringLiteral("CARD"));
  // The tree now returns the same pointer, so the folder made during resolution was registered in
  // it.
  EXPECT_EQ(tree.FindFolder(FCard, disk->Path()), disk);

  // Without look-ups nothing resolves.
  core::TMemoryStream again(bytes);
  // A default resolver has no look-ups, so every entry is unresolved and the list ends empty at
  // index -1.
  list.LoadAndResolve(again, THistoryResolver());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CurrentIndex(), -1);
}

// Each load must consume exactly one list, so the next load starts at the following list's marker.
TEST_F(HistoryLoading, TwoListsFollowEachOtherInOneStream) {
  THistoryList first, second;
  first.Add(&FAlbum);
  second.Add(&FDay);
  second.Add(&FAlbum);
  core::TMemoryStream stream;
  first.WriteTo(stream);
  second.WriteTo(stream);
  stream.SetPosition(0);
  TFolderTreeListEx tree;
  THistoryList a, b, c;
  a.LoadAndResolve(stream, Resolver(tree));
  b.LoadAndResolve(stream, Resolver(tree));
  c.LoadAndResolve(stream, Resolver(tree));  // nothing left: stays empty
  EXPECT_EQ(a.Folders(), first.Folders());
  EXPECT_EQ(b.Folders(), second.Folders());
  EXPECT_EQ(c.Count(), 0);
}

TEST_F(HistoryLoading, DamagedStreamsLeaveTheListEmpty) {
  const QByteArray bytes = SampleHistory();
  TFolderTreeListEx tree;
  THistoryList list;
  // Seeding FOdd before each load means a count of 0 proves the failed load cleared the list.
  auto load = [&](const QByteArray& data) {
    list.Clear();
    list.Add(&FOdd);
    core::TMemoryStream stream(data);
    list.LoadAndResolve(stream, Resolver(tree));
    return list.Count();
  };
  ASSERT_EQ(load(bytes), 3);
  // Every proper prefix, including zero bytes, must give an empty list.
  for (qsizetype length = 0; length < bytes.size(); ++length) {
    EXPECT_EQ(load(bytes.left(length)), 0) << length;
    EXPECT_EQ(list.CurrentIndex(), -1);
  }
  QByteArray wrongMarker = bytes;
  // Byte 1 of the marker normally holds 0x10.
  wrongMarker[1] = '\x11';
  EXPECT_EQ(load(wrongMarker), 0);
  // Bytes 4 to 7 hold the entry count; a huge or a negative count must both be rejected.
  for (int32_t count : {0x7FFFFFFF, -1}) {
    QByteArray forged = bytes;
    forged.replace(4, 4, Int32(count));
    EXPECT_EQ(load(forged), 0) << count;
  }
  QByteArray hugeString = bytes;
  // The first path's length sits at offset 9: the 4-byte marker, the 4-byte count and the kind
  // byte at offset 8 come before it.
  hugeString.replace(9, 4, Int32(0x7FFFFFF0));
  EXPECT_EQ(load(hugeString), 0);

  // A look-up that fails empties the list too.
  THistoryResolver failing = Resolver(tree);
  // The exception must not escape LoadAndResolve, and the list must still end empty.
  failing.Calendar = [](const QString&) -> TCustomFolder* {
    throw ENorkaEngineError(QStringLiteral("calendar gone"));
  };
  core::TMemoryStream stream(bytes);
  list.LoadAndResolve(stream, failing);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace marlo::engine
