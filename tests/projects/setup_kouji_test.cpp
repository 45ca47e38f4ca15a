/*
 * Tests the project set-up wizard and its helpers: project-name and source-path checks, listing,
 * importing and deleting folder-data masters, and the three album trees the wizard works with.
 * These are a master tree read from a file, a working tree the user edits, and the engine's
 * destination tree that working albums are bound to. Edits stay in the working tree and a removal
 * list until Apply renames, creates and deletes engine albums. StoreKoujiItem then records the
 * name and the ServerPath key under which the project's tree is found again. The fixture holds one
 * project 現場A, a program-master folder and a user-master folder.
 */
#include "projects/setup_kouji.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/test_support.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/kouji_items.h"
#include "projects/folder_lines.h"

namespace marlo::projects {
namespace {

using engine::TAlbum;
using engine::TAlbumList;

// Each literal is decoded as UTF-8, so Japanese titles survive.
QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* line : lines) out << QString::fromUtf8(line);
  return out;
}

// "Root" then each child as "Root/Child", depth first in child order.
QStringList Paths(const TAlbum* album, const QString& prefix = QString()) {
  QStringList out;
  // A null album gives an empty list, so a missing tree fails the comparison instead of crashing.
  if (album == nullptr) return out;
  // The root has no prefix, so paths start with its bare name.
  const QString self = prefix.isEmpty() ? album->Name() : prefix + u'/' + album->Name();
  out << self;
  for (int i = 0; i < album->ChildCount(); ++i) out << Paths(album->ChildAt(i), self);
  return out;
}

TAlbum* Child(const TAlbum* album, const char* name) {
  // Null when no child has that name.
  return TAlbumList::FindChildByName(album, QString::fromUtf8(name));
}

// A photo folder (outliving the albums), the engine's albums, a project list with one project
// "現場A" and a folder of masters.
class SetupKoujiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 現場A exists before every test, so name checks have a duplicate to find.
    FProjects.FindKoujiItem(QStringLiteral("現場A"), QStringLiteral("/src/a"), true,
                            QStringLiteral("現場A"));
    FMasterFolder = test::MakeTempFolder(QStringLiteral("masters"));
    FUserFolder = test::MakeTempFolder(QStringLiteral("user"));
  }
  QString WriteMaster(const QString& folder, const QString& file, const QStringList& lines) {
    const QString path = folder + u'/' + file;
    // The master's root name is taken from the lines themselves.
    WriteFolderDataLines(lines, path, FolderLinesRootName(lines));
    return path;
  }
  // The engine tree of 現場A: 現場A / 着工前 / 全景, 現場A / 完成.
  TAlbum* MakeEngineTree() {
    // Backslash-separated paths create the missing intermediate albums, so 着工前 comes from the
    // second call.
    TAlbum* root = FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("現場A"));
    FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("現場A\\着工前\\全景"));
    FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("現場A\\完成"));
    return root;
  }

  // Declared first, it is destroyed last, because members are destroyed in reverse order; it
  // therefore outlives the albums that hold its photos.
  engine::TFolder FPhotoFolder{QStringLiteral("/photos")};
  TAlbumList FAlbums;
  engine::TKoujiItems FProjects;
  QString FMasterFolder;
  QString FUserFolder;
};

TEST_F(SetupKoujiTest, NameCheckFollowsTheRulesInOrder) {
  struct Case {
    const char* name;
    const char* atStart;
    bool isNew;
    TKoujiNameState state;
  };
  // The checks run in order: empty, then bad characters, then duplicates. Duplicates ignore letter
  // case (現場a matches 現場A) but not width (現場Ａ is allowed). When editing, the name held at the
  // start is exempt even in another case, while another project's name is still a duplicate. ソ表 is
  // allowed, so the check works on characters, not encoded bytes.
  const Case cases[] = {
      {"", "", true, TKoujiNameState::Empty},
      {"a:b", "", true, TKoujiNameState::BadChar},  // the colon counts though unlisted
      {"a\"b", "", true, TKoujiNameState::BadChar},
      {"x*", "", true, TKoujiNameState::BadChar},
      {"x|", "", true, TKoujiNameState::BadChar},
      {"ソ表", "", true, TKoujiNameState::Ok},  // double-byte names whose bytes hold 0x5C
      {"現場Ａ", "", true, TKoujiNameState::Ok},
      {"現場A", "", true, TKoujiNameState::Duplicate},
      {"現場a", "", true, TKoujiNameState::Duplicate},
      {"現場a", "現場A", false, TKoujiNameState::Ok},  // own name in another case
      {"現場A", "現場B", false, TKoujiNameState::Duplicate},
  };
  for (const Case& c : cases) {
    const TKoujiNameCheck check =
        CheckKoujiName(QString::fromUtf8(c.name), QString::fromUtf8(c.atStart), c.isNew, FProjects);
    EXPECT_EQ(check.State, c.state) << c.name;
    // Only the Empty and Ok states come without a message.
    EXPECT_EQ(check.Message.isEmpty(),
              c.state == TKoujiNameState::Empty || c.state == TKoujiNameState::Ok)
        << c.name;
  }
  // The message lists the forbidden characters in full-width form.
  EXPECT_EQ(CheckKoujiName(QStringLiteral("a?"), QString(), true, FProjects).Message,
            QStringLiteral("＊,？,￥,／,＜,＞,｜ は工事名に使用できません。\r\n\r\n"
                           "　別の工事名を指定してください。"));
  EXPECT_EQ(CheckKoujiName(QStringLiteral("現場a"), QString(), true, FProjects).Message,
            QStringLiteral("工事名「 現場a 」は、すでに登録されています。\r\n\r\n"
                           "　別の工事名を指定してください。"));
}

TEST_F(SetupKoujiTest, SourcePathMustBeAnExistingFolder) {
  // Empty, missing and file paths are all rejected; only an existing folder passes.
  EXPECT_FALSE(IsValidSourcePath(QString()));
  EXPECT_FALSE(IsValidSourcePath(FMasterFolder + QStringLiteral("/missing")));
  const QString file = WriteMaster(FMasterFolder, QStringLiteral("f.fd"), Lines({"1,\"R\",0"}));
  EXPECT_FALSE(IsValidSourcePath(file));
  EXPECT_TRUE(IsValidSourcePath(FMasterFolder));
}

TEST_F(SetupKoujiTest, MasterListTakesProgramThenUserMastersAndSkipsForeignFiles) {
  // a.fd is written after b.fd yet is listed first, so program masters are sorted rather than kept
  // in write order.
  WriteMaster(FMasterFolder, QStringLiteral("b.fd"), Lines({"1,\"Bee\",0"}));
  WriteMaster(FMasterFolder, QStringLiteral("a.fd"), Lines({"1,\"Ay\",0"}));
  test::WriteWholeFile(FMasterFolder + QStringLiteral("/junk.fd"), QByteArray(300, 'x'));
  WriteMaster(FUserFolder, QStringLiteral("u.fd"), Lines({"1,\"Mine\",0"}));
  TSetupKoujiWizard wizard(FAlbums, QString());
  wizard.ListupMasters(FMasterFolder, FUserFolder);
  // The junk file is skipped, and the user master follows the program masters.
  ASSERT_EQ(wizard.Masters().size(), 3u);
  EXPECT_EQ(wizard.Masters()[0]->Title, QStringLiteral("Ay"));
  EXPECT_EQ(wizard.Masters()[1]->Title, QStringLiteral("Bee"));
  EXPECT_EQ(wizard.Masters()[2]->Title, QStringLiteral("Mine"));
  EXPECT_EQ(wizard.Masters()[0]->IsUserMaster, 0);
  EXPECT_EQ(wizard.Masters()[2]->IsUserMaster, 1);
  // Only user masters can be deleted.
  EXPECT_FALSE(wizard.DeleteMaster(wizard.Masters()[0].get()));
  EXPECT_TRUE(wizard.DeleteMaster(wizard.Masters()[2].get()));
  EXPECT_EQ(wizard.Masters().size(), 2u);
  EXPECT_FALSE(QFileInfo::exists(FUserFolder + QStringLiteral("/u.fd")));
}

TEST_F(SetupKoujiTest, ImportNeverOverwritesAndRefusesForeignFiles) {
  const QString source = WriteMaster(FMasterFolder, QStringLiteral("a.fd"), Lines({"1,\"A\",0"}));
  TSetupKoujiWizard wizard(FAlbums, QString());
  TFolderDataItem* first = wizard.ImportMaster(source, FUserFolder);
  // A second import of the same file is saved as a(1).fd rather than overwriting a.fd.
  TFolderDataItem* second = wizard.ImportMaster(source, FUserFolder);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(QFileInfo(first->FileName).fileName(), QStringLiteral("a.fd"));
  EXPECT_EQ(QFileInfo(second->FileName).fileName(), QStringLiteral("a(1).fd"));
  EXPECT_EQ(second->IsUserMaster, 1);
  EXPECT_EQ(second->Title, QStringLiteral("A"));
  const QString junk = FMasterFolder + QStringLiteral("/junk.fd");
  test::WriteWholeFile(junk, QByteArray(10, 'x'));
  // A file too short to be a master gives null and is not added, so the list keeps its two
  // entries.
  EXPECT_EQ(wizard.ImportMaster(junk, FUserFolder), nullptr);
  EXPECT_EQ(wizard.Masters().size(), 2u);
}

TEST_F(SetupKoujiTest, MasterTreePutsBadParentNumbersUnderTheRoot) {
  const QString path = WriteMaster(FMasterFolder, QStringLiteral("m.fd"),
                                   Lines({"1,\"M\",0", "2,\"A\",1", "3,\"A1\",2", "4,\"Far\",99",
                                          "5,\"Later\",6", "6,\"B\",1"}));
  TSetupKoujiWizard wizard(FAlbums, QString());
  TFolderDataItem item{0, path, QStringLiteral("M")};
  TAlbum* root = wizard.LoadMasterTree(&item);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->AlbumType(), kMasterTreeAlbumType);
  EXPECT_EQ(Paths(root), (QStringList{"M", "M/A", "M/A/A1", "M/Far", "M/Later", "M/B"}));
  // The master tree stays out of the engine.
  EXPECT_EQ(FAlbums.GetRootAlbum(kMasterTreeAlbumType)->ChildCount(), 0);
  TFolderDataItem missing{0, path + QStringLiteral("x"), QString()};
  EXPECT_EQ(wizard.LoadMasterTree(&missing), nullptr);
  // A failed load leaves no master root.
  EXPECT_EQ(wizard.MasterRoot(), nullptr);
}

TEST_F(SetupKoujiTest, NewProjectFromAMasterReachesTheEngineOnlyOnApply) {
  const QString path =
      WriteMaster(FMasterFolder, QStringLiteral("m.fd"),
                  Lines({"1,\"M\",0", "2,\"着工前\",1", "3,\"全景\",2", "4,\"完成\",1"}));
  TAlbum* destinations = FAlbums.GetRootAlbum(kDestinationAlbumType);
  {
    TSetupKoujiWizard wizard(FAlbums, QString());
    TFolderDataItem item{0, path, QStringLiteral("M")};
    TAlbum* master = wizard.LoadMasterTree(&item);
    TAlbum* working = wizard.LoadWorkingTree(QStringLiteral("新現場"));
    ASSERT_NE(working, nullptr);
    // Adding the master root returns the working root, and adding it again merges by name instead
    // of duplicating.
    EXPECT_EQ(wizard.AddMasterFolder(master), working);
    EXPECT_EQ(wizard.AddMasterFolder(master), working);  // twice merges
    EXPECT_EQ(Paths(working),
              (QStringList{"新現場", "新現場/着工前", "新現場/着工前/全景", "新現場/完成"}));
    // Only the empty root exists until the wizard is applied; cancelling leaves it so.
    TAlbum* engineRoot = Child(destinations, "新現場");
    ASSERT_NE(engineRoot, nullptr);
    EXPECT_EQ(engineRoot->ChildCount(), 0);
  }
  // The first wizard is gone without Apply, and the engine root is still empty.
  EXPECT_EQ(Child(destinations, "新現場")->ChildCount(), 0);

  TSetupKoujiWizard wizard(FAlbums, QString());
  TFolderDataItem item{0, path, QStringLiteral("M")};
  TAlbum* master = wizard.LoadMasterTree(&item);
  wizard.LoadWorkingTree(QStringLiteral("新現場"));
  // Adding a deep folder brings its ancestors, not its siblings.
  TAlbum* counterpart = wizard.AddMasterFolder(Child(Child(master, "着工前"), "全景"));
  ASSERT_NE(counterpart, nullptr);
  EXPECT_EQ(counterpart->Name(), QStringLiteral("全景"));
  // A folder added from a master has no engine album until Apply.
  EXPECT_EQ(wizard.BoundAlbum(counterpart), nullptr);
  TAlbum* engineRoot = wizard.Apply();
  EXPECT_EQ(engineRoot, Child(destinations, "新現場"));
  EXPECT_EQ(Paths(engineRoot), (QStringList{"新現場", "新現場/着工前", "新現場/着工前/全景"}));
  EXPECT_EQ(engineRoot->ChildAt(0)->AlbumType(), kDestinationAlbumType);
}

TEST_F(SetupKoujiTest, EditingRenamesCreatesAndRemovesOnApply) {
  TAlbum* engineRoot = MakeEngineTree();
  TAlbum* engineBefore = Child(engineRoot, "着工前");
  TAlbum* engineDone = Child(engineRoot, "完成");
  // Editing 現場A: the working tree is a typed copy of the engine tree, each album bound to its
  // engine counterpart.
  TSetupKoujiWizard wizard(FAlbums, QStringLiteral("現場A"));
  TAlbum* working = wizard.LoadWorkingTree(QStringLiteral("現場A"));
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working->AlbumType(), kWorkingTreeAlbumType);
  EXPECT_EQ(Paths(working), Paths(engineRoot));
  EXPECT_EQ(wizard.BoundAlbum(working), engineRoot);
  EXPECT_EQ(wizard.BoundAlbum(Child(working, "着工前")), engineBefore);

  TAlbum* made = wizard.CreateFolder(working);
  EXPECT_EQ(made->Name(), QStringLiteral("新しいフォルダ"));
  // A second new folder gets (2), whereas a clashing rename below gets (1).
  EXPECT_EQ(wizard.CreateFolder(working)->Name(), QStringLiteral("新しいフォルダ(2)"));
  EXPECT_EQ(wizard.RenameFolder(made, QStringLiteral("完成")), QStringLiteral("完成(1)"));
  // A backslash would split the engine path, so it becomes a hyphen; renaming to its own name
  // keeps it unchanged.
  EXPECT_EQ(wizard.RenameFolder(Child(working, "着工前"), QStringLiteral("着工前\\後")),
            QStringLiteral("着工前-後"));
  EXPECT_EQ(wizard.RenameFolder(Child(working, "完成"), QStringLiteral("完成")),
            QStringLiteral("完成"));
  EXPECT_TRUE(wizard.DeleteFolder(Child(working, "新しいフォルダ(2)")));
  EXPECT_FALSE(wizard.DeleteFolder(working));  // never the root
  // Deleting a folder made in the wizard queues nothing, and the root is refused.
  EXPECT_TRUE(wizard.RemovalList().empty());   // made here: nothing to remove
  EXPECT_TRUE(wizard.DeleteFolder(Child(working, "完成")));
  EXPECT_EQ(wizard.RemovalList(), std::vector<TAlbum*>{engineDone});

  // Nothing reached the engine yet.
  EXPECT_EQ(Paths(engineRoot),
            (QStringList{"現場A", "現場A/着工前", "現場A/着工前/全景", "現場A/完成"}));
  // Coming back with a new name renames only the root and keeps the edits.
  working = wizard.LoadWorkingTree(QStringLiteral("現場B"));
  EXPECT_EQ(Paths(working),
            (QStringList{"現場B", "現場B/着工前-後", "現場B/着工前-後/全景", "現場B/完成(1)"}));
  EXPECT_TRUE(wizard.DeleteFolder(Child(working, "完成(1)")));
  EXPECT_EQ(wizard.RemovalList(), std::vector<TAlbum*>{engineDone});  // kept across the visit
  // A folder created and deleted again leaves no trace.
  wizard.DeleteFolder(wizard.CreateFolder(working));
  EXPECT_TRUE(wizard.DeleteFolder(nullptr) == false);

  EXPECT_EQ(wizard.Apply(), engineRoot);
  EXPECT_EQ(Paths(engineRoot), (QStringList{"現場B", "現場B/着工前-後", "現場B/着工前-後/全景"}));
  // The engine album is renamed in place, so photos bound to it stay.
  EXPECT_EQ(Child(engineRoot, "着工前-後"), engineBefore);  // renamed, not replaced
  EXPECT_TRUE(engineDone->IsDeleted());
}

TEST_F(SetupKoujiTest, RemovalListIsAppliedAndCaseOnlyRenamesKeepTheEngineName) {
  TAlbum* engineRoot = MakeEngineTree();
  TAlbum* engineDone = Child(engineRoot, "完成");
  FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("現場A\\abc"));
  TSetupKoujiWizard wizard(FAlbums, QStringLiteral("現場A"));
  TAlbum* working = wizard.LoadWorkingTree(QStringLiteral("現場A"));
  // A change of letter case only leaves the engine name as it was (abc), as the expected paths
  // show.
  wizard.RenameFolder(Child(working, "abc"), QStringLiteral("ABC"));
  ASSERT_TRUE(wizard.DeleteFolder(Child(working, "完成")));
  wizard.Apply();
  EXPECT_TRUE(engineDone->IsDeleted());
  EXPECT_EQ(Paths(engineRoot),
            (QStringList{"現場A", "現場A/着工前", "現場A/着工前/全景", "現場A/abc"}));
}

// Renaming a project to a name whose destination root already exists (left by a cancelled
// set-up, or holding a tree of its own): the project must end up with the tree it had.
TEST_F(SetupKoujiTest, RenamedProjectKeepsItsTreeBesideAnAlbumOfTheNewName) {
  // The leftover root 現場X is either empty or holds a folder of its own; both cases must keep the
  // project's own tree.
  for (const bool leftoverHoldsAFolder : {false, true}) {
    SCOPED_TRACE(leftoverHoldsAFolder);
    TAlbumList albums;
    engine::TKoujiItems projects;
    engine::TKoujiItem* item = projects.FindKoujiItem(
        QStringLiteral("現場A"), QStringLiteral("/src/a"), true, QStringLiteral("現場A"));
    TAlbum* engineRoot =
        albums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("現場A\\着工前"))
            ->Parent();
    TAlbum* leftover =
        albums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("現場X"));
    if (leftoverHoldsAFolder) leftover->FindOrCreateChild(QStringLiteral("別"));

    TSetupKoujiWizard wizard(albums, item->KoujiName(), item->ServerPath());
    wizard.LoadWorkingTree(QStringLiteral("現場X"));
    // Apply returns the project's original engine root, not the leftover album of the new name.
    EXPECT_EQ(wizard.Apply(), engineRoot);
    EXPECT_EQ(
        wizard.StoreKoujiItem(projects, item, QStringLiteral("現場X"), QStringLiteral("/src/a")),
        item);
    EXPECT_EQ(item->KoujiName(), QStringLiteral("現場X"));
    // The project's key finds the tree it had, not the other album.
    EXPECT_EQ(albums.FindAlbumByPath(QStringLiteral("仕分先\\") + item->ServerPath()), engineRoot);
    // The root's name depends on the case, so the expected paths are built from it.
    EXPECT_EQ(Paths(engineRoot),
              (QStringList{engineRoot->Name(), engineRoot->Name() + QStringLiteral("/着工前")}));
    if (leftoverHoldsAFolder) {
      // The leftover holds a folder, so it is kept, and the project's key becomes 現場X(1).
      EXPECT_EQ(item->ServerPath(), QStringLiteral("現場X(1)"));
      EXPECT_FALSE(leftover->IsDeleted());
      EXPECT_EQ(Paths(leftover), (QStringList{"現場X", "現場X/別"}));
      // Its key is taken: a new project of that name would find this tree.
      EXPECT_EQ(CheckKoujiName(QStringLiteral("現場X(1)"), QString(), true, projects).State,
                TKoujiNameState::Duplicate);
    } else {
      // The empty leftover is deleted and its name is free for the key.
      EXPECT_EQ(item->ServerPath(), QStringLiteral("現場X"));
      EXPECT_TRUE(leftover->IsDeleted());
    }
    // Editing it again loads that tree.
    TSetupKoujiWizard again(albums, item->KoujiName(), item->ServerPath());
    // A new wizard given the stored name and key binds straight to the original tree.
    EXPECT_EQ(again.BoundAlbum(again.LoadWorkingTree(item->KoujiName())), engineRoot);
  }
}

// "A工事" and "Ａ工事" are two projects, each with its own destination tree.
TEST_F(SetupKoujiTest, AHalfWidthNameBesideItsFullWidthFormGetsItsOwnTree) {
  TAlbum* other = FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, QStringLiteral("Ａ工事"));
  FProjects.FindKoujiItem(QStringLiteral("Ａ工事"), QString(), true, QStringLiteral("Ａ工事"));
  // Duplicates ignore case but not width, so A工事 is Ok beside Ａ工事.
  EXPECT_EQ(CheckKoujiName(QStringLiteral("A工事"), QString(), true, FProjects).State,
            TKoujiNameState::Ok);
  TSetupKoujiWizard wizard(FAlbums, QString());
  TAlbum* working = wizard.LoadWorkingTree(QStringLiteral("A工事"));
  // The working tree must not bind to the full-width album.
  EXPECT_NE(wizard.BoundAlbum(working), other);
  wizard.CreateFolder(working);
  TAlbum* root = wizard.Apply();
  EXPECT_NE(root, other);
  EXPECT_EQ(root->Name(), QStringLiteral("A工事"));
  EXPECT_EQ(other->ChildCount(), 0);
  // With no existing item, StoreKoujiItem makes a new project, keyed by its own name.
  EXPECT_EQ(
      wizard.StoreKoujiItem(FProjects, nullptr, QStringLiteral("A工事"), QString())->ServerPath(),
      QStringLiteral("A工事"));
}

TEST_F(SetupKoujiTest, HoldsPhotosLooksAtTheBoundEngineAlbumsBelow) {
  TAlbum* engineRoot = MakeEngineTree();
  bool created = false;
  engine::TCatalogItem* photo = FPhotoFolder.FindOrCreateItem(QStringLiteral("p.jpg"), created);
  photo->SetFileKind(1);
  // The photo is added only to 全景 in the engine tree.
  Child(Child(engineRoot, "着工前"), "全景")->AddMember(photo, -1);
  TSetupKoujiWizard wizard(FAlbums, QStringLiteral("現場A"));
  TAlbum* working = wizard.LoadWorkingTree(QStringLiteral("現場A"));
  // HoldsPhotos looks at the whole subtree of the bound engine album, so 着工前 and the root report
  // the photo in 全景. 完成 and a new, unbound folder do not.
  EXPECT_TRUE(wizard.HoldsPhotos(Child(working, "着工前")));
  EXPECT_TRUE(wizard.HoldsPhotos(working));
  EXPECT_FALSE(wizard.HoldsPhotos(Child(working, "完成")));
  EXPECT_FALSE(wizard.HoldsPhotos(wizard.CreateFolder(working)));
}

TEST_F(SetupKoujiTest, SavedWorkingTreeReadsBackAsAMaster) {
  MakeEngineTree();
  TSetupKoujiWizard wizard(FAlbums, QStringLiteral("現場A"));
  TAlbum* working = wizard.LoadWorkingTree(QStringLiteral("現場A"));
  const QString path = FUserFolder + QStringLiteral("/saved.fd");
  // The working root's name is passed as the title written into the master.
  ASSERT_TRUE(wizard.SaveWorkingTree(path, working->Name()));
  // An empty program folder means only the saved user master is listed.
  wizard.ListupMasters(QString(), FUserFolder);
  ASSERT_EQ(wizard.Masters().size(), 1u);
  EXPECT_EQ(wizard.Masters()[0]->Title, QStringLiteral("現場A"));
  // Reloading the saved master reproduces the working tree path for path.
  EXPECT_EQ(Paths(wizard.LoadMasterTree(wizard.Masters()[0].get())), Paths(working));
}

}  // namespace
}  // namespace marlo::projects
