/*
 * Tests TFolder and TFolderRoot: how items and children are ordered and looked up, moves and
 * renames together with the change events they raise, deletion and purging, checks and scans
 * against temporary disk folders, and writing and reading the tree as a stream, either plain or
 * through TDataFileReader. Events are captured by TEventLog, whose handler pairs a static callback
 * with the log as context. A tree is written with WriteTo into a file stream plus a buffer, and
 * FlushWriteBuffer must follow, or the bytes still held in the buffer never reach the file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "core/buffered_stream.h"
#include "core/file_functions.h"
#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/data_file_reader.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/item_stream_io.h"
#include "imaging/ext_items.h"

namespace marlo::engine {
namespace {

// Collects the events a folder tree sends through its change handler.
struct TEventLog {
  // One tuple per event, in the order received: the folder, the update type and the extra
  // argument.
  std::vector<std::tuple<TCustomFolder*, TFolderUpdateType, intptr_t>> Events;
  // Static so that it fits the handler's plain function pointer; the context is the log that
  // Handler passed along.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t arg) {
    static_cast<TEventLog*>(context)->Events.emplace_back(folder, code, arg);
  }
  // Handlers built from the same log compare equal, which the check that a new child inherits its
  // parent's handler relies on.
  TFolderChangeHandler Handler() { return {&Proc, this}; }
  // Counts events of one type from any folder.
  int Count(TFolderUpdateType code) const {
    int n = 0;
    for (const auto& e : Events) n += std::get<1>(e) == code;
    return n;
  }
};

// Keeps the order GetItems gives, which the tests take to be the folder's sorted order.
std::vector<QString> ItemNames(const TFolder& folder) {
  std::vector<TCatalogItem*> items;
  folder.GetItems(items);
  std::vector<QString> names;
  for (auto* i : items) names.push_back(i->FileName());
  return names;
}

// Uses GetDisplayName, which for a plain child is its name.
std::vector<QString> ChildNames(const TFolder& folder) {
  std::vector<TCustomFolder*> children;
  folder.GetChildren(children);
  std::vector<QString> names;
  for (auto* c : children) names.push_back(c->GetDisplayName());
  return names;
}

// Names go in unsorted. Ignoring case, "A.JPG" and "a.jpg" both sort before b and c, so those two
// must land at indexes 2 and 3; which case variant comes first is not checked.
TEST(Folder, ItemsStaySortedAndRenameKeepsOrder) {
  TFolder folder(QStringLiteral("/p"));
  bool created = false;
  for (const char* n : {"c.jpg", "A.JPG", "b.jpg", "a.jpg"})
    folder.FindOrCreateItem(QString::fromLatin1(n), created);
  // Case variants are two photos, ordered ignoring case and then exactly.
  ASSERT_EQ(folder.ItemCount(), 4);
  auto names = ItemNames(folder);
  EXPECT_EQ(names[2], QStringLiteral("b.jpg"));
  EXPECT_EQ(names[3], QStringLiteral("c.jpg"));
  EXPECT_NE(folder.FindItem(QStringLiteral("A.JPG")), folder.FindItem(QStringLiteral("a.jpg")));
  // Lookup is exact, so "B.JPG" does not find "b.jpg".
  EXPECT_EQ(folder.FindItem(QStringLiteral("B.JPG")), nullptr);

  // Each rename moves the record to its new sorted place: "0.jpg" goes to the front, "z.jpg" to
  // the back, and the old name no longer finds the record.
  folder.FindItem(QStringLiteral("c.jpg"))->SetFileName(QStringLiteral("0.jpg"));
  folder.FindItem(QStringLiteral("b.jpg"))->SetFileName(QStringLiteral("z.jpg"));
  names = ItemNames(folder);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names.front(), QStringLiteral("0.jpg"));
  EXPECT_EQ(names.back(), QStringLiteral("z.jpg"));
  EXPECT_NE(folder.FindItem(QStringLiteral("z.jpg")), nullptr);
  EXPECT_EQ(folder.FindItem(QStringLiteral("b.jpg")), nullptr);
}

// After x moves away, folder a holds y and then w, so the name clash is checked with exactly two
// records.
TEST(Folder, MovesAndNameClashesKeepEveryRecordOwned) {
  TFolder a(QStringLiteral("/a")), b(QStringLiteral("/b"));
  bool created = false;
  TCatalogItem* x = a.FindOrCreateItem(QStringLiteral("x.jpg"), created);
  TCatalogItem* y = a.FindOrCreateItem(QStringLiteral("y.jpg"), created);
  // A pack position is set here so the test can see that a move resets it to -1.
  x->SetPackPosition(4);
  x->MoveToFolder(&b, true);
  EXPECT_EQ(x->Owner(), &b);
  EXPECT_EQ(x->PackPosition(), -1);
  EXPECT_EQ(b.FindItem(QStringLiteral("x.jpg")), x);
  EXPECT_EQ(a.FindItem(QStringLiteral("x.jpg")), nullptr);
  // Renaming onto a listed name keeps both records listed rather than losing one.
  y->SetFileName(QStringLiteral("z.jpg"));
  // w is renamed onto "z.jpg", which y already holds; the count stays at 2, so neither record
  // drops out of the list.
  a.FindOrCreateItem(QStringLiteral("w.jpg"), created)->SetFileName(QStringLiteral("z.jpg"));
  EXPECT_EQ(a.ItemCount(), 2);
  // A deleted record stays in the removed items of its folder.
  y->MarkDeleted();
  // A record marked deleted is not moved: its owner stays a, and b still holds only x.
  y->MoveToFolder(&b, false);
  EXPECT_EQ(y->Owner(), &a);
  EXPECT_EQ(b.ItemCount(), 1);
}

// The second call must find the existing child, so only one created event is sent. The child takes
// its parent's handler, and its path is the parent path, a slash and its name.
TEST(Folder, FindOrCreateChildSendsCreatedOnce) {
  TFolder root(QStringLiteral("/r"));
  TEventLog log;
  root.SetChangeHandler(log.Handler());
  TFolder* a = root.FindOrCreateChild(QStringLiteral("a"));
  TFolder* again = root.FindOrCreateChild(QStringLiteral("a"));
  EXPECT_EQ(a, again);
  EXPECT_EQ(log.Count(TFolderUpdateType::futCreated), 1);
  EXPECT_EQ(std::get<0>(log.Events.at(0)), a);
  EXPECT_EQ(a->Path(), QStringLiteral("/r/a"));
  EXPECT_EQ(a->GetChangeHandler(), log.Handler());
}

TEST(Folder, RenameResortsAndRenumbers) {
  TFolder root(QStringLiteral("/r"));
  TFolder* b = root.FindOrCreateChild(QStringLiteral("b"));
  TFolder* c = root.FindOrCreateChild(QStringLiteral("c"));
  TFolder* bx = b->FindOrCreateChild(QStringLiteral("x"));
  // ResortChildren numbers the tree depth-first in name order from the root's number: b is 11, its
  // child x is 12, and c is 13.
  root.SetTreeNumber(10);
  root.ResortChildren();
  EXPECT_EQ(b->TreeNumber(), 11);
  EXPECT_EQ(bx->TreeNumber(), 12);
  EXPECT_EQ(c->TreeNumber(), 13);
  TEventLog log;
  root.SetChangeHandler(log.Handler());
  // Renamed to "a", c sorts first and is renumbered ahead of b's subtree: c is 11, b is 12, x is
  // 13. One renamed event is sent.
  c->SetName(QStringLiteral("a"));
  EXPECT_EQ(ChildNames(root), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(c->Path(), QStringLiteral("/r/a"));
  EXPECT_EQ(c->TreeNumber(), 11);
  EXPECT_EQ(b->TreeNumber(), 12);
  EXPECT_EQ(bx->TreeNumber(), 13);
  EXPECT_EQ(log.Count(TFolderUpdateType::futRenamed), 1);
  // The grandchild's path follows the new name of its parent.
  b->SetName(QStringLiteral("B2"));
  EXPECT_EQ(bx->Path(), QStringLiteral("/r/B2/x"));
  c->SetName(QStringLiteral("a"));  // same name: nothing
  // Only the renames of c and b count; the repeated name sent nothing.
  EXPECT_EQ(log.Count(TFolderUpdateType::futRenamed), 2);
}

TEST(Folder, SetParentMovesAndReports) {
  TFolder root(QStringLiteral("/r"));
  TFolder* a = root.FindOrCreateChild(QStringLiteral("a"));
  TFolder* b = root.FindOrCreateChild(QStringLiteral("b"));
  TFolder* x = a->FindOrCreateChild(QStringLiteral("x"));
  TEventLog log;
  root.SetChangeHandler(log.Handler());
  // Setting the current parent again moves nothing and sends no event.
  x->SetParent(a);
  EXPECT_TRUE(log.Events.empty());
  // A real move sends the parent-changing event, then the parent-changed event, whose argument is
  // the old parent's pointer.
  x->SetParent(b);
  ASSERT_EQ(log.Events.size(), 2u);
  EXPECT_EQ(std::get<1>(log.Events[0]), TFolderUpdateType::futParentChanging);
  EXPECT_EQ(std::get<1>(log.Events[1]), TFolderUpdateType::futParentChanged);
  EXPECT_EQ(std::get<2>(log.Events[1]), reinterpret_cast<intptr_t>(a));
  EXPECT_EQ(x->Path(), QStringLiteral("/r/b/x"));
  // The old parent loses its only child, and the new parent finds it by name.
  EXPECT_FALSE(a->HasChildren());
  EXPECT_EQ(b->FindChild(QStringLiteral("x")), x);
  // Moves that would break the tree are refused before anything is sent.
  log.Events.clear();
  // Putting b under x would place b beneath its own descendant; a null parent is refused as well.
  EXPECT_THROW(b->SetParent(x), ENorkaException);
  EXPECT_THROW(b->SetParent(nullptr), ENorkaException);
  EXPECT_TRUE(log.Events.empty());
  // CanMoveTo answers without throwing: b into x would form a loop, x into b is a move to its
  // current parent, and only x back into a is allowed.
  EXPECT_FALSE(b->CanMoveTo(x));
  EXPECT_FALSE(x->CanMoveTo(b));
  EXPECT_TRUE(x->CanMoveTo(a));
}

TEST(Folder, DeleteAndPurge) {
  // The volume fields are drive type, serial, label and root path, in that order.
  TFolderRoot root(core::TDriveInfoRec{3, 1, QStringLiteral("V"), QStringLiteral("/r")});
  TFolder* a = root.FindOrCreateChild(QStringLiteral("a"));
  TFolder* shown = root.FindOrCreateChild(QStringLiteral("shown"));
  TFolder* kept = root.FindOrCreateChild(QStringLiteral("kept"));
  shown->SetDisplayState(1);
  kept->SetKeepFlag(true);
  bool created = false;
  TCatalogItem* gone = a->FindOrCreateItem(QStringLiteral("x.jpg"), created);
  gone->SetPresence(psDeleted);
  TEventLog log;
  root.SetChangeHandler(log.Handler());
  // Folder a, which holds only a deleted item and has neither a display state nor the keep flag,
  // is taken out of the tree and marked deleted. The shown and kept folders stay, and one deleted
  // event is sent. The deleted item stays among a's removed items.
  EXPECT_TRUE(root.PurgeDeleted(true, true));
  EXPECT_EQ(ChildNames(root),
            (std::vector<QString>{QStringLiteral("kept"), QStringLiteral("shown")}));
  EXPECT_TRUE(a->IsDeleted());
  EXPECT_FALSE(shown->IsDeleted());
  EXPECT_EQ(log.Count(TFolderUpdateType::futDeleted), 1);
  std::vector<TCatalogItem*> removed;
  a->GetRemovedItems(removed);
  EXPECT_EQ(removed, std::vector<TCatalogItem*>{gone});

  // The second variant also takes out items that were not found.
  TCatalogItem* lost = kept->FindOrCreateItem(QStringLiteral("lost.jpg"), created);
  lost->SetPresence(psMissing);
  // A missing item survives PurgeDeleted but not PurgeDeletedOrMissing.
  kept->PurgeDeleted(false, true);
  EXPECT_EQ(kept->ItemCount(), 1);
  kept->PurgeDeletedOrMissing(false, true);
  EXPECT_EQ(kept->ItemCount(), 0);

  // Delete counts the items of the subtree and marks them deleted.
  TFolder* d = root.FindOrCreateChild(QStringLiteral("d"));
  d->FindOrCreateItem(QStringLiteral("1.jpg"), created);
  TCatalogItem* deep =
      d->FindOrCreateChild(QStringLiteral("e"))->FindOrCreateItem(QStringLiteral("2.jpg"), created);
  // The count covers the whole subtree, 1.jpg in d plus 2.jpg in its child e, and each of these
  // items is marked deleted.
  EXPECT_EQ(d->Delete(), 2);
  EXPECT_EQ(deep->Presence(), psDeleted);
  EXPECT_TRUE(d->IsDeleted());
}

TEST(Folder, SearchFilesOnFolderKindsWithoutFiles) {
  // The base class refuses with a message that names the folder's class.
  class TVirtual : public TFolderRoot {
   public:
    using TFolderRoot::TFolderRoot;
    // Calls the TCustomFolder implementation directly to reach the refusal that TFolderRoot would
    // otherwise replace.
    void SearchFilesEx(imaging::TFileKindSet kinds, std::vector<TCatalogItem*>& list) override {
      TCustomFolder::SearchFilesEx(kinds, list);
    }
  };
  TVirtual folder{core::TDriveInfoRec()};
  std::vector<TCatalogItem*> list;
  try {
    folder.SearchFilesEx(imaging::fksJpegOnly, list);
    // Reached only if no exception was thrown.
    FAIL();
  } catch (const ENorkaException& e) {
    // The message names TFolderRoot rather than TVirtual, because TVirtual does not override
    // ClassName.
    EXPECT_EQ(e.ClassName(), QStringLiteral("ECustomFolderError"));
    EXPECT_EQ(e.Message(),
              QStringLiteral("TFolderRoot では SearchFilesEx はサポートされていません。"));
  }
}

// A root at a temporary folder, remembering the real volume of that folder.
std::unique_ptr<TFolderRoot> RootAt(const QString& path, int32_t serialDelta = 0) {
  // Adding serialDelta to the real serial makes the root claim a different volume from the one the
  // folder is on.
  core::TDriveInfoRec volume;
  core::GetVolumeRecord(path, volume);
  volume.RootPath = path;
  volume.VolumeSerial += serialDelta;
  return std::make_unique<TFolderRoot>(volume);
}

// With a delta of 0 the root matches its volume, so only what is absent from disk goes missing.
// With a delta of 1 the whole tree is missing, and so is a.jpg, even though the file exists.
TEST(Folder, VerifyAgainstDiskAndVolume) {
  const QString base = test::MakeTempFolder(QStringLiteral("verify"));
  QDir(base).mkpath(QStringLiteral("sub/deeper"));
  test::WriteWholeFile(base + QStringLiteral("/sub/a.jpg"), "x");
  for (int delta : {0, 1}) {
    SCOPED_TRACE(delta);
    auto root = RootAt(base, delta);
    TFolder* sub = root->FindOrCreateChild(QStringLiteral("sub"));
    TFolder* deeper = sub->FindOrCreateChild(QStringLiteral("deeper"));
    TFolder* gone = root->FindOrCreateChild(QStringLiteral("gone"));
    bool created = false;
    TCatalogItem* a = sub->FindOrCreateItem(QStringLiteral("a.jpg"), created);
    TCatalogItem* b = sub->FindOrCreateItem(QStringLiteral("b.jpg"), created);
    root->Verify(true, true);
    const bool sameVolume = delta == 0;
    EXPECT_EQ(root->Missing(), !sameVolume);
    EXPECT_EQ(sub->Missing(), !sameVolume);
    EXPECT_EQ(deeper->Missing(), !sameVolume);
    // "gone" has no folder on disk, so it is missing on either volume.
    EXPECT_TRUE(gone->Missing());
    EXPECT_EQ(a->Presence(), sameVolume ? psPresent : psMissing);
    // b.jpg was never written, so it is missing and hidden in both rounds, while a.jpg is hidden
    // exactly when it is missing.
    EXPECT_EQ(b->Presence(), psMissing);
    EXPECT_TRUE(b->IsHidden());
    EXPECT_EQ(a->IsHidden(), !sameVolume);
  }
}

// Back-dates the modification time so that a later rewrite, dated closer to now, is seen as a
// change. The results of open and setFileTime are not checked.
void TouchFile(const QString& path, const QByteArray& data, int secondsAgo) {
  test::WriteWholeFile(path, data);
  QFile file(path);
  file.open(QIODevice::ReadWrite);
  file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                   QFileDevice::FileModificationTime);
}

// Of the six disk entries, notes.txt fails the JPEG-only table and "dir.jpg" is a folder, so four
// photos are found, with the two case variants kept apart.
TEST(Folder, ScanFilesFollowsTheDisk) {
  const QString base = test::MakeTempFolder(QStringLiteral("scan"));
  TouchFile(base + QStringLiteral("/A.JPG"), "one", 100);
  TouchFile(base + QStringLiteral("/a.jpg"), "two", 100);
  TouchFile(base + QStringLiteral("/keep.jpeg"), "three", 100);
  TouchFile(base + QStringLiteral("/gone.jpg"), "four", 100);
  TouchFile(base + QStringLiteral("/notes.txt"), "text", 100);
  QDir(base).mkdir(QStringLiteral("dir.jpg"));
  auto root = RootAt(base);
  imaging::TExtItems table;
  table.Build(imaging::fksJpegOnly);
  std::vector<TCatalogItem*> found;
  root->ScanFiles(table, &found);
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(ItemNames(*root).size(), 4u);
  TCatalogItem* upper = root->FindItem(QStringLiteral("A.JPG"));
  TCatalogItem* lower = root->FindItem(QStringLiteral("a.jpg"));
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper, lower);
  // The size is that of the three bytes "one".
  EXPECT_EQ(upper->FileSize(), 3);
  EXPECT_EQ(upper->FileKind(), 1);
  EXPECT_EQ(upper->Presence(), psPresent);
  TCatalogItem* keep = root->FindItem(QStringLiteral("keep.jpeg"));
  TCatalogItem* gone = root->FindItem(QStringLiteral("gone.jpg"));
  ASSERT_TRUE(keep && gone);

  // Facts known from an earlier look, then the file changes and another disappears.
  for (TCatalogItem* item : {keep, upper}) {
    // Facts as if from an earlier look, with the new and changed flags cleared so that the rescan
    // shows which records it resets.
    item->SetWidth(10);
    item->SetHeight(20);
    item->SetExifState(1);
    item->SetOrientation(6);
    item->SetThumbnailIndex(0, 5);
    item->SetIsNew(false);
    item->SetFileChanged(false);
  }
  // The rewrite makes the file 13 bytes long with a newer time, so the rescan must drop its known
  // facts back to defaults (width 0, orientation 1, thumbnail -1) and flag it new, changed,
  // thumbnail stale and marker pending.
  TouchFile(base + QStringLiteral("/keep.jpeg"), "three, longer", 50);
  QFile::remove(base + QStringLiteral("/gone.jpg"));
  // A.JPG keeps its size and time, so its facts stay; only its read-only state is picked up.
  QFile(base + QStringLiteral("/A.JPG")).setPermissions(QFileDevice::ReadOwner);
  root->ScanFiles(table, nullptr);

  // The vanished file's record is marked deleted, moves to the removed items and is no longer
  // found by name.
  EXPECT_EQ(gone->Presence(), psDeleted);
  std::vector<TCatalogItem*> removed;
  root->GetRemovedItems(removed);
  EXPECT_EQ(removed, std::vector<TCatalogItem*>{gone});
  EXPECT_EQ(root->FindItem(QStringLiteral("gone.jpg")), nullptr);

  EXPECT_EQ(keep->Width(), 0);
  EXPECT_EQ(keep->Height(), 0);
  EXPECT_EQ(keep->ExifState(), 0);
  EXPECT_EQ(keep->Orientation(), 1);
  EXPECT_EQ(keep->ThumbnailIndex(0), -1);
  EXPECT_TRUE(keep->IsNew());
  EXPECT_TRUE(keep->FileChanged());
  EXPECT_TRUE(keep->ThumbnailStale());
  EXPECT_TRUE(keep->MarkerPending());
  EXPECT_EQ(keep->FileSize(), 13);

  EXPECT_EQ(upper->Width(), 10);  // unchanged file keeps its facts
  EXPECT_FALSE(upper->IsNew());
  EXPECT_TRUE(upper->ReadOnly());

  // A folder that is gone keeps its records (marked missing) instead of deleting them all.
  auto missing = RootAt(base + QStringLiteral("/nothing-here"));
  bool created = false;
  TCatalogItem* kept = missing->FindOrCreateItem(QStringLiteral("x.jpg"), created);
  missing->ScanFiles(table, nullptr);
  EXPECT_TRUE(missing->Missing());
  EXPECT_EQ(missing->FindItem(QStringLiteral("x.jpg")), kept);
}

TEST(Folder, ScanSubfolders) {
  const QString base = test::MakeTempFolder(QStringLiteral("subs"));
  QDir(base).mkpath(QStringLiteral("one"));
  QDir(base).mkpath(QStringLiteral(".hidden"));
  auto root = RootAt(base);
  TFolder* old = root->FindOrCreateChild(QStringLiteral("old"));
  TFolder* oldChild = old->FindOrCreateChild(QStringLiteral("c"));
  std::vector<TFolder*> found;
  // The two folders on disk are reported, the hidden one included. "old" exists only in the tree,
  // so it and its child are marked missing rather than removed.
  root->ScanSubfolders(&found);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_TRUE(old->Missing());
  EXPECT_TRUE(oldChild->Missing());
  ASSERT_NE(root->FindChild(QStringLiteral("one")), nullptr);
  EXPECT_FALSE(root->FindChild(QStringLiteral("one"))->Missing());
  EXPECT_NE(root->FindChild(QStringLiteral(".hidden")), nullptr);
}

// Builds the tree of the numbering example: A with two items, its child B with three.
std::unique_ptr<TFolderRoot> NumberingTree() {
  // The display name combines label and root as "Data (/vol)", as the round trip below checks.
  core::TDriveInfoRec volume{3, 0x1234, QStringLiteral("Data"), QStringLiteral("/vol")};
  auto root = std::make_unique<TFolderRoot>(volume);
  TFolder* a = root->FindOrCreateChild(QStringLiteral("A"));
  TFolder* b = a->FindOrCreateChild(QStringLiteral("B"));
  bool created = false;
  for (const char* n : {"1.jpg", "2.jpg"}) a->FindOrCreateItem(QString::fromLatin1(n), created);
  for (const char* n : {"3.jpg", "4.jpg", "5.jpg"})
    b->FindOrCreateItem(QString::fromLatin1(n), created);
  a->SetDisplayState(1);
  b->SetKeepFlag(true);
  return root;
}

// The counter is read and written: WriteTo numbers the items from its value and leaves it past the
// last ID used.
QByteArray WriteTree(const TFolderRoot& root, int32_t& counter) {
  core::TMemoryStream file, buffer;
  root.WriteTo(file, buffer, counter);
  TFolder::FlushWriteBuffer(file, buffer);
  return file.Data();
}

TEST(FolderStream, ItemIdsAndRoundTrip) {
  auto root = NumberingTree();
  int32_t counter = 0;
  const QByteArray bytes = WriteTree(*root, counter);
  // Five items give five IDs, 0 to 4: A's two items first, then B's three.
  EXPECT_EQ(counter, 5);
  TFolder* a = root->FindChild(QStringLiteral("A"));
  TFolder* b = a->FindChild(QStringLiteral("B"));
  std::vector<int32_t> ids;
  for (TFolder* f : {a, b}) {
    std::vector<TCatalogItem*> items;
    f->GetItems(items);
    for (auto* i : items) ids.push_back(i->ItemID());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(bytes.left(4), QByteArray("\x02\xF0\x8B\xC0", 4));

  TFolderRoot loaded{core::TDriveInfoRec()};
  core::TMemoryStream in(bytes);
  EXPECT_TRUE(loaded.ReadFrom(in));
  EXPECT_EQ(loaded.VolumeSerial(), 0x1234);
  EXPECT_EQ(loaded.DriveType(), 3);
  EXPECT_EQ(loaded.GetDisplayName(), QStringLiteral("Data (/vol)"));
  TFolder* la = loaded.FindChild(QStringLiteral("A"));
  ASSERT_NE(la, nullptr);
  TFolder* lb = la->FindChild(QStringLiteral("B"));
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(lb->Path(), QStringLiteral("/vol/A/B"));
  EXPECT_EQ(la->GetDisplayState(), 1);
  EXPECT_TRUE(lb->KeepFlag());
  EXPECT_EQ(ItemNames(*lb), (std::vector<QString>{QStringLiteral("3.jpg"), QStringLiteral("4.jpg"),
                                                  QStringLiteral("5.jpg")}));
  EXPECT_EQ(lb->FindItem(QStringLiteral("5.jpg"))->ItemID(), 4);
  EXPECT_EQ(lb->FindItem(QStringLiteral("5.jpg"))->Owner(), lb);
  int32_t again = 0;
  // Writing the loaded tree with a fresh counter must give the same bytes, so nothing is lost or
  // renumbered on the way.
  EXPECT_EQ(WriteTree(loaded, again), bytes);

  // The same from a file on disk, read through the buffered stream as the engine loads it.
  const QString path = test::MakeTempFolder(QStringLiteral("tree")) + QStringLiteral("/tree.tdb");
  {
    core::TFileStream file(path, core::fmCreate);
    core::TMemoryStream buffer;
    int32_t counter2 = 0;
    root->WriteTo(file, buffer, counter2);
    TFolder::FlushWriteBuffer(file, buffer);
  }
  core::TFileStream file(path, core::fmOpenRead);
  // The same reading must work when the data arrives through a 16384-byte buffer, as the engine
  // loads it.
  core::TBufferedStream buffered(file, 16384);
  TFolderRoot fromDisk{core::TDriveInfoRec()};
  EXPECT_TRUE(fromDisk.ReadFrom(buffered));
  EXPECT_EQ(fromDisk.FindChild(QStringLiteral("A"))->ItemCount(), 2);
}

// 2400 items are enough to pass kFlushThreshold, so WriteTo must move the buffer into the file
// while writing. The file is therefore non-empty before the final flush, and the buffer stays
// under the threshold plus a margin of 200000 bytes.
TEST(FolderStream, LargeTreesAreFlushedThroughTheBuffer) {
  core::TDriveInfoRec volume{3, 1, QStringLiteral("V"), QStringLiteral("/v")};
  TFolderRoot root(volume);
  bool created = false;
  for (int f = 0; f < 3; ++f) {
    TFolder* folder = root.FindOrCreateChild(QStringLiteral("f%1").arg(f));
    for (int i = 0; i < 800; ++i)
      folder->FindOrCreateItem(QStringLiteral("img%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                               created);
  }
  core::TMemoryStream file, buffer;
  int32_t counter = 0;
  root.WriteTo(file, buffer, counter);
  EXPECT_GT(file.Size(), 0);  // flushed on the way
  EXPECT_LE(buffer.Position(), TFolder::kFlushThreshold + 200000);
  TFolder::FlushWriteBuffer(file, buffer);
  TFolderRoot loaded{core::TDriveInfoRec()};
  core::TMemoryStream in(file.Data());
  EXPECT_TRUE(loaded.ReadFrom(in));
  EXPECT_EQ(loaded.FindChild(QStringLiteral("f2"))->ItemCount(), 800);
  // The counter ends at 3 folders times 800 items.
  EXPECT_EQ(counter, 2400);
}

TEST(FolderStream, DamagedStreamsAreAbandoned) {
  auto root = NumberingTree();
  int32_t counter = 0;
  const QByteArray bytes = WriteTree(*root, counter);
  // Every truncation gives up quietly.
  for (int cut = 0; cut < bytes.size(); ++cut) {
    TFolderRoot loaded{core::TDriveInfoRec()};
    core::TMemoryStream in(bytes.left(cut));
    EXPECT_FALSE(loaded.ReadFrom(in)) << cut;
  }
  // A wrong marker is refused at once.
  QByteArray wrong = bytes;
  // Changing the first byte breaks the marker, so nothing is read and the root gets no children.
  wrong[0] = 0;
  TFolderRoot refused{core::TDriveInfoRec()};
  core::TMemoryStream in(wrong);
  EXPECT_FALSE(refused.ReadFrom(in));
  EXPECT_FALSE(refused.HasChildren());
  // Flipped bytes anywhere never crash (the result may be either).
  for (int pos = 4; pos < bytes.size(); pos += 3) {
    QByteArray damaged = bytes;
    damaged[pos] = char(damaged[pos] ^ 0xA5);
    TFolderRoot loaded{core::TDriveInfoRec()};
    core::TMemoryStream s(damaged);
    loaded.ReadFrom(s);
  }
  // A failing child whose name was read stays with what it held up to the damage.
  QByteArray cutInChild = bytes.left(bytes.size() - 10);
  TFolderRoot partial{core::TDriveInfoRec()};
  core::TMemoryStream s(cutInChild);
  EXPECT_FALSE(partial.ReadFrom(s));
  EXPECT_NE(partial.FindChild(QStringLiteral("A")), nullptr);
}

// The engine reads folder files through TDataFileReader, which takes records apart in place.
// Whatever the record sizes (a long comment that does not fit the in-place window, one longer
// than the reader's block, runs of records across block ends), and wherever the file is cut,
// it must read exactly what the plain stream reads.
TEST(FolderStream, ReaderInPlaceReadsWhatTheStreamReads) {
  core::TDriveInfoRec volume{3, 1, QStringLiteral("V"), QStringLiteral("/v")};
  TFolderRoot root(volume);
  bool created = false;
  TFolder* folder = root.FindOrCreateChild(QStringLiteral("f"));
  // Japanese names and a photographer, model and registration path on each item make records of
  // many sizes across 6000 items.
  for (int i = 0; i < 6000; ++i) {
    TCatalogItem* item = folder->FindOrCreateItem(
        QStringLiteral("写真%1.jpg").arg(i, 5, 10, QLatin1Char('0')), created);
    item->SetPhotographer(i % 3 == 0 ? QStringLiteral("山田") : QStringLiteral("田中"));
    item->SetModelName(QStringLiteral("Cam"));
    item->SetRegistrationPath(8, QStringLiteral("工事\\%1").arg(i % 7));
    // A comment of 100 * 1024 characters, larger than the in-place window.
    if (i == 10) item->SetComment(QString(100 * 1024, u'x'));
    // A comment longer than one reader block, so reading it must cross a block end.
    if (i == 4000) item->SetComment(QString(int(TDataFileReader::kBlockSize) + 77, u'y'));
    if (i == 4001) item->SetCopiedName(QStringLiteral("copy.jpg"));
  }
  root.FindOrCreateChild(QStringLiteral("g"))->FindOrCreateItem(QStringLiteral("z.jpg"), created);
  core::TMemoryStream file, buffer;
  int32_t counter = 0;
  root.WriteTo(file, buffer, counter);
  TFolder::FlushWriteBuffer(file, buffer);
  const QByteArray bytes = file.Data();

  core::TMemoryStream inner(bytes);
  TDataFileReader reader(inner);
  TFolderRoot loaded{core::TDriveInfoRec()};
  ASSERT_TRUE(loaded.ReadFrom(reader));
  // The reader must have used up the stream exactly, without stopping short or reading ahead.
  EXPECT_EQ(reader.Position(), bytes.size());
  TFolder* f = loaded.FindChild(QStringLiteral("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FindItem(QStringLiteral("写真04000.jpg"))->Comment().size(),
            TDataFileReader::kBlockSize + 77);
  EXPECT_EQ(f->FindItem(QStringLiteral("写真04001.jpg"))->CopiedName(), QStringLiteral("copy.jpg"));
  EXPECT_EQ(f->FindItem(QStringLiteral("写真00003.jpg"))->RegistrationPath(8),
            QStringLiteral("工事\\3"));
  int32_t again = 0;
  EXPECT_EQ(WriteTree(loaded, again), bytes);

  // The cuts fall near the start, at a third, at the middle and just before the end. At each one,
  // the reader and the plain stream must agree on success, on whether "f" exists and on its item
  // names.
  for (const qsizetype cut :
       {qsizetype(300), bytes.size() / 3, bytes.size() / 2, bytes.size() - 5}) {
    core::TMemoryStream plainIn(bytes.left(cut));
    TFolderRoot plain{core::TDriveInfoRec()};
    const bool plainDone = plain.ReadFrom(plainIn);
    core::TMemoryStream cutInner(bytes.left(cut));
    TDataFileReader cutReader(cutInner);
    TFolderRoot viaReader{core::TDriveInfoRec()};
    EXPECT_EQ(viaReader.ReadFrom(cutReader), plainDone) << cut;
    TFolder* pf = plain.FindChild(QStringLiteral("f"));
    TFolder* rf = viaReader.FindChild(QStringLiteral("f"));
    ASSERT_EQ(pf == nullptr, rf == nullptr) << cut;
    if (pf != nullptr) EXPECT_EQ(ItemNames(*rf), ItemNames(*pf)) << cut;
  }
}

// Reads, in-place windows and moves of the reader keep one position, as on any stream.
TEST(DataFileReader, WindowsReadsAndSeeksAgree) {
  // Two blocks plus 1000 bytes, filled with a pattern so that each slice can be checked against
  // the same offsets in bytes.
  QByteArray bytes(int(TDataFileReader::kBlockSize) * 2 + 1000, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
  core::TMemoryStream inner(bytes);
  TDataFileReader reader(inner);
  char head[10];
  reader.ReadBuffer(head, 10);
  EXPECT_EQ(QByteArray(head, 10), bytes.left(10));
  int64_t count = 0;
  // Window exposes at least the requested 64 KiB at the current position without moving it; count
  // reports how many bytes are available.
  const char* window = reader.Window(64 * 1024, count);
  EXPECT_GE(count, 64 * 1024);
  EXPECT_EQ(QByteArray(window, 100), bytes.mid(10, 100));
  // Skips to three bytes before the end of the window, so the next Window call must refill from
  // that position.
  reader.Skip(count - 3);  // up to three bytes before the block's end
  const int64_t at = 10 + count - 3;
  EXPECT_EQ(reader.Position(), at);
  window = reader.Window(64 * 1024, count);  // the block moves on
  EXPECT_EQ(QByteArray(window, 50), bytes.mid(at, 50));
  // A read longer than a block must straddle block ends and still match the bytes.
  QByteArray big(int(TDataFileReader::kBlockSize) + 5, Qt::Uninitialized);
  reader.ReadBuffer(big.data(), big.size());
  EXPECT_EQ(big, bytes.mid(at, big.size()));
  // Moving backward, and then seeking from the end, must both land on the right bytes.
  reader.SetPosition(5);
  reader.ReadBuffer(head, 10);
  EXPECT_EQ(QByteArray(head, 10), bytes.mid(5, 10));
  reader.Seek(-4, core::TSeekOrigin::soEnd);
  window = reader.Window(64 * 1024, count);
  // Four bytes before the end, the window holds only those four, and after skipping them a read
  // returns 0 bytes.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(QByteArray(window, 4), bytes.right(4));
  reader.Skip(4);
  EXPECT_EQ(reader.Read(head, 1), 0);
  EXPECT_EQ(reader.Position(), bytes.size());
}

TEST(FolderStream, AbsurdCountsAndDepthsAreRefused) {
  // A folder claiming two billion items, and a chain of nested children deeper than any disk.
  core::TMemoryStream huge;
  WriteValue<uint32_t>(huge, TFolderRoot::kStreamMarker);
  WriteValue<int32_t>(huge, 1);
  WriteValue<int32_t>(huge, 3);
  WriteStreamString(huge, QStringLiteral("v"));
  WriteStreamString(huge, QStringLiteral("/v"));
  WriteValue<uint8_t>(huge, 0);
  // An item count of 0x7FFFFFFF, with nothing after it, must be refused.
  WriteValue<int32_t>(huge, 0x7FFFFFFF);
  huge.SetPosition(0);
  TFolderRoot a{core::TDriveInfoRec()};
  EXPECT_FALSE(a.ReadFrom(huge));

  core::TMemoryStream deep;
  WriteValue<uint32_t>(deep, TFolderRoot::kStreamMarker);
  WriteValue<int32_t>(deep, 1);
  WriteValue<int32_t>(deep, 3);
  WriteStreamString(deep, QStringLiteral("v"));
  // Each record claims no items and one child of its own, which nests children about five thousand
  // deep.
  for (int i = 0; i < 5000; ++i) {
    WriteStreamString(deep, QStringLiteral("d"));
    WriteValue<uint8_t>(deep, 0);
    WriteValue<int32_t>(deep, 0);
    WriteValue<int32_t>(deep, 1);
  }
  deep.SetPosition(0);
  TFolderRoot b{core::TDriveInfoRec()};
  EXPECT_FALSE(b.ReadFrom(deep));
}

}  // namespace
}  // namespace marlo::engine
