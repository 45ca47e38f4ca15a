/*
 * Checks in-memory album behaviour: the fixed root per type, path lookup and creation, the
 * case-only name identity rule, moves and copies with their depth and subtree limits, member sets
 * and kind filters, pruning and its effect on photo registrations, change events, and readers
 * running alongside changes. Albums are made through TAlbumList under its roots, and photos come
 * from a TFolder. TEventLog records what a change handler set on an album or on the list receives.
 * Kind filters are bit masks with bit 1<<FileKind, so 0x02 selects kind 1.
 */
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/kouji_items.h"

namespace marlo::engine {
namespace {

using Event = std::tuple<TCustomFolder*, TFolderUpdateType, intptr_t>;

// Collects what albums send through their change handler.
struct TEventLog {
  // Kept in arrival order as (folder, update type, argument).
  std::vector<Event> Events;
  // The plain function the handler calls. context is the TEventLog that Handler() passed in.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t arg) {
    static_cast<TEventLog*>(context)->Events.emplace_back(folder, code, arg);
  }
  TFolderChangeHandler Handler() { return {&Proc, this}; }
  // Returns only the events whose folder matches, in their original order.
  std::vector<Event> Of(const TCustomFolder* folder) const {
    std::vector<Event> found;
    for (const Event& e : Events)
      if (std::get<0>(e) == folder) found.push_back(e);
    return found;
  }
};

// Display names in the order GetChildren returns, which the tests treat as attach order.
std::vector<QString> ChildNames(const TAlbum* album) {
  std::vector<TCustomFolder*> children;
  album->GetChildren(children);
  std::vector<QString> names;
  for (TCustomFolder* c : children) names.push_back(c->GetDisplayName());
  return names;
}

// An album list and a disk folder holding photos (folder before list: the list goes first).
class AlbumListTest : public ::testing::Test {
 protected:
  // A repeated name returns the existing photo, and its kind is set again.
  TCatalogItem* Photo(const QString& name, uint8_t kind = 1) {
    bool created = false;
    TCatalogItem* item = FFolder.FindOrCreateItem(name, created);
    item->SetFileKind(kind);
    return item;
  }
  TAlbum* Root(int type) { return FList.GetRootAlbum(type); }

  TFolder FFolder{QStringLiteral("/photos")};
  TAlbumList FList;
};

TEST_F(AlbumListTest, NewListHoldsFourteenRootsNamedByType) {
  const char16_t* const names[] = {
      u"アルバム",     u"類似画像検索", u"File情報検索", u"同位置検索", u"インデックス検索",
      u"Exif情報検索", u"トレイ",       u"仕分用",       u"検査用",     u"仕分先",
      u"WORK4",        u"WORK5",        u"WORK6",        u"不明"};
  for (int type = 0; type < kAlbumTypeCount; ++type) {
    SCOPED_TRACE(type);
    TAlbum* root = Root(type);
    ASSERT_NE(root, nullptr);
    const QString name = QString::fromUtf16(names[type]);
    EXPECT_EQ(root->Name(), name);
    EXPECT_EQ(root->GetTypeName(), name);
    EXPECT_EQ(root->GetPath(), name);
    EXPECT_EQ(root->Location(), name + QStringLiteral("を格納します。"));
    EXPECT_EQ(root->ImageIndex(), type);
    // Types 1 and 3 have folder kind 4, and every other root has 3.
    EXPECT_EQ(root->FolderKind(), (type == 1 || type == 3) ? 4 : 3);
    EXPECT_FALSE(root->HasChildren());
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_TRUE(FList.IsRootAlbum(root));
    // Roots cannot be deleted.
    EXPECT_FALSE(FList.TryDeleteAlbum(root));
  }
  // Valid types are 0..13, so 14 has no root and its type name is "Error".
  EXPECT_EQ(FList.GetRootAlbum(14), nullptr);
  EXPECT_EQ(AlbumTypeName(14), QStringLiteral("Error"));
  EXPECT_EQ(FList.FindAlbumByPath(QStringLiteral("仕分先")), Root(9));
  // Lookup ignores surrounding backslashes and letter case, so "\\work4\\" finds the WORK4 root.
  EXPECT_EQ(FList.FindAlbumByPath(QStringLiteral("\\work4\\")), Root(10));
  EXPECT_EQ(FList.FindAlbumByPath(QString()), nullptr);
  // A prefix of a root name does not match.
  EXPECT_EQ(FList.FindAlbumByPath(QStringLiteral("仕分")), nullptr);
}

TEST_F(AlbumListTest, FindOrCreateByPathCreatesOnceAndFindsIgnoringCase) {
  TAlbum* b = FList.FindOrCreateAlbumByPath(9, QStringLiteral("A\\B"));
  ASSERT_NE(b, nullptr);
  TAlbum* a = b->Parent();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Parent(), Root(9));
  EXPECT_EQ(a->AlbumType(), 9);
  EXPECT_EQ(b->AlbumType(), 9);
  // Intermediate albums are created with an empty location.
  EXPECT_TRUE(a->Location().isEmpty());
  EXPECT_EQ(b->GetPath(), QStringLiteral("仕分先\\A\\B"));
  EXPECT_EQ(FList.FindOrCreateAlbumByPath(9, QStringLiteral("A\\B")), b);
  // A leading backslash and a doubled separator add no path levels, and case is ignored, so this
  // returns the same b without creating anything.
  EXPECT_EQ(FList.FindOrCreateAlbumByPath(9, QStringLiteral("\\a\\\\b")), b);
  EXPECT_EQ(Root(9)->ChildCount(), 1);
  EXPECT_EQ(a->ChildCount(), 1);
  EXPECT_EQ(FList.FindAlbumByPath(QStringLiteral("仕分先\\a\\B")), b);
  EXPECT_EQ(FList.FindAlbumByPath(QStringLiteral("仕分先\\A\\C")), nullptr);
  EXPECT_EQ(FList.FindOrCreateAlbumByPath(9, QString()), nullptr);
  // Both an empty path and type 14, which has no root, give nullptr.
  EXPECT_EQ(FList.FindOrCreateAlbumByPath(14, QStringLiteral("A")), nullptr);
}

TEST_F(AlbumListTest, NamesAreMadeUniqueAmongSiblings) {
  const struct {
    const char* Given;
    const char* Expected;
  } cases[] = {{"A", "A"},        {"A", "A(1)"},       {"a", "a(2)"}, {"x\\y", "x-y"},
               {"x-y", "x-y(1)"}, {"A(1)", "A(1)(1)"}, {"", ""},      {"\\", "-"}};
  TAlbum* parent = FList.CreateAlbum(Root(0), 0, QStringLiteral("P"), QString());
  std::vector<QString> expected;
  for (const auto& c : cases) {
    TAlbum* album = FList.CreateAlbum(parent, 0, QString::fromUtf8(c.Given), QString());
    EXPECT_EQ(album->Name(), QString::fromUtf8(c.Expected)) << c.Given;
    expected.push_back(QString::fromUtf8(c.Expected));
  }
  // Attach order is kept.
  EXPECT_EQ(ChildNames(parent), expected);
  // A root has no siblings to clash with; "\" is still replaced.
  TAlbum lone(nullptr, {}, QStringLiteral("r\\s"), QString(), 0);
  EXPECT_EQ(lone.Name(), QStringLiteral("r-s"));
}

// Album siblings, album paths and project names share one identity rule: letter case only.
// Width and kana forms make different names, so a project never lands in another's tree.
TEST_F(AlbumListTest, NamesAreOneOnlyWhenTheyDifferInLetterCase) {
  const struct {
    const char16_t* First;
    const char16_t* Second;
    bool Same;
  } cases[] = {
      {u"a", u"A", true},           {u"A", u"Ａ", false},     {u"1", u"１", false},
      {u"ア", u"ｱ", false},         {u"あ", u"ア", false},    {u"1工区", u"１工区", false},
      {u"A工事", u"Ａ工事", false}, {u"Site", u"sITE", true}, {u"Ａ", u"ａ", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString first = QString::fromUtf16(c.First), second = QString::fromUtf16(c.Second);
    SCOPED_TRACE((first + QStringLiteral(" / ") + second).toStdString());
    // Siblings: the second name is taken or not.
    TAlbum* parent = FList.CreateAlbum(Root(0), 0, QStringLiteral("P%1").arg(n++), QString());
    TAlbum* a = FList.CreateAlbum(parent, 0, first, QString());
    TAlbum* b = FList.CreateAlbum(parent, 0, second, QString());
    // A clash appends "(1)" to the second name.
    EXPECT_EQ(b->Name(), c.Same ? second + QStringLiteral("(1)") : second);
    EXPECT_EQ(a->NameEquals(second), c.Same);
    // Path look-ups: the destination root of a second project is found or made.
    TAlbum* firstRoot = FList.FindOrCreateAlbumByPath(9, first);
    TAlbum* secondRoot = FList.FindOrCreateAlbumByPath(9, second);
    EXPECT_EQ(firstRoot == secondRoot, c.Same);
    EXPECT_EQ(FList.FindAlbumByPath(QStringLiteral("仕分先\\") + second), secondRoot);
    if (!c.Same) EXPECT_EQ(secondRoot->Name(), second);
    // Project duplicates.
    TKoujiItems projects;
    projects.FindKoujiItem(first, QString(), true, first);
    // After FindKoujiItem with the first name, IsExistsKoujiName applies the same case-only rule
    // to the second.
    EXPECT_EQ(projects.IsExistsKoujiName(second), c.Same);
  }
}

TEST_F(AlbumListTest, RenameSendsOneEventAndKeepsNamesUnique) {
  TAlbum* p = FList.CreateAlbum(Root(0), 0, QStringLiteral("P"), QString());
  TAlbum* a = FList.CreateAlbum(p, 0, QStringLiteral("A"), QString());
  TAlbum* b = FList.CreateAlbum(p, 0, QStringLiteral("B"), QString());
  TEventLog log;
  // The handler is set on the parent p and still receives events from its child b.
  p->SetChangeHandler(log.Handler());
  b->SetName(QStringLiteral("a"));
  // "a" clashes with sibling A, so b becomes a(1) with a single futRenamed event whose argument is
  // 0.
  EXPECT_EQ(b->Name(), QStringLiteral("a(1)"));
  ASSERT_EQ(log.Events.size(), 1u);
  EXPECT_EQ(log.Events[0], Event(b, TFolderUpdateType::futRenamed, 0));
  // Equal ignoring case to the present name: nothing happens.
  a->SetName(QStringLiteral("a"));
  EXPECT_EQ(a->Name(), QStringLiteral("A"));
  EXPECT_EQ(log.Events.size(), 1u);
  EXPECT_TRUE(a->NameEquals(QStringLiteral("a")));
  // A trailing space makes a different name, since only letter case is ignored.
  EXPECT_FALSE(a->NameEquals(QStringLiteral("a ")));
}

TEST_F(AlbumListTest, MoveUnderClashingSiblingRenamesAfterParentChanged) {
  TAlbum* p1 = FList.CreateAlbum(Root(9), 9, QStringLiteral("P1"), QString());
  TAlbum* p2 = FList.CreateAlbum(Root(9), 9, QStringLiteral("P2"), QString());
  TAlbum* moved = FList.CreateAlbum(p1, 9, QStringLiteral("A"), QString());
  TAlbum* stays = FList.CreateAlbum(p2, 9, QStringLiteral("A"), QString());
  TEventLog log;
  Root(9)->SetChangeHandler(log.Handler());

  // The move reports futParentChanged with the old parent as its argument first. The clash with
  // the A already in P2 is resolved afterwards by a rename. The moved album goes after the
  // existing children.
  ASSERT_TRUE(moved->SetParent(p2));
  const std::vector<Event> expected = {
      {moved, TFolderUpdateType::futParentChanged, reinterpret_cast<intptr_t>(p1)},
      {moved, TFolderUpdateType::futRenamed, 0}};
  EXPECT_EQ(log.Events, expected);
  EXPECT_EQ(moved->Name(), QStringLiteral("A(1)"));
  EXPECT_EQ(moved->GetPath(), QStringLiteral("仕分先\\P2\\A(1)"));
  EXPECT_FALSE(p1->HasChildren());
  EXPECT_EQ(p2->ChildAt(0), stays);
  EXPECT_EQ(p2->ChildAt(1), moved);
  EXPECT_EQ(moved->AlbumType(), 9);

  // A move to the present parent does nothing.
  log.Events.clear();
  EXPECT_TRUE(moved->SetParent(p2));
  EXPECT_TRUE(log.Events.empty());
}

TEST_F(AlbumListTest, MovesAndCopiesIntoOwnSubtreeAreRefused) {
  TAlbum* a = FList.CreateAlbum(Root(0), 0, QStringLiteral("A"), QString());
  TAlbum* b = FList.CreateAlbum(a, 0, QStringLiteral("B"), QString());
  TAlbum* c = FList.CreateAlbum(b, 0, QStringLiteral("C"), QString());
  TAlbum* other = FList.CreateAlbum(Root(0), 0, QStringLiteral("O"), QString());
  TAlbum* gone = FList.CreateAlbum(Root(0), 0, QStringLiteral("G"), QString());
  ASSERT_TRUE(FList.TryDeleteAlbum(gone));
  TEventLog log;
  Root(0)->SetChangeHandler(log.Handler());

  const struct {
    TAlbum* Album;
    TAlbum* Target;
  } moves[] = {{a, a}, {a, b}, {a, c}, {b, nullptr}, {Root(0), other}, {gone, other}};
  for (const auto& m : moves) EXPECT_FALSE(m.Album->SetParent(m.Target));
  EXPECT_TRUE(log.Events.empty());
  EXPECT_EQ(a->Parent(), Root(0));
  EXPECT_EQ(b->Parent(), a);
  EXPECT_EQ(Root(0)->Parent(), nullptr);
  EXPECT_FALSE(other->HasChildren());

  // Copying into the source itself or its subtree, or with a null target or source, gives nullptr
  // and changes nothing.
  for (TAlbum* target : {a, b, c}) EXPECT_EQ(FList.CopyAlbum(target, a, true), nullptr);
  EXPECT_EQ(FList.CopyAlbum(nullptr, a, true), nullptr);
  EXPECT_EQ(FList.CopyAlbum(other, nullptr, true), nullptr);
  EXPECT_EQ(a->ChildCount(), 1);
  EXPECT_EQ(b->ChildCount(), 1);
  EXPECT_FALSE(c->HasChildren());
  EXPECT_TRUE(log.Events.empty());
  // The other way round is a plain move.
  EXPECT_TRUE(c->SetParent(other));
  EXPECT_EQ(c->GetPath(), QStringLiteral("アルバム\\O\\C"));
}

TEST_F(AlbumListTest, NoAlbumIsMadeOrMovedDeeperThanTheFileReadsBack) {
  // A chain down to the deepest level.
  std::vector<TAlbum*> chain = {Root(0)};
  // Builds a chain from the root until the last album sits at kMaxLevel.
  while (chain.back()->Level() < TAlbum::kMaxLevel) {
    TAlbum* next = FList.CreateAlbum(chain.back(), 0, QStringLiteral("L"), QString());
    ASSERT_NE(next, nullptr) << chain.size();
    chain.push_back(next);
  }
  TAlbum* deepest = chain.back();
  ASSERT_EQ(deepest->Level(), TAlbum::kMaxLevel);
  EXPECT_EQ(FList.CreateAlbum(deepest, 0, QStringLiteral("X"), QString()), nullptr);
  EXPECT_EQ(deepest->FindOrCreateChild(QStringLiteral("X")), nullptr);
  TAlbum* pair = FList.CreateAlbum(Root(0), 0, QStringLiteral("P"), QString());
  FList.CreateAlbum(pair, 0, QStringLiteral("Q"), QString());
  // Under the next-to-deepest album P would land at kMaxLevel and Q one level below it, so both
  // the move and the subtree copy are refused. A copy without children fits.
  EXPECT_FALSE(pair->SetParent(chain[chain.size() - 2]));  // Q would be one level too deep
  EXPECT_EQ(FList.CopyAlbum(chain[chain.size() - 2], pair, true), nullptr);
  EXPECT_NE(FList.CopyAlbum(chain[chain.size() - 2], pair, false), nullptr);  // P alone fits
  // One level higher, both P and Q fit.
  EXPECT_TRUE(pair->SetParent(chain[chain.size() - 3]));
  // The flat copy went under the next-to-deepest album, so the deepest album stays childless.
  EXPECT_FALSE(deepest->HasChildren());

  // What can be made is read back whole.
  core::TMemoryStream stream;
  FList.WriteTo(stream);
  stream.SetPosition(0);
  TAlbumList loaded;
  EXPECT_TRUE(loaded.ReadFrom(stream));
  EXPECT_NE(loaded.FindAlbumByPath(deepest->GetPath()), nullptr) << qPrintable(deepest->GetPath());
  EXPECT_NE(loaded.FindAlbumByPath(pair->GetPath() + QStringLiteral("\\Q")), nullptr);
}

TEST_F(AlbumListTest, ChildAccessAndTypeFilter) {
  TAlbum* root = Root(9);
  TAlbum* x = FList.CreateAlbum(root, 9, QStringLiteral("X"), QString());
  TAlbum* y = FList.CreateAlbum(root, 0, QStringLiteral("Y"), QString());
  TAlbum* z = FList.CreateAlbum(root, 9, QStringLiteral("Z"), QString());
  EXPECT_EQ(root->ChildCount(), 3);
  EXPECT_EQ(root->FirstChild(), x);
  // Children follow attach order. NextChild of the last child or of a non-child gives nullptr, and
  // so does ChildAt out of range.
  EXPECT_EQ(root->NextChild(x), y);
  EXPECT_EQ(root->NextChild(z), nullptr);
  EXPECT_EQ(root->NextChild(root), nullptr);
  EXPECT_EQ(root->ChildAt(-1), nullptr);
  EXPECT_EQ(root->ChildAt(3), nullptr);
  std::vector<TCustomFolder*> list;
  // 0x200 is 1<<9, which selects the type-9 children X and Z and leaves Y, which is type 0.
  root->GetChildrenOfTypes(0x200, list);
  EXPECT_EQ(list, (std::vector<TCustomFolder*>{x, z}));
  // Finding a child by name ignores case, and a null parent gives nullptr.
  EXPECT_EQ(TAlbumList::FindChildByName(root, QStringLiteral("y")), y);
  EXPECT_EQ(TAlbumList::FindChildByName(nullptr, QStringLiteral("y")), nullptr);
  EXPECT_TRUE(z->IsDescendantOf(root));
  EXPECT_FALSE(root->IsDescendantOf(z));

  ASSERT_TRUE(FList.TryDeleteAlbum(y));
  list.assign({root});
  // After the delete, y is the only detached child, so it is all the list holds.
  root->GetDetachedChildren(list);  // replaces the content
  EXPECT_EQ(list, std::vector<TCustomFolder*>{y});
  EXPECT_TRUE(y->IsDeleted());
  EXPECT_FALSE(FList.TryDeleteAlbum(y));  // once only
}

TEST_F(AlbumListTest, MembersAreUniqueSortedAndPurged) {
  TAlbum* album = FList.CreateAlbum(Root(0), 0, QStringLiteral("M"), QString());
  std::vector<TCatalogItem*> photos;
  for (const char* n : {"e.jpg", "b.jpg", "d.jpg", "a.jpg", "c.jpg"})
    photos.push_back(Photo(QString::fromLatin1(n)));
  photos[2]->SetItemID(42);
  for (TCatalogItem* p : photos) album->AddMember(p, 0);
  TAlbumItem* first = album->FindMember(photos[2]);
  ASSERT_NE(first, nullptr);
  // The member takes the photo's item ID, and its tray order starts at -1.
  EXPECT_EQ(first->ItemID, 42);
  EXPECT_EQ(first->TrayOrder, -1);
  // Adding a member that already exists returns the existing entry and keeps its value 0 instead
  // of taking -1.
  EXPECT_EQ(album->AddMember(photos[2], -1), first);
  EXPECT_EQ(first->Value, 0);
  EXPECT_EQ(album->ItemCount(), 5);

  std::vector<TCatalogItem*> items;
  album->GetItems(items);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), std::less<TCatalogItem*>()));

  // The first removal returns the member's index, and the second finds nothing and returns -1.
  const int index = album->RemoveMember(photos[0]);
  EXPECT_GE(index, 0);
  EXPECT_EQ(album->RemoveMember(photos[0]), -1);
  EXPECT_EQ(album->FindMember(photos[0]), nullptr);

  // Appending leaves the order to SortMembers.
  TCatalogItem* extra = Photo(QStringLiteral("f.jpg"));
  album->AppendMember(extra, 5);
  album->SortMembers(false);
  ASSERT_NE(album->FindMember(extra), nullptr);
  EXPECT_EQ(album->FindMember(extra)->Value, 5);

  // A deleted photo drops out of the members.
  photos[1]->MarkDeleted();
  items.clear();
  album->GetItems(items);
  // 5 members, minus the removed one, plus the extra one, minus the deleted photo, leaves 4.
  EXPECT_EQ(items.size(), 4u);
  EXPECT_EQ(album->FindMember(photos[1]), nullptr);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), std::less<TCatalogItem*>()));
}

TEST_F(AlbumListTest, CountsAndKindFilters) {
  TAlbum* album = FList.CreateAlbum(Root(0), 0, QStringLiteral("K"), QString());
  TCatalogItem* jpeg = Photo(QStringLiteral("a.jpg"), 1);
  TCatalogItem* raw = Photo(QStringLiteral("a.raw"), 2);
  TCatalogItem* other = Photo(QStringLiteral("b.jpg"), 1);
  jpeg->SetIsNew(true);
  raw->SetRetakeRequest(true);
  other->SetIsCopied(true);
  for (TCatalogItem* p : {jpeg, raw, other}) album->AddMember(p, 0);
  // 0x02 selects kind 1 (the two jpg photos). 0x06 selects kinds 1 and 2, which also brings in the
  // raw photo.
  EXPECT_EQ(album->CountOfKinds(0x02), 2);
  EXPECT_EQ(album->CountOfKinds(0x06), 3);
  EXPECT_EQ(album->NewCount(), 1);
  EXPECT_EQ(album->RetakeCount(), 1);
  EXPECT_EQ(album->CopiedCount(), 1);
  // Visibility depends on the folder's display state and not only on the members.
  EXPECT_EQ(album->VisibleCount(), 0);  // the folder is not shown
  FFolder.SetDisplayState(1);
  EXPECT_EQ(album->VisibleCount(), 3);

  std::vector<TCatalogItem*> items;
  album->GetItemsOfKinds(0x04, items);
  EXPECT_EQ(items, std::vector<TCatalogItem*>{raw});
  // An empty kind set returns nothing new, and items keeps its one entry from the call before.
  album->GetItemsOfKinds(0, items);
  EXPECT_EQ(items.size(), 1u);
  std::vector<TAlbumItem*> members{nullptr};
  album->GetMembersOfKinds(0, members);  // an empty set leaves the list alone
  EXPECT_EQ(members.size(), 1u);
  // With a non-empty set the result replaces the content, so the nullptr placeholder is gone.
  album->GetMembersOfKinds(0x02, members);
  ASSERT_EQ(members.size(), 2u);
  for (TAlbumItem* m : members) EXPECT_EQ(m->Item->FileKind(), 1);

  album->ClearNewFlags();
  EXPECT_FALSE(jpeg->IsNew());
}

// Sets every fact that pruning should clear, with markers 0..3 set to 1..4.
void GiveRegistrationFacts(TCatalogItem* photo) {
  photo->SetRetakeRequest(true);
  photo->SetIsCopied(true);
  photo->SetCopiedName(QStringLiteral("copy.jpg"));
  photo->SetRegistrationFlag(true);
  for (int i = 0; i < 4; ++i) photo->SetMarkerValue(i, i + 1);
}

TEST_F(AlbumListTest, PruneDeletesSubtreeBottomUpAndClearsRegistrationFacts) {
  // X { Y { Z }, W } under the type-0 root; photos in X and Z.
  TAlbum* x = FList.CreateAlbum(Root(0), 0, QStringLiteral("X"), QString());
  TAlbum* y = FList.CreateAlbum(x, 0, QStringLiteral("Y"), QString());
  TAlbum* z = FList.CreateAlbum(y, 0, QStringLiteral("Z"), QString());
  TAlbum* w = FList.CreateAlbum(x, 0, QStringLiteral("W"), QString());
  TAlbum* keep = FList.CreateAlbum(Root(0), 0, QStringLiteral("Keep"), QString());
  TCatalogItem* p1 = Photo(QStringLiteral("1.jpg"));
  TCatalogItem* p2 = Photo(QStringLiteral("2.jpg"));
  GiveRegistrationFacts(p1);
  GiveRegistrationFacts(p2);
  x->AddMember(p1, 0);
  z->AddMember(p2, 0);
  TEventLog log;
  Root(0)->SetChangeHandler(log.Handler());

  // Four albums go: X, Y, Z and W. The deleted events come children first (Z, Y, W, X), and Keep
  // stays.
  EXPECT_EQ(FList.PruneAlbums(x, atUnknown), 4);
  std::vector<TCustomFolder*> deleted;
  for (const Event& e : log.Events)
    if (std::get<1>(e) == TFolderUpdateType::futDeleted) deleted.push_back(std::get<0>(e));
  EXPECT_EQ(deleted, (std::vector<TCustomFolder*>{z, y, w, x}));
  for (TCatalogItem* p : {p1, p2}) {
    EXPECT_FALSE(p->RetakeRequest());
    EXPECT_FALSE(p->IsCopied());
    EXPECT_TRUE(p->CopiedName().isEmpty());
    EXPECT_FALSE(p->RegistrationFlag());
    EXPECT_EQ(p->MarkerValue(0), 0);
    EXPECT_EQ(p->MarkerValue(2), 0);
    // Markers 0 and 2 are cleared, while marker 3 keeps its value 4.
    EXPECT_EQ(p->MarkerValue(3), 4);
  }
  EXPECT_EQ(ChildNames(Root(0)), std::vector<QString>{QStringLiteral("Keep")});
  EXPECT_TRUE(x->IsDeleted());
  EXPECT_EQ(x->ItemCount(), 1);  // a deleted album keeps its members
  // Pruning a root with a type filter leaves other types and the root itself.
  FList.CreateAlbum(keep, 9, QStringLiteral("T9"), QString());
  // Keep (type 0) now holds T9 (type 9). Filter 0 removes nothing, filter 9 removes only T9, and
  // atUnknown then removes Keep, which leaves the root empty.
  EXPECT_EQ(FList.PruneAlbums(Root(0), 0), 0);
  EXPECT_EQ(FList.PruneAlbums(Root(0), 9), 1);
  EXPECT_EQ(FList.PruneAlbums(Root(0), atUnknown), 1);
  EXPECT_FALSE(Root(0)->HasChildren());
  EXPECT_EQ(FList.PruneAlbums(nullptr, atUnknown), 0);
}

TEST_F(AlbumListTest, DeletingADestinationEmptiesTheSlot) {
  TAlbum* dest = FList.FindOrCreateAlbumByPath(9, QStringLiteral("Project\\Site"));
  TCatalogItem* photo = Photo(QStringLiteral("p.jpg"));
  dest->AddMember(photo, -1);
  photo->SetRegistration(9, dest, dest->Parent());
  EXPECT_EQ(photo->RegistrationAlbum(9), dest);
  // The registration path runs from below the root down to the destination.
  EXPECT_EQ(photo->RegistrationPath(9), QStringLiteral("Project\\Site"));
  // Deleting the registered destination clears the photo's type-9 album, name and path.
  EXPECT_TRUE(FList.TryDeleteAlbum(dest));
  EXPECT_EQ(photo->RegistrationAlbum(9), nullptr);
  EXPECT_TRUE(photo->RegistrationName(9).isEmpty());
  EXPECT_TRUE(photo->RegistrationPath(9).isEmpty());
}

TEST_F(AlbumListTest, DeletingACopyKeepsTheOriginalsRegistration) {
  TAlbum* dest = FList.FindOrCreateAlbumByPath(9, QStringLiteral("Project\\Site"));
  TCatalogItem* photo = Photo(QStringLiteral("p.jpg"));
  dest->AddMember(photo, -1);
  photo->SetRegistration(9, dest, dest->Parent());
  photo->SetRegistrationFlag(true);
  TAlbum* copy = FList.CopyAlbum(Root(9), dest, true);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->FindMember(photo), nullptr);

  // Pruning the copy removes one album but leaves the photo's registration and flag pointing at
  // the original.
  EXPECT_EQ(FList.PruneAlbums(copy, 13), 1);
  EXPECT_EQ(photo->RegistrationAlbum(9), dest);
  EXPECT_EQ(photo->RegistrationPath(9), QStringLiteral("Project\\Site"));
  EXPECT_TRUE(photo->RegistrationFlag());
}

TEST_F(AlbumListTest, CopyKeepsOnlyJpegMembersAndCopiesTheSubtree) {
  TAlbum* source = FList.CreateAlbum(Root(9), 9, QStringLiteral("S"), QStringLiteral("loc"));
  TAlbum* child = FList.CreateAlbum(source, 9, QStringLiteral("C"), QString());
  TCatalogItem* jpeg = Photo(QStringLiteral("a.jpg"), 1);
  TCatalogItem* raw = Photo(QStringLiteral("a.cr2"), 2);
  source->AddMember(jpeg, 7);
  source->AddMember(raw, 0);
  child->AddMember(jpeg, 3);
  jpeg->SetRegistration(9, child, Root(9));

  // The copy lands beside its source under the same root, so the name clash makes it S(1). Only
  // the kind-1 member goes along, with its value.
  TAlbum* copy = FList.CopyAlbum(Root(9), source, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), QStringLiteral("S(1)"));
  EXPECT_EQ(copy->Location(), QStringLiteral("loc"));
  EXPECT_EQ(copy->AlbumType(), 9);
  EXPECT_EQ(copy->ItemCount(), 1);
  ASSERT_NE(copy->FindMember(jpeg), nullptr);
  EXPECT_EQ(copy->FindMember(jpeg)->Value, 7);
  EXPECT_EQ(copy->FindMember(raw), nullptr);
  ASSERT_EQ(copy->ChildCount(), 1);
  EXPECT_EQ(copy->FirstChild()->Name(), QStringLiteral("C"));
  EXPECT_EQ(copy->FirstChild()->FindMember(jpeg)->Value, 3);
  // The photo's registration keeps pointing at the original child rather than the copy.
  EXPECT_EQ(jpeg->RegistrationAlbum(9), child);  // copies do not register
  EXPECT_EQ(source->ItemCount(), 2);

  // false copies the album without its children, here into the earlier copy.
  TAlbum* flat = FList.CopyAlbum(copy, source, false);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->Parent(), copy);
  EXPECT_FALSE(flat->HasChildren());
  EXPECT_EQ(flat->ItemCount(), 1);
}

TEST_F(AlbumListTest, ListHandlerReachesEveryAlbumThroughTheMaster) {
  TAlbum* early = FList.CreateAlbum(Root(9), 9, QStringLiteral("E"), QString());
  TEventLog log;
  // A handler set on the list still reaches an album made before it was set, and also one made
  // after.
  FList.SetChangeHandler(log.Handler());
  early->SetName(QStringLiteral("E2"));
  TAlbum* late = FList.CreateAlbum(early, 9, QStringLiteral("L"), QString());
  // Events may arrive later, so the event loop is pumped until both have arrived.
  ASSERT_TRUE(test::PumpUntil([&] { return log.Events.size() >= 2; }));
  EXPECT_EQ(log.Events[0], Event(early, TFolderUpdateType::futRenamed, 0));
  EXPECT_EQ(log.Events[1], Event(late, TFolderUpdateType::futCreated, 0));
  // Clearing the list handler also clears it on the roots and the albums.
  FList.SetChangeHandler(TFolderChangeHandler());
  EXPECT_FALSE(Root(9)->GetChangeHandler().Assigned());
  EXPECT_FALSE(early->GetChangeHandler().Assigned());
}

// Listing threads read albums while the main thread changes trees, members and registrations
// (registration takes a photo's lock and then album locks). Nothing may crash or deadlock.
TEST_F(AlbumListTest, ReadersAlongsideChanges) {
  std::vector<TCatalogItem*> photos;
  for (int i = 0; i < 40; ++i) photos.push_back(Photo(QStringLiteral("%1.jpg").arg(i)));
  FFolder.SetDisplayState(1);
  TAlbum* project = FList.FindOrCreateAlbumByPath(9, QStringLiteral("P"));
  std::atomic<bool> stop{false};
  // Each reader looks up the project, then walks its children and reads paths, members, kinds,
  // colours and the photos' registration paths.
  auto reader = [&] {
    while (!stop.load()) {
      TAlbum* found = FList.FindAlbumByPath(QStringLiteral("仕分先\\P"));
      if (found == nullptr) continue;
      std::vector<TCustomFolder*> children;
      found->GetChildren(children);
      for (TCustomFolder* c : children) {
        auto* album = static_cast<TAlbum*>(c);
        std::vector<TCatalogItem*> items;
        album->GetItemsOfKinds(0x02, items);
        for (TCatalogItem* item : items) (void)item->RegistrationPath(9);
        std::vector<TAlbumItem*> members;
        album->GetMembersOfKinds(0x02, members);
        (void)album->GetPath();
        (void)album->VisibleCount();
        (void)album->Colour();
        (void)album->FindMember(photos[3]);
      }
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) workers.emplace_back(reader);
  for (int round = 0; round < 300; ++round) {
    // Only seven base names repeat, so most new albums get a numbered name through the clash rule.
    TAlbum* dest = FList.CreateAlbum(project, 9, QStringLiteral("D%1").arg(round % 7), QString());
    for (int i = 0; i < 5; ++i) {
      TCatalogItem* photo = photos[size_t(round * 5 + i) % photos.size()];
      // Each photo leaves its present destination before it is added and registered anew, so it
      // belongs to at most one type-9 album.
      if (auto* old = static_cast<TAlbum*>(photo->RegistrationAlbum(9))) old->RemoveMember(photo);
      dest->AddMember(photo, -1);
      photo->SetRegistration(9, dest, project);
    }
    dest->SetName(QStringLiteral("R%1").arg(round));
    // Every third round moves the album under P\Sub, and every fifth prunes it, so readers see
    // moves and deletions as well.
    if (round % 3 == 0) dest->SetParent(FList.FindOrCreateAlbumByPath(9, QStringLiteral("P\\Sub")));
    if (round % 5 == 0) FList.PruneAlbums(dest, atUnknown);
  }
  stop.store(true);
  for (std::thread& w : workers) w.join();
  // Albums left under the project, renamed or moved, keep ChildCount above zero.
  EXPECT_GT(project->ChildCount(), 0);
}

}  // namespace
}  // namespace marlo::engine
