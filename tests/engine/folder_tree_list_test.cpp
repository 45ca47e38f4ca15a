/*
 * Tests TFolderTreeListEx, the structure that keeps folder trees, one per volume, with each root
 * tied to a drive record. The tests cover finding or creating folders by path and record, the
 * order of roots, and pre-order tree numbers that must stay right after creation, moves, renames
 * and root events. They also check that events reach an installed handler on the UI thread, that
 * the tree survives a write and read (including damaged input), and cover item-ID arrays,
 * shown-folder and JPEG collection, purging and concurrent lookups. Small helpers build drive
 * records, compare them field by field, and walk every folder in pre-order.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUuid>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "common/test_support.h"
#include "core/file_functions.h"
#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/folder_master.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "platform/thread.h"

namespace marlo::engine {
namespace {

using test::PumpFor;
using test::PumpUntil;

// Builds a drive record in field order type, serial, name, root path, so tests can name a volume
// by its root path alone and vary the other fields only when ordering or matching depends on them.
core::TDriveInfoRec Volume(const char* root, int32_t serial = 1, int32_t type = 3,
                           const char* name = "Data") {
  return {type, serial, QString::fromUtf8(name), QString::fromUtf8(root)};
}

// Copies a folder's volume record out through its output-parameter getter so it can be compared by
// value.
core::TDriveInfoRec RecordOf(const TFolder* folder) {
  core::TDriveInfoRec record;
  folder->GetVolumeRecord(record);
  return record;
}

// Matches all four fields, which is the identity FindRoot is expected to use; the root-order test
// relies on a change to any one field making a different volume.
bool SameRecord(const core::TDriveInfoRec& a, const core::TDriveInfoRec& b) {
  return a.DriveType == b.DriveType && a.VolumeSerial == b.VolumeSerial &&
         a.VolumeName == b.VolumeName && a.RootPath == b.RootPath;
}

// Every folder of every root, in pre-order.
std::vector<TFolder*> AllFolders(const TFolderTreeList& list) {
  // The walk follows GetChildren order below each root and the list's root order at the top, which
  // is the order tree numbers are expected to follow.
  std::vector<TFolder*> result;
  // A std::function is used because the lambda has to call itself; the cast assumes every child in
  // these trees is a TFolder.
  std::function<void(TFolder*)> walk = [&](TFolder* folder) {
    result.push_back(folder);
    std::vector<TCustomFolder*> children;
    folder->GetChildren(children);
    for (TCustomFolder* child : children) walk(static_cast<TFolder*>(child));
  };
  std::vector<TFolderRoot*> roots;
  list.GetRoots(roots);
  for (TFolderRoot* root : roots) walk(root);
  return result;
}

// Numbering starts at 0 on the first root and must rise by one per folder across all roots, with
// no gaps where one root ends and the next begins.
void ExpectPreOrderNumbers(const TFolderTreeList& list) {
  int32_t expected = 0;
  for (TFolder* folder : AllFolders(list))
    EXPECT_EQ(folder->TreeNumber(), expected++) << folder->Path().toStdString();
}

// The created flag is ignored, so calling this twice with one name keeps one item; the JPEG test
// relies on kind 1 items being collected and kinds 0 and 4 being skipped.
TCatalogItem* AddItem(TFolder* folder, const char* name, uint8_t kind = 1) {
  bool created = false;
  TCatalogItem* item = folder->FindOrCreateItem(QString::fromUtf8(name), created);
  item->SetFileKind(kind);
  return item;
}

TEST(FolderTreeList, FindFolderByPathCreatesTheRootAndFoldersOnce) {
  TFolderTreeListEx list;
  const QString base = test::MakeTempFolder();
  const QString deep = base + QStringLiteral("/A/B");  // exists only in the tree
  core::TDriveInfoRec volume;
  // The real volume record of the temp folder is needed so the root made by the path-only lookup
  // can be compared against it.
  ASSERT_TRUE(core::GetVolumeRecord(deep, volume));

  TFolder* b = list.FindFolderByPath(deep);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Path(), deep);
  EXPECT_EQ(b->Parent()->Name(), QStringLiteral("A"));
  ASSERT_EQ(list.RootCount(), 1);
  EXPECT_TRUE(SameRecord(RecordOf(list.RootAt(0)), volume));
  EXPECT_TRUE(b->IsDescendantOf(list.RootAt(0)));
  // Lookup only builds tree nodes; it must not create directories on disk.
  EXPECT_FALSE(QFileInfo::exists(deep));

  // The same folder for every spelling of the path.
  EXPECT_EQ(list.FindFolderByPath(deep), b);
  EXPECT_EQ(list.FindFolderByPath(deep + QStringLiteral("/")), b);
  EXPECT_EQ(list.FindFolderByPath(base + QStringLiteral("//A/./B")), b);
  EXPECT_EQ(list.RootCount(), 1);
  // Names differing in case are other folders here.
  EXPECT_NE(list.FindFolderByPath(base + QStringLiteral("/a/B")), b);

  // Paths with no place in the tree.
  EXPECT_EQ(list.FindFolderByPath(QStringLiteral("relative/A")), nullptr);
  EXPECT_EQ(list.FindFolderByPath(QString()), nullptr);
  // The record's root path is not a prefix of the path, so the folder has no place under that
  // volume.
  EXPECT_EQ(list.FindFolder(Volume("/media/u/CARD"), QStringLiteral("/home/u/A")), nullptr);
  // A ".." component is rejected rather than resolved.
  EXPECT_EQ(list.FindFolder(Volume("/v"), QStringLiteral("/v/x/../y")), nullptr);
}

TEST(FolderTreeList, DeepPathOnAnUnmountedVolumeGetsItsRootAndFolders) {
  // A random top-level name keeps the path from existing on the test machine.
  const QString volume =
      QStringLiteral("/marlo-absent-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  ASSERT_FALSE(QFileInfo::exists(volume));
  const QString path = volume + QStringLiteral("/DCIM/100ABCDE");
  core::TDriveInfoRec record;
  // Record lookup fails but still fills a fallback record: the top-level component as root path,
  // serial -1 and name "Unknown".
  EXPECT_FALSE(core::GetVolumeRecord(path, record));
  EXPECT_EQ(record.RootPath, volume);
  EXPECT_EQ(record.VolumeSerial, -1);
  EXPECT_EQ(record.VolumeName, QStringLiteral("Unknown"));

  TFolderTreeListEx list;
  // Without a volume record the path alone finds nothing.
  EXPECT_EQ(list.FindFolderByPath(path), nullptr);
  EXPECT_EQ(list.RootCount(), 0);

  TFolder* folder = list.FindFolder(record, path);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Path(), path);
  ASSERT_EQ(list.RootCount(), 1);
  EXPECT_TRUE(SameRecord(RecordOf(list.RootAt(0)), record));
  EXPECT_EQ(list.FindFolder(record, path), folder);
  // Verifying a folder whose path is not on disk marks it missing instead of removing it.
  folder->Verify(false, false);
  EXPECT_TRUE(folder->Missing());
}

TEST(FolderTreeList, RootsKeepVolumeOrderAndAreFoundByTheWholeRecord) {
  // Root path first, then drive type, serial (signed) and volume name.
  const std::vector<core::TDriveInfoRec> sorted = {
      Volume("/", 9, 3, "root"),
      Volume("/media/u/CARD", -1, 2, "Unknown"),
      Volume("/media/u/CARD", 3, 2, "CARD"),
      Volume("/media/u/CARD", 7, 2, "CARD"),
      Volume("/media/u/CARD", -5, 3, "CARD"),
      Volume("/media/u/CARD", -5, 3, "disk"),
      Volume("/media/u/disk", 1, 2, "X"),
  };
  TFolderTreeListEx list;
  // Roots are inserted in scrambled order, so sorted positions must come from CreateRoot itself.
  // The order puts type 2 before type 3 before serial is looked at, so serial -5 with type 3
  // follows serial 7 with type 2; among equal types -1 precedes 3, and equal serials fall back to
  // name, so "CARD" comes before "disk".
  for (size_t i : {3, 6, 0, 5, 1, 4, 2}) list.CreateRoot(sorted[i]);
  ASSERT_EQ(list.RootCount(), int(sorted.size()));
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_TRUE(SameRecord(RecordOf(list.RootAt(int(i))), sorted[i])) << i;
    EXPECT_EQ(list.FindRoot(sorted[i]), list.RootAt(int(i)));
    // A second request for an existing volume returns the same root, so the count checked below
    // does not grow.
    EXPECT_EQ(list.FindOrCreateRoot(sorted[i]), list.RootAt(int(i)));
  }
  EXPECT_EQ(list.RootCount(), int(sorted.size()));
  EXPECT_EQ(list.RootAt(-1), nullptr);
  EXPECT_EQ(list.RootAt(int(sorted.size())), nullptr);
  // A record that differs from a stored one only in name or only in serial finds nothing.
  EXPECT_EQ(list.FindRoot(Volume("/media/u/CARD", 3, 2, "OTHER")), nullptr);
  EXPECT_EQ(list.FindRoot(Volume("/media/u/CARD", 4, 2, "CARD")), nullptr);

  // The same place with another card is another root; folders stay apart.
  TFolder* first = list.FindFolder(sorted[2], QStringLiteral("/media/u/CARD/DCIM"));
  TFolder* second = list.FindFolder(sorted[3], QStringLiteral("/media/u/CARD/DCIM"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->VolumeSerial(), 3);
  EXPECT_EQ(second->VolumeSerial(), 7);
}

TEST(FolderTreeList, TreeNumbersFollowPreOrderAfterCreationMovesAndRenames) {
  TFolderTreeListEx list;
  const core::TDriveInfoRec v1 = Volume("/v1"), v0 = Volume("/v0", 2);
  // Four lookups give ten folders: /v1, b, x, a, y, z, /v0, m, c and d. Since /v0 sorts before
  // /v1, /v0 is numbered 0 and m 1.
  list.FindFolder(v1, QStringLiteral("/v1/b/x"));
  TFolder* y = list.FindFolder(v1, QStringLiteral("/v1/a/y/z"))->Parent();
  list.FindFolder(v0, QStringLiteral("/v0/m"));
  TFolder* c = list.FindFolder(v1, QStringLiteral("/v1/c/d"))->Parent();
  ASSERT_EQ(AllFolders(list).size(), 10u);
  ExpectPreOrderNumbers(list);

  // Moving c with its child d under y must renumber every folder in between.
  c->SetParent(y);
  EXPECT_EQ(c->Path(), QStringLiteral("/v1/a/y/c"));
  ExpectPreOrderNumbers(list);

  // Renaming a changes the paths of everything below it and may change its place among siblings.
  y->Parent()->SetName(QStringLiteral("zz"));
  EXPECT_EQ(c->Path(), QStringLiteral("/v1/zz/y/c"));
  ExpectPreOrderNumbers(list);

  // A root that sorts first shifts every number.
  list.FindFolder(Volume("/"), QStringLiteral("/tmp-x"));
  ExpectPreOrderNumbers(list);
  EXPECT_EQ(list.RootAt(0)->TreeNumber(), 0);
}

TEST(FolderTreeList, RootEventsKeepTheRootListsInOrder) {
  TFolderTreeListEx list;
  TFolderRoot* b = list.CreateRoot(Volume("/b"));
  TFolderRoot* d = list.CreateRoot(Volume("/d"));
  list.FindFolder(Volume("/d"), QStringLiteral("/d/sub"));

  // A root announced from elsewhere joins the list (once) in its place.
  auto* c = new TFolderRoot(Volume("/c"));
  // The root comes in through the event path rather than CreateRoot; sending the same creation
  // twice must not add it twice.
  list.DispatchChange(c, TFolderUpdateType::futCreated, 0);
  list.DispatchChange(c, TFolderUpdateType::futCreated, 0);
  ASSERT_EQ(list.RootCount(), 3);
  // "/c" lands between "/b" and "/d".
  EXPECT_EQ(list.RootAt(1), c);
  ExpectPreOrderNumbers(list);

  // A renamed root moves to its new place.
  b->SetName(QStringLiteral("/e"));
  ASSERT_EQ(list.RootCount(), 3);
  EXPECT_EQ(list.RootAt(0), c);
  EXPECT_EQ(list.RootAt(2), b);
  EXPECT_EQ(list.FindRoot(Volume("/e")), b);

  // A deleted root leaves the list but stays owned.
  d->Delete();
  EXPECT_EQ(list.RootCount(), 2);
  EXPECT_EQ(list.FindRoot(Volume("/d")), nullptr);
  ASSERT_EQ(list.DeletedRoots().size(), 1u);
  EXPECT_EQ(list.DeletedRoots()[0], d);
  // A fresh root for the same volume is made on demand.
  TFolderRoot* again = list.FindOrCreateRoot(Volume("/d"));
  EXPECT_NE(again, d);
  EXPECT_EQ(list.RootCount(), 3);
}

// Records the folder events the UI thread receives.
struct TEventLog {
  // Events are kept in arrival order, so the first entry shows which event was delivered first.
  std::vector<std::tuple<TCustomFolder*, TFolderUpdateType>> Events;
  // Starts true and is ANDed on each call, so one call off the main thread leaves it false.
  bool AllOnUiThread = true;
  // A plain function with a void* context so it fits the handler pair; the trailing integer
  // argument is ignored.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    auto* log = static_cast<TEventLog*>(context);
    log->AllOnUiThread = log->AllOnUiThread && platform::TThread::IsMainThread();
    log->Events.emplace_back(folder, code);
  }
  // Pairs Proc with this log, so the log must outlive any installation of the handler.
  TFolderChangeHandler Handler() { return {&Proc, this}; }
  bool Has(TCustomFolder* folder, TFolderUpdateType code) const {
    for (const auto& e : Events)
      if (std::get<0>(e) == folder && std::get<1>(e) == code) return true;
    return false;
  }
};

TEST(FolderTreeList, EventsReachTheInstalledHandlerOnTheUiThread) {
  TFolderTreeListEx list;
  TFolder* a = list.FindFolder(Volume("/v"), QStringLiteral("/v/a"));
  TEventLog log;
  list.SetChangeHandler(log.Handler());
  ASSERT_NE(FolderMaster(), nullptr);
  // The list does not keep the given handler as is: it reports the folder master's queue handler,
  // which passes events on to the installed one.
  EXPECT_EQ(list.ChangeHandler(), FolderMaster()->QueueHandler());

  TFolder* made = nullptr;
  // The folder is created on a worker thread, but its creation event must still arrive on the UI
  // thread.
  std::thread worker([&] { made = list.FindFolder(Volume("/v"), QStringLiteral("/v/a/b")); });
  worker.join();
  ASSERT_NE(made, nullptr);
  a->SetName(QStringLiteral("z"));
  TFolderRoot* root = list.RootAt(0);
  root->Delete();
  // Events are queued, so the test pumps the event loop until the root's deletion arrives, which
  // is the last change made here.
  ASSERT_TRUE(PumpUntil([&] { return log.Has(root, TFolderUpdateType::futDeleted); }));
  EXPECT_TRUE(log.AllOnUiThread);
  ASSERT_FALSE(log.Events.empty());
  EXPECT_EQ(log.Events.front(),
            std::make_tuple(static_cast<TCustomFolder*>(made), TFolderUpdateType::futCreated));
  EXPECT_TRUE(log.Has(a, TFolderUpdateType::futRenamed));
  // Deleting the root also reports the deletion of the folders below it.
  EXPECT_TRUE(log.Has(made, TFolderUpdateType::futDeleted));
  EXPECT_EQ(list.RootCount(), 0);

  // Once removed, the handler hears nothing more.
  list.SetChangeHandler(TFolderChangeHandler());
  const size_t heard = log.Events.size();
  list.FindFolder(Volume("/w"), QStringLiteral("/w/q"));
  PumpFor(300);
  EXPECT_EQ(log.Events.size(), heard);
}

// Two volumes: /v1 {a.jpg b.jpg} /v1/sub {c.jpg} and /v0/x {d.jpg}, plus a large folder that
// makes the writer move its buffer into the file on the way.
void BuildSampleTree(TFolderTreeList& list, int bigCount) {
  // Items are added as b then a, while the write test expects them back in name order; /v0 is a
  // card record that sorts before /v1 by root path. The item total is 4 plus bigCount.
  TFolder* v1 = list.FindOrCreateRoot(Volume("/v1", 11));
  AddItem(v1, "b.jpg");
  AddItem(v1, "a.jpg");
  AddItem(list.FindFolder(Volume("/v1", 11), QStringLiteral("/v1/sub")), "c.jpg");
  AddItem(list.FindFolder(Volume("/v0", -2, 2, "CARD"), QStringLiteral("/v0/x")), "d.jpg");
  TFolder* big = list.FindFolder(Volume("/v1", 11), QStringLiteral("/v1/zbig"));
  for (int i = 0; i < bigCount; ++i) AddItem(big, qPrintable(QStringLiteral("p%1.jpg").arg(i)));
  // The keep flag is set so the round trip can show it is stored.
  big->SetKeepFlag(true);
}

QByteArray WriteTree(const TFolderTreeList& list, int32_t& count) {
  core::TMemoryStream file;
  // count receives the number of items written, which the tests compare with the IDs handed out.
  list.WriteTo(file, count);
  return file.Data();
}

TEST(FolderTreeList, WritesAndReadsTheTreeWithItemIdsInPreOrder) {
  // 1200 items make the output larger than TFolder::kFlushThreshold, so the buffer-moving path is
  // exercised.
  constexpr int kBig = 1200;
  TFolderTreeListEx list;
  BuildSampleTree(list, kBig);
  int32_t count = -1;
  const QByteArray bytes = WriteTree(list, count);
  EXPECT_EQ(count, 4 + kBig);
  EXPECT_GT(bytes.size(), TFolder::kFlushThreshold);
  EXPECT_EQ(bytes.left(6), QByteArray("\xF0\xF0\x02\x00\x00\x00", 6));

  // Item IDs run 0..n-1 over the folders in pre-order, items in name order.
  std::vector<std::pair<QString, std::vector<QString>>> written;
  // Pre-order visits /v0 (no items) first and /v0/x second, so d.jpg gets ID 0, then a, b and c
  // come from /v1, then the p-items from zbig.
  int32_t expectedId = 0;
  for (TFolder* folder : AllFolders(list)) {
    std::vector<TCatalogItem*> items;
    folder->GetItems(items);
    std::vector<QString> names;
    for (TCatalogItem* item : items) {
      EXPECT_EQ(item->ItemID(), expectedId++);
      names.push_back(item->FileName());
    }
    written.emplace_back(folder->Path(), names);
  }
  EXPECT_EQ(expectedId, count);
  EXPECT_EQ(written[1].first, QStringLiteral("/v0/x"));  // the card sorts first

  TFolderTreeListEx loaded;
  core::TMemoryStream file(bytes);
  EXPECT_TRUE(loaded.ReadFrom(file));
  // A successful read must consume exactly the bytes that were written.
  EXPECT_EQ(file.Position(), file.Size());
  ASSERT_EQ(loaded.RootCount(), 2);
  EXPECT_TRUE(SameRecord(RecordOf(loaded.RootAt(0)), Volume("/v0", -2, 2, "CARD")));
  EXPECT_TRUE(SameRecord(RecordOf(loaded.RootAt(1)), Volume("/v1", 11)));
  std::vector<std::pair<QString, std::vector<QString>>> read;
  for (TFolder* folder : AllFolders(loaded)) {
    std::vector<TCatalogItem*> items;
    folder->GetItems(items);
    std::vector<QString> names;
    for (TCatalogItem* item : items) names.push_back(item->FileName());
    read.emplace_back(folder->Path(), names);
  }
  EXPECT_EQ(read, written);
  EXPECT_EQ(loaded.TotalItemCount(), count);
  ExpectPreOrderNumbers(loaded);
  EXPECT_TRUE(loaded.FindFolder(Volume("/v1", 11), QStringLiteral("/v1/zbig"))->KeepFlag());

  auto array = loaded.BuildItemArray();
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->Count, count);
  for (int32_t id = 0; id < count; ++id) {
    ASSERT_NE(array->ItemByID(id), nullptr);
    EXPECT_EQ(array->ItemByID(id)->ItemID(), id);
  }
  EXPECT_EQ(array->ItemByID(0)->FileName(), QStringLiteral("d.jpg"));

  // Loaded roots route their events: a new folder is numbered in.
  loaded.FindFolder(Volume("/v0", -2, 2, "CARD"), QStringLiteral("/v0/a"));
  ExpectPreOrderNumbers(loaded);
}

TEST(FolderTreeList, DamagedTreeBodiesKeepWhatCameBeforeTheDamage) {
  TFolderTreeListEx source;
  BuildSampleTree(source, 0);
  int32_t count = 0;
  const QByteArray bytes = WriteTree(source, count);

  TFolderTreeListEx list;
  TFolderRoot* kept = list.CreateRoot(Volume("/keep"));
  QByteArray wrongMarker = bytes;
  // Corrupting the first marker byte must fail the read without touching the roots already in the
  // list.
  wrongMarker[0] = '\x0F';
  core::TMemoryStream wrong(wrongMarker);
  EXPECT_FALSE(list.ReadFrom(wrong));
  ASSERT_EQ(list.RootCount(), 1);
  EXPECT_EQ(list.RootAt(0), kept);

  // Every cut: no crash, never more roots than were there.
  ASSERT_EQ(source.RootCount(), 2);
  // Lengths 0 and 1 are read first, while the list still holds kept, so the check below is only
  // valid because the loop counts upward.
  for (qsizetype length = 0; length < bytes.size(); ++length) {
    core::TMemoryStream cut(bytes.left(length));
    EXPECT_FALSE(list.ReadFrom(cut)) << length;
    EXPECT_LE(list.RootCount(), 2) << length;
    if (length < 2) {
      EXPECT_EQ(list.RootAt(0), kept);  // the marker itself is cut
    }
  }
  // Cut in the last root: that root stays with what it held up to the damage.
  core::TMemoryStream almost(bytes.left(bytes.size() - 1));
  EXPECT_FALSE(list.ReadFrom(almost));
  ASSERT_EQ(list.RootCount(), 2);
  EXPECT_EQ(list.RootAt(0)->Name(), QStringLiteral("/v0"));
  EXPECT_EQ(list.RootAt(1)->Name(), source.RootAt(1)->Name());

  // A count beyond the data and a negative count.
  for (int32_t claimed : {0x7FFFFFFF, -1}) {
    QByteArray forged = bytes;
    // The four bytes after the two-byte marker are overwritten with a claimed count, copied in
    // host byte order. The too-large count still leaves two roots, while -1 leaves none.
    forged.replace(2, 4, QByteArray(reinterpret_cast<const char*>(&claimed), 4));
    core::TMemoryStream stream(forged);
    EXPECT_FALSE(list.ReadFrom(stream));
    EXPECT_EQ(list.RootCount(), claimed < 0 ? 0 : 2);
  }
}

TEST(FolderTreeList, ItemArrayHoldsEachItemUnderItsId) {
  TFolderTreeListEx list;
  TFolder* a = list.FindFolder(Volume("/v"), QStringLiteral("/v/a"));
  TFolder* b = list.FindFolder(Volume("/v"), QStringLiteral("/v/b"));
  TCatalogItem* x = AddItem(a, "x.jpg");
  TCatalogItem* y = AddItem(a, "y.jpg");
  TCatalogItem* z = AddItem(b, "z.jpg");
  // IDs are set by hand in the reverse of creation order, so the array must place items by ID and
  // not by tree position.
  z->SetItemID(0);
  y->SetItemID(1);
  x->SetItemID(2);
  EXPECT_EQ(list.TotalItemCount(), 3);

  auto array = list.BuildItemArray();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count, 3);
  // Entries has one slot more than Count: slot 0 stays null and an item with ID k sits in slot
  // k+1, so z with ID 0 is at index 1.
  EXPECT_EQ(array->Entries, (std::vector<TCatalogItem*>{nullptr, z, y, x}));
  EXPECT_EQ(array->ItemByID(2), x);
  EXPECT_EQ(array->ItemByID(-1), nullptr);
  EXPECT_EQ(array->ItemByID(3), nullptr);
  // FreeItemArray takes the pointer by reference and sets it to null.
  TFolderTreeList::FreeItemArray(array);
  EXPECT_EQ(array, nullptr);

  // IDs outside 0..n-1 are left out.
  x->SetItemID(3);
  y->SetItemID(-1);
  array = list.BuildItemArray();
  EXPECT_EQ(array->Entries, (std::vector<TCatalogItem*>{nullptr, z, nullptr, nullptr}));
}

TEST(FolderTreeList, ShownFoldersJpegItemsAndPurging) {
  TFolderTreeListEx list;
  TFolder* a = list.FindFolder(Volume("/v"), QStringLiteral("/v/a"));
  TFolder* ab = list.FindFolder(Volume("/v"), QStringLiteral("/v/a/b"));
  TFolder* cd = list.FindFolder(Volume("/v"), QStringLiteral("/v/c/d"));
  // The parent of /w/e is the /w root itself, so a root can also be a shown folder.
  TFolder* w = list.FindFolder(Volume("/w"), QStringLiteral("/w/e"))->Parent();
  a->SetDisplayState(1);
  ab->SetDisplayState(1);  // below a shown folder: not walked
  cd->SetDisplayState(1);
  w->SetDisplayState(1);
  // The vector starts with a null entry, and the expected result has none, so collecting replaces
  // the contents instead of appending.
  std::vector<TFolder*> shown{nullptr};
  list.CollectShownFolders(shown);
  // c is not shown but its child d is, so the walk goes on below folders that are not shown; it
  // only stops at a shown one, which leaves out ab.
  EXPECT_EQ(shown, (std::vector<TFolder*>{a, cd, w}));

  TCatalogItem* j1 = AddItem(cd, "1.jpg");
  AddItem(cd, "2.bmp", 0);
  TCatalogItem* j3 = AddItem(a, "3.jpg");
  AddItem(ab, "4.thm", 4);
  std::vector<TCatalogItem*> jpegs{nullptr};
  list.GetAllJpegItems(jpegs);
  // j3 in /v/a comes before j1 in /v/c/d, following tree order rather than order of adding; the
  // bmp and thm items are left out.
  EXPECT_EQ(jpegs, (std::vector<TCatalogItem*>{j3, j1}));

  // Purging removes empty, unflagged folders; a root left empty announces its deletion.
  TFolderTreeListEx purged;
  // /p holds only empty folders, so purging removes the whole branch and then the root, which goes
  // to DeletedRoots.
  purged.FindFolder(Volume("/p"), QStringLiteral("/p/empty/deeper"));
  AddItem(purged.FindFolder(Volume("/q"), QStringLiteral("/q/full")), "k.jpg");
  purged.PurgeAll(true, false);
  ASSERT_EQ(purged.RootCount(), 1);
  EXPECT_EQ(purged.RootAt(0)->Name(), QStringLiteral("/q"));
  EXPECT_EQ(purged.DeletedRoots().size(), 1u);
}

TEST(FolderTreeList, ConcurrentFindsAgreeOnEveryFolder) {
  TFolderTreeListEx list;
  constexpr int kThreads = 4, kPaths = 40;
  std::vector<std::vector<TFolder*>> found(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPaths; ++i) {
        // Since 7 and 40 share no factor, each thread visits all 40 values of n, each in its own
        // order; for t=1 the first values are 1, 8 and 15.
        const int n = (i * 7 + t) % kPaths;  // each thread in its own order
        const char* volume = n % 2 ? "/odd" : "/even";
        // Odd n go to /odd and even n to /even, each under a group g0 to g4, so both volumes use
        // all five groups.
        found[size_t(t)].push_back(list.FindFolder(
            Volume(volume),
            QStringLiteral("%1/g%2/f%3").arg(QString::fromUtf8(volume)).arg(n % 5).arg(n)));
      }
    });
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(list.RootCount(), 2);
  std::vector<TFolder*> byPath(kPaths, nullptr);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPaths; ++i) {
      const int n = (i * 7 + t) % kPaths;
      TFolder* folder = found[size_t(t)][size_t(i)];
      ASSERT_NE(folder, nullptr);
      // The first folder seen for a path becomes the reference that every other thread's result
      // must equal.
      if (byPath[size_t(n)] == nullptr) byPath[size_t(n)] = folder;
      EXPECT_EQ(folder, byPath[size_t(n)]) << n;
    }
  // 2 roots, 5 groups on each volume and 40 leaf folders give 52 folders, so no thread may have
  // made a duplicate.
  EXPECT_EQ(AllFolders(list).size(), size_t(2 + 10 + kPaths));
  ExpectPreOrderNumbers(list);
}

}  // namespace
}  // namespace marlo::engine
