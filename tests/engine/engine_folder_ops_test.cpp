/*
 * Tests the engine's folder operations (the checks before copy, move, delete and rename, and the
 * operations themselves) against a started engine that has its own data home, its own registry and
 * a small disk tree. Each test makes disk folders and albums through the fixture and may install
 * shell handlers (progress, question, problem) or file test hooks (cross-device, write fault). It
 * then runs an operation and checks both the disk and the folder, album and record objects. Errors
 * are read as text through MessageOf, and each layer of an operation wraps its inner message once,
 * as Wrapped builds it. TearDown resets handlers and hooks before stopping the engine.
 */
#include "engine/engine_folder_ops.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <ostream>
#include <vector>

#include "common/other_file_system.h"
#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/history_list.h"
#include "engine/norka_engine.h"

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace marlo::engine {
namespace {

// File name whose bytes are not valid UTF-8, used to show that copies, moves and deletes keep such
// names byte for byte.
const QByteArray kOddPhoto("odd\xff\x80.jpg");

// Expected text of an error wrapped by an operation: the operation's name, a blank line, the inner
// error's class name, then the inner message. Nesting gives the text of an operation that wraps a
// check, e.g. Wrapped("NorkaEngineMoveFolder", Wrapped("CheckCopyMoveToFolder", refusal)).
QString Wrapped(const QString& operation, const QString& inner) {
  return QStringLiteral("%1 でエラーが発生しました。\r\n\r\nENorkaEngineError\r\n%2\r\n")
      .arg(operation, inner);
}

// Only ENorkaEngineError is turned into text; any other exception leaves the helper and fails the
// test, and a normal return gives "(no error)".
QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ENorkaEngineError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// A null folder gives an empty list, so a folder that may be gone can be checked without a crash.
std::vector<TCatalogItem*> ItemsOf(const TFolder* folder) {
  std::vector<TCatalogItem*> items;
  if (folder != nullptr) folder->GetItems(items);
  return items;
}

// Each test runs a started engine on its own data home and registry, with a small disk tree
// below it, and stops the engine again.
class EngineFolderOpsTest : public testing::Test {
 protected:
  // The environment is pointed into a fresh temp folder before StartEngine, so the engine starts
  // on this test's own data home and registry; the old values are kept for TearDown.
  void SetUp() override {
    FHome = test::MakeTempFolder(QStringLiteral("folderops"));
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    test::SetDataHome((FHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
    StartEngine();
    ASSERT_NE(NorkaFolders(), nullptr);
    ASSERT_NE(NorkaAlbums(), nullptr);
    FDisk = FHome + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(FDisk));
  }
  // Handlers and hooks are reset first because their lambdas capture locals of the test that has
  // just ended; an error from StopEngine is swallowed so the environment is still restored and the
  // trees removed.
  void TearDown() override {
    SetFolderOperationHandlers({});
    core::SetShellFileTestHooks({});
    try {
      StopEngine();
    } catch (...) {
    }
    test::SetDataHome(FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
    // Second-file-system folders sit outside FHome, so each one is removed on its own before the
    // home itself.
    for (const QByteArray& path : FCleanup) test::RemoveRawTree(path);
    test::RemoveRawTree(core::StringToAnsi(FHome));
  }

  // Local byte form of a path, for raw file checks that must also handle names that are not valid
  // UTF-8.
  QByteArray Raw(const QString& path) const { return core::StringToAnsi(path); }
  // A disk folder below the test's disk folder, made on disk, and its folder object.
  TFolder* DiskFolder(const QString& relative) {
    // The folder is made on disk first because GetFolderByPath reports an error for a path that
    // does not exist, as the check on "none" below shows.
    const QString path = FDisk + u'/' + relative;
    EXPECT_TRUE(QDir().mkpath(path));
    return GetFolderByPath(path);
  }
  // Writes photos into the folder and lets the folder find them.
  void AddPhotos(TFolder* folder, const std::vector<QByteArray>& names) {
    // Each file holds "photo " plus its name, so its content shows which file ended up where.
    for (const QByteArray& name : names)
      ASSERT_TRUE(test::WriteRaw(Raw(folder->Path()) + '/' + name, "photo " + name));
    std::vector<TCatalogItem*> found;
    // SearchFiles makes the folder take the new files in as records; the returned list is not
    // needed.
    folder->SearchFiles(found);
  }
  TAlbum* Album(TAlbum* parent, const QString& name) {
    // The new album takes its parent's album type.
    return NorkaAlbums()->CreateAlbum(parent, parent->AlbumType(), name, QString());
  }
  // A folder on a second file system for the test, or empty.
  QString OtherFileSystemFolder() {
    // Empty when no second file system is available, and the move test then skips that mode; a
    // folder that was made is removed in TearDown.
    const QByteArray folder = test::MakeOtherFileSystemFolder(Raw(FDisk), "marlo-ops");
    if (!folder.isEmpty()) FCleanup.push_back(folder);
    return QString::fromLocal8Bit(folder);
  }

  // FHome is the temp root; FDisk is FHome/disk, under which every disk folder of a test lives.
  QString FHome, FDisk;
  // Environment values from before SetUp, restored in TearDown.
  QByteArray FOldData, FOldRegistry;
  std::vector<QByteArray> FCleanup;
};

TEST_F(EngineFolderOpsTest, RefusalsNameTheOperationAndTheFolders) {
  TFolder* source = DiskFolder(QStringLiteral("src"));
  TFolder* sub = DiskFolder(QStringLiteral("src/sub"));
  TFolder* other = DiskFolder(QStringLiteral("other"));
  TAlbum* root = NorkaAlbums()->GetRootAlbum(0);
  TAlbum* a = Album(root, QStringLiteral("A"));
  TAlbum* a1 = Album(a, QStringLiteral("A1"));
  TAlbum* b = Album(root, QStringLiteral("B"));
  TFolder* volume = GetFolderByPath(QStringLiteral("/"));

  const QString check = QStringLiteral("CheckCopyMoveToFolder");
  // The refusal text names the source path, the target path and the verb, so every refused case
  // can be compared exactly.
  auto cannot = [](TCustomFolder* s, TCustomFolder* t, const char* verb) {
    return QStringLiteral("%1 を\r\n%2 に%3することはできません。")
        .arg(s->GetPath(), t->GetPath(), QString::fromUtf8(verb));
  };
  struct TCase {
    const char* Label;
    TCustomFolder* Source;
    TCustomFolder* Target;
    bool Copy;
    // An empty Expected means the check passes, so MessageOf returns "(no error)".
    QString Expected;  // empty: allowed
  } cases[] = {
      {"into its own subfolder", source, sub, true, cannot(source, sub, "コピー")},
      {"into itself", source, source, false, cannot(source, source, "移動")},
      {"disk folder into an album", source, a, true, cannot(source, a, "コピー")},
      {"album into itself", a, a, true, cannot(a, a, "コピー")},
      {"album moved into itself", a, a, false, cannot(a, a, "移動")},
      {"album into its descendant", a, a1, false, cannot(a, a1, "移動")},
      {"root album", root, b, true, cannot(root, b, "コピー")},
      {"album into a disk folder", a, other, true, cannot(a, other, "コピー")},
      {"volume root cannot move", volume, other, false, cannot(volume, other, "移動")},
      {"no source", nullptr, other, true, QStringLiteral("コピーもと が指定されていません。")},
      {"no target", source, nullptr, false, QStringLiteral("移動さき が指定されていません。")},
      {"no source to move", nullptr, other, false,
       QStringLiteral("移動もと が指定されていません。")},
      {"no target to copy to", source, nullptr, true,
       QStringLiteral("コピーさき が指定されていません。")},
      {"disk folder elsewhere", source, other, false, QString()},
      {"album into another", a, b, true, QString()},
      {"album into its own parent", a1, a, false, QString()},
  };
  // A direct call to the check gives its refusal wrapped once, with the check's own name.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const QString message = MessageOf([&] { CheckCopyMoveToFolder(c.Source, c.Target, c.Copy); });
    EXPECT_EQ(message,
              c.Expected.isEmpty() ? QStringLiteral("(no error)") : Wrapped(check, c.Expected));
  }

  // The checked operations wrap the check's message once more.
  EXPECT_EQ(MessageOf([&] { EngineMoveFolder(a, a); }),
            Wrapped(QStringLiteral("NorkaEngineMoveFolder"), Wrapped(check, cannot(a, a, "移動"))));
  // The album is still under root after the refused move, so the check runs before anything moves.
  EXPECT_EQ(a->Parent(), root);
  EXPECT_EQ(
      MessageOf([&] { EngineCopyFolder(a, a1); }),
      Wrapped(QStringLiteral("NorkaEngineCopyFolder"), Wrapped(check, cannot(a, a1, "コピー"))));
  // The refused copy made no child either.
  EXPECT_EQ(a1->ChildCount(), 0);

  // Deleting or renaming the root album or the volume root is refused, and a null folder names its
  // role. The engine operations wrap the check's message once more, under a check name of their
  // own for delete and for rename.
  struct TRootCase {
    TCustomFolder* Folder;
    QString Expected;
  } deletes[] = {{root, QStringLiteral("%1 を削除することはできません。").arg(root->GetPath())},
                 {volume, QStringLiteral("/ を削除することはできません。")},
                 {nullptr, QStringLiteral("削除対象 が指定されていません。")}},
    renames[] = {{root, QStringLiteral("%1 をリネームすることはできません。").arg(root->GetPath())},
                 {volume, QStringLiteral("/ をリネームすることはできません。")},
                 {nullptr, QStringLiteral("リネーム対象 が指定されていません。")}};
  for (const TRootCase& c : deletes) {
    EXPECT_EQ(MessageOf([&] { CheckDeleteFolder(c.Folder); }),
              Wrapped(QStringLiteral("CheckDeleteFolder"), c.Expected));
    EXPECT_EQ(MessageOf([&] { EngineDeleteFolder(c.Folder); }),
              Wrapped(QStringLiteral("NorkaEngineDeleteFolder"),
                      Wrapped(QStringLiteral("CheckDeleteFolder"), c.Expected)));
  }
  for (const TRootCase& c : renames)
    EXPECT_EQ(MessageOf([&] { EngineRenameFolder(c.Folder, QStringLiteral("x")); }),
              Wrapped(QStringLiteral("NorkaEngineRenameFolder"),
                      Wrapped(QStringLiteral("CheckRenameFolder"), c.Expected)));
  // The root album survives every refused delete and rename.
  EXPECT_EQ(NorkaAlbums()->GetRootAlbum(0), root);

  const QString none = FDisk + QStringLiteral("/none");
  // A path that does not exist raises its own message, which holds the path and is not wrapped.
  EXPECT_EQ(MessageOf([&] { GetFolderByPath(none); }),
            QStringLiteral("セットされたFolderPath( %1 )は存在しません。").arg(none));
  // CheckAssigned names the role it was given, also unwrapped.
  EXPECT_EQ(MessageOf([&] { CheckAssigned(nullptr, QStringLiteral("X")); }),
            QStringLiteral("X が指定されていません。"));
}

TEST_F(EngineFolderOpsTest, RenameReplacesTheNineCharactersAndNeverOverwrites) {
  TFolder* folder = DiskFolder(QStringLiteral("old"));
  AddPhotos(folder, {"p.jpg"});
  TFolder* taken = DiskFolder(QStringLiteral("taken"));
  AddPhotos(taken, {"keep.jpg"});

  // Each of the characters in the example becomes '-'; the returned name is the one the folder now
  // has on disk.
  EXPECT_EQ(EngineRenameFolder(folder, QStringLiteral("a:b*c?d\"e<f>g|h\\i")),
            QStringLiteral("a-b-c-d-e-f-g-h-i"));
  EXPECT_EQ(folder->Path(), FDisk + QStringLiteral("/a-b-c-d-e-f-g-h-i"));
  EXPECT_TRUE(test::RawExists(Raw(FDisk) + "/a-b-c-d-e-f-g-h-i/p.jpg"));
  EXPECT_FALSE(test::RawExists(Raw(FDisk) + "/old"));
  ASSERT_EQ(ItemsOf(folder).size(), 1u);
  // The record's full path follows the new folder name without a new search.
  EXPECT_EQ(ItemsOf(folder)[0]->FullPath(), FDisk + QStringLiteral("/a-b-c-d-e-f-g-h-i/p.jpg"));

  const QString failed = Wrapped(QStringLiteral("NorkaEngineRenameFolder"),
                                 QStringLiteral("フォルダ名の変更に失敗しました。"));
  // Renaming onto an existing sibling fails with a plain message under the operation's name; the
  // sibling's file is untouched and the folder keeps its name.
  EXPECT_EQ(MessageOf([&] { EngineRenameFolder(folder, QStringLiteral("taken")); }), failed);
  EXPECT_EQ(test::ReadRaw(Raw(FDisk) + "/taken/keep.jpg"), "photo keep.jpg");
  EXPECT_EQ(folder->Name(), QStringLiteral("a-b-c-d-e-f-g-h-i"));
  // An empty name is refused before anything on disk changes.
  EXPECT_EQ(MessageOf([&] { EngineRenameFolder(folder, QString()); }),
            Wrapped(QStringLiteral("NorkaEngineRenameFolder"),
                    QStringLiteral("空白のフォルダ名は無効です。")));
  // The same name again is no change; a name that is not valid UTF-8 keeps its bytes.
  EXPECT_EQ(EngineRenameFolder(folder, folder->Name()), QStringLiteral("a-b-c-d-e-f-g-h-i"));
  // Renaming to a name whose bytes are not valid UTF-8 returns the same string, and the disk gets
  // exactly those bytes.
  const QString odd = core::AnsiToString("dir\xe9");
  EXPECT_EQ(EngineRenameFolder(folder, odd), odd);
  EXPECT_TRUE(test::RawExists(Raw(FDisk) + "/dir\xe9/p.jpg"));

  // Albums are made unique among their siblings instead.
  TAlbum* root = NorkaAlbums()->GetRootAlbum(0);
  // Album names collide after the replacement: "x:y" becomes "x-y", which exists, so "(1)" is
  // added.
  Album(root, QStringLiteral("x-y"));
  TAlbum* album = Album(root, QStringLiteral("other"));
  EXPECT_EQ(EngineRenameFolder(album, QStringLiteral("x:y")), QStringLiteral("x-y(1)"));
  EXPECT_EQ(album->Name(), QStringLiteral("x-y(1)"));
}

// Marks a record so that a carried-over record can be recognised.
void Mark(TCatalogItem* item, int seed) {
  // The star level cycles 1, 2, 3 (seed 4 gives 2); the print count ends at seed + 1 because the
  // loop runs seed + 1 times.
  item->SetStarLevel(uint8_t(1 + seed % 3));
  for (int i = 0; i <= seed; ++i) item->IncPrintCount();
  item->SetComment(QStringLiteral("comment %1").arg(seed));
  item->SetDeleteReserve(true);
}

void ExpectMarked(const TCatalogItem* item, int seed) {
  // An ASSERT failure here returns from this helper only; the caller goes on to its next record.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->StarLevel(), 1 + seed % 3);
  EXPECT_EQ(item->PrintCount(), seed + 1);
  EXPECT_EQ(item->Comment(), QStringLiteral("comment %1").arg(seed));
  EXPECT_TRUE(item->DeleteReserve());
}

TEST_F(EngineFolderOpsTest, CopyCarriesTheMarksOverToEqualCopiesAndAsksAboutConflicts) {
  TFolder* source = DiskFolder(QStringLiteral("src"));
  TFolder* sub = DiskFolder(QStringLiteral("src/sub"));
  AddPhotos(source, {"p1.jpg", kOddPhoto});
  AddPhotos(sub, {"p3.jpg"});
  // Seeds are given in ItemsOf order, source first and then sub, and the checks below walk in the
  // same order to pair each record with its seed.
  int seed = 0;
  for (TFolder* f : {source, sub})
    for (TCatalogItem* item : ItemsOf(f)) Mark(item, seed++);
  TFolder* target = DiskFolder(QStringLiteral("dst"));

  std::vector<core::TShellProgress> progress;
  std::vector<core::TShellConflict> asked;
  core::TShellFileHandlers handlers;
  // Returning true lets the copy go on; the cancel test below returns false.
  handlers.Progress = [&](const core::TShellProgress& p) {
    progress.push_back(p);
    return true;
  };
  // Overwrite for an existing folder merges into it; skip for an existing file. The second field
  // applies the answer to later conflicts, which is why the second copy asks only twice.
  handlers.Question = [&](const core::TShellConflict& q) {
    asked.push_back(q);
    return core::TShellDecision{q.Question == core::TShellQuestion::sqFolderExists
                                    ? core::TShellAnswer::saOverwrite
                                    : core::TShellAnswer::saSkip,
                                true};
  };
  SetFolderOperationHandlers(handlers);
  EngineCopyFolder(source, target);

  TFolder* copy = target->FindChild(QStringLiteral("src"));
  ASSERT_NE(copy, nullptr);
  ASSERT_FALSE(progress.empty());
  // Three files in all: two in src and one in sub.
  EXPECT_EQ(progress.back().FilesDone, 3);
  // A first copy into an empty target asks nothing.
  EXPECT_TRUE(asked.empty());
  seed = 0;
  for (TFolder* f : {source, sub}) {
    TFolder* copied = f == source ? copy : copy->FindChild(QStringLiteral("sub"));
    ASSERT_NE(copied, nullptr);
    for (TCatalogItem* item : ItemsOf(f)) {
      TCatalogItem* twin = copied->FindItem(item->FileName());
      // The copy gets a record of its own that carries the source's marks.
      ASSERT_NE(twin, item);
      ExpectMarked(twin, seed++);
      ExpectMarked(item, seed - 1);  // the source keeps its own
    }
  }
  EXPECT_TRUE(test::RawExists(Raw(copy->Path()) + '/' + kOddPhoto));

  // Again into the same place: the folder is merged after asking, the files skipped.
  EngineCopyFolder(source, target);
  ASSERT_EQ(asked.size(), 2u);  // the folder, then the first file "for all"
  EXPECT_EQ(asked[0].Question, core::TShellQuestion::sqFolderExists);
  EXPECT_EQ(asked[1].Question, core::TShellQuestion::sqFileExists);

  // Only equal files take the information: a copy whose size differs does not.
  TFolder* manual = DiskFolder(QStringLiteral("manual"));
  // A copy made by hand under "manual": the same files with their times copied, but p1.jpg longer
  // by "more", so only its size tells it apart from the source.
  const QByteArray copyPath = Raw(manual->Path()) + "/src";
  ASSERT_TRUE(QDir().mkdir(manual->Path() + QStringLiteral("/src")));
  for (TCatalogItem* item : ItemsOf(source)) {
    const QByteArray name = core::StringToAnsi(item->FileName());
    const QByteArray data = test::ReadRaw(Raw(source->Path()) + '/' + name);
    ASSERT_TRUE(test::WriteRaw(copyPath + '/' + name, name == "p1.jpg" ? data + "more" : data));
    ASSERT_TRUE(test::CopyRawTimes(Raw(source->Path()) + '/' + name, copyPath + '/' + name));
  }
  // CopiedFolder carries marks over for a copy made outside the engine; star level 0 on p1.jpg
  // shows that a file whose size differs takes nothing.
  CopiedFolder(source, manual);
  TFolder* made = manual->FindChild(QStringLiteral("src"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->FindItem(QStringLiteral("p1.jpg"))->StarLevel(), 0);
  const std::vector<TCatalogItem*> sourceItems = ItemsOf(source);
  // The index equals the seed because source's records were marked first, in this order, from seed
  // 0.
  for (size_t i = 0; i < sourceItems.size(); ++i)
    if (sourceItems[i]->FileName() != QStringLiteral("p1.jpg"))
      ExpectMarked(made->FindItem(sourceItems[i]->FileName()), int(i));
}

TEST_F(EngineFolderOpsTest, CopyCancelledBeforeItBeganLeavesNothingToCarry) {
  TFolder* source = DiskFolder(QStringLiteral("src"));
  AddPhotos(source, {"p1.jpg"});
  TFolder* target = DiskFolder(QStringLiteral("dst"));
  core::TShellFileHandlers handlers;
  handlers.Progress = [](const core::TShellProgress&) { return false; };
  SetFolderOperationHandlers(handlers);
  // Progress returning false cancels before the first file: the result says so, and neither a
  // folder object nor a disk folder appears.
  const core::TShellResult result = CopyFolder(source, target);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(target->FindChild(QStringLiteral("src")), nullptr);
  EXPECT_FALSE(test::RawExists(Raw(target->Path()) + "/src"));
}

// The same move within one file system, across a simulated and across a real second one.
TEST_F(EngineFolderOpsTest, MoveTakesTheRecordsAlongWithMarksRegistrationsAndHistory) {
  // A rename within one file system, a cross-device move forced by the CrossDevice hook, and a
  // real second file system when one exists.
  enum { kRename, kSimulated, kSecondFileSystem };
  for (int mode : {kRename, kSimulated, kSecondFileSystem}) {
    SCOPED_TRACE(mode);
    QString targetPath = FDisk + QStringLiteral("/dst%1").arg(mode);
    core::TShellFileTestHooks hooks;
    if (mode == kSimulated) hooks.CrossDevice = [](const QString&, const QString&) { return true; };
    if (mode == kSecondFileSystem) targetPath = OtherFileSystemFolder();
    if (targetPath.isEmpty()) continue;  // no second file system here
    core::SetShellFileTestHooks(hooks);
    ASSERT_TRUE(QDir().mkpath(targetPath));
    TFolder* target = GetFolderByPath(targetPath);

    TFolder* source = DiskFolder(QStringLiteral("src%1").arg(mode));
    TFolder* sub = DiskFolder(QStringLiteral("src%1/sub").arg(mode));
    AddPhotos(source, {"p1.jpg", kOddPhoto});
    AddPhotos(sub, {"p3.jpg"});
    // Album type 7 and registration slot 7 are used together here.
    TAlbum* registered =
        NorkaAlbums()->CreateAlbum(NorkaAlbums()->GetRootAlbum(7), 7, QStringLiteral("R"), {});
    // Source's two records, then sub's one, so records[2] is the photo checked in the moved sub.
    std::vector<TCatalogItem*> records = ItemsOf(source);
    records.push_back(ItemsOf(sub).at(0));
    for (size_t i = 0; i < records.size(); ++i) {
      Mark(records[i], int(i));
      records[i]->SetRegistrationAlbum(7, registered);
      records[i]->SetRegistrationName(7, QStringLiteral("R"));
    }
    // The keep flag is set on the source and must show on the moved folder.
    source->SetKeepFlag(true);
    TFolder* elsewhere = DiskFolder(QStringLiteral("elsewhere"));
    // The history holds source, an unrelated folder and sub in that order; after the move the
    // moved folders take their places in that order.
    NorkaHistorys()->Clear();
    NorkaHistorys()->Add(source);
    NorkaHistorys()->Add(elsewhere);
    NorkaHistorys()->Add(sub);

    EngineMoveFolder(source, target);

    // The moved folder is found under the source's name, while the source objects end up deleted;
    // the identical record pointers checked below show the records moved, not copies.
    TFolder* moved = target->FindChild(source->Name());
    ASSERT_NE(moved, nullptr);
    TFolder* movedSub = moved->FindChild(QStringLiteral("sub"));
    ASSERT_NE(movedSub, nullptr);
    EXPECT_FALSE(test::RawExists(Raw(FDisk) + "/src" + QByteArray::number(mode)));
    EXPECT_EQ(test::ReadRaw(Raw(moved->Path()) + '/' + kOddPhoto), "photo " + kOddPhoto);
    // The very records moved along, with everything they carried.
    std::vector<TCatalogItem*> now = ItemsOf(moved);
    now.push_back(ItemsOf(movedSub).at(0));
    ASSERT_EQ(now.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(now[i], records[i]);
      EXPECT_EQ(records[i]->Presence(), psPresent);
      ExpectMarked(records[i], int(i));
      EXPECT_EQ(records[i]->RegistrationAlbum(7), registered);
      EXPECT_EQ(records[i]->RegistrationName(7), QStringLiteral("R"));
    }
    EXPECT_EQ(records[2]->FullPath(), movedSub->Path() + QStringLiteral("/p3.jpg"));
    EXPECT_TRUE(moved->KeepFlag());
    EXPECT_TRUE(source->IsDeleted());
    EXPECT_TRUE(sub->IsDeleted());
    EXPECT_EQ(NorkaHistorys()->Folders(),
              (std::vector<TCustomFolder*>{moved, elsewhere, movedSub}));
  }
}

TEST_F(EngineFolderOpsTest, AMoveThatFailsLeavesTheSourceAndItsRecords) {
  TFolder* source = DiskFolder(QStringLiteral("src"));
  AddPhotos(source, {"p1.jpg", "p2.jpg"});
  const std::vector<TCatalogItem*> records = ItemsOf(source);
  TFolder* target = DiskFolder(QStringLiteral("dst"));
  core::TShellFileTestHooks hooks;
  hooks.CrossDevice = [](const QString&, const QString&) { return true; };
  // WriteFault returns the error to inject for a file, or 0 for a normal write; only p2.jpg fails,
  // after p1.jpg could already have been written.
  hooks.WriteFault = [](const QString& file, int64_t, int64_t) {
    return file.endsWith(QStringLiteral("p2.jpg")) ? ENOSPC : 0;
  };
  core::SetShellFileTestHooks(hooks);
  std::vector<core::TShellProblem> problems;
  core::TShellFileHandlers handlers;
  handlers.Problem = [&](const core::TShellProblem& p) { problems.push_back(p); };
  SetFolderOperationHandlers(handlers);

  // The failure reaches the Problem handler once, with its error code, and the move leaves both
  // source files, the folder and its records as they were.
  EngineMoveFolder(source, target);  // the problem goes to the user, not up as an error

  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Error, ENOSPC);
  EXPECT_EQ(test::ReadRaw(Raw(source->Path()) + "/p1.jpg"), "photo p1.jpg");
  EXPECT_EQ(test::ReadRaw(Raw(source->Path()) + "/p2.jpg"), "photo p2.jpg");
  EXPECT_FALSE(source->IsDeleted());
  EXPECT_EQ(ItemsOf(source), records);
  for (TCatalogItem* item : records) EXPECT_EQ(item->Presence(), psPresent);
}

TEST_F(EngineFolderOpsTest, DeleteSendsADiskFolderToTheTrashAndAnAlbumWithItsSubtree) {
  TFolder* parent = DiskFolder(QStringLiteral("parent"));
  TFolder* folder = DiskFolder(QStringLiteral("parent/gone"));
  AddPhotos(folder, {"p1.jpg", kOddPhoto});
  TFolder* sub = DiskFolder(QStringLiteral("parent/gone/sub"));
  AddPhotos(sub, {"p3.jpg"});

  // Refused at the confirmation: nothing happens.
  core::TShellFileHandlers refusing;
  // Cancel, with false in the second field, at the confirmation leaves the folder and its records
  // alone.
  refusing.Question = [](const core::TShellConflict&) {
    return core::TShellDecision{core::TShellAnswer::saCancel, false};
  };
  SetFolderOperationHandlers(refusing);
  EngineDeleteFolder(folder);
  EXPECT_FALSE(folder->IsDeleted());
  EXPECT_EQ(ItemsOf(folder).size(), 2u);

  // With no handlers set, the delete runs without a question.
  SetFolderOperationHandlers({});
  EngineDeleteFolder(folder);
  EXPECT_FALSE(test::RawExists(Raw(folder->Path())));
  // The trash lies under the data home set in SetUp: the folder's tree under files/ and a
  // .trashinfo under info/.
  const QByteArray trash = Raw(FHome) + "/data/Trash";
  EXPECT_EQ(test::ReadRaw(trash + "/files/gone/" + kOddPhoto), "photo " + kOddPhoto);
  EXPECT_TRUE(test::RawExists(trash + "/files/gone/sub/p3.jpg"));
  EXPECT_TRUE(test::RawExists(trash + "/info/gone.trashinfo"));
  // The tree let go of the folder and its photos.
  EXPECT_TRUE(folder->IsDeleted());
  EXPECT_TRUE(sub->IsDeleted());
  EXPECT_TRUE(ItemsOf(folder).empty());
  EXPECT_EQ(parent->FindChild(QStringLiteral("gone")), nullptr);

  TAlbum* root = NorkaAlbums()->GetRootAlbum(0);
  TAlbum* keep = Album(root, QStringLiteral("keep"));
  TAlbum* album = Album(root, QStringLiteral("A"));
  TAlbum* child = Album(album, QStringLiteral("A1"));
  Album(child, QStringLiteral("A11"));
  // Deleting an album takes its children and grandchildren with it; the sibling album stays.
  EngineDeleteFolder(album);
  EXPECT_TRUE(album->IsDeleted());
  EXPECT_FALSE(keep->IsDeleted());
  EXPECT_EQ(root->ChildCount(), 1);
}

TEST_F(EngineFolderOpsTest, AlbumsAreCopiedAndMovedWithinTheAlbumTree) {
  TAlbum* root = NorkaAlbums()->GetRootAlbum(0);
  TAlbum* a = Album(root, QStringLiteral("A"));
  Album(a, QStringLiteral("A1"));
  TAlbum* b = Album(root, QStringLiteral("B"));

  // The copy puts A with its child under B and leaves A under root.
  EngineCopyFolder(a, b);
  ASSERT_EQ(b->ChildCount(), 1);
  TAlbum* copy = b->ChildAt(0);
  EXPECT_EQ(copy->Name(), QStringLiteral("A"));
  ASSERT_EQ(copy->ChildCount(), 1);
  EXPECT_EQ(copy->ChildAt(0)->Name(), QStringLiteral("A1"));
  EXPECT_EQ(a->Parent(), root);

  // The move finds "A" taken by the copy and renames the moved album "A(1)"; its child goes with
  // it.
  EngineMoveFolder(a, b);
  EXPECT_EQ(a->Parent(), b);
  EXPECT_EQ(a->Name(), QStringLiteral("A(1)"));  // unique beside the copy
  EXPECT_EQ(a->ChildCount(), 1);
}

TEST_F(EngineFolderOpsTest, ShowSourceFolderMarksAnExistingFolderOnly) {
  DiskFolder(QStringLiteral("shown"));
  // Trailing and doubled slashes are dropped, so "/shown//" finds the folder and sets its display
  // state to 1; an absent path raises nothing and makes no folder object.
  ShowSourceFolder(FDisk + QStringLiteral("/shown//"));
  EXPECT_EQ(GetFolderByPath(FDisk + QStringLiteral("/shown"))->GetDisplayState(), 1);
  EXPECT_NO_THROW(ShowSourceFolder(FDisk + QStringLiteral("/absent/")));
  TFolder* disk = GetFolderByPath(FDisk);
  EXPECT_EQ(disk->FindChild(QStringLiteral("absent")), nullptr);
}

}  // namespace
}  // namespace marlo::engine
