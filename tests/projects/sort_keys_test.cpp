#include "projects/sort_keys.h"

#include <gtest/gtest.h>

#include "core/stream.h"
#include "engine/album.h"
#include "engine/folder.h"

namespace marlo::projects {
namespace {

using engine::TAlbum;

// A project's destination tree: 仕分先 > 着工前, 施工中 > 配筋, 完成; and another project's tree.
class SortKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = new TAlbum(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
    FBefore = new TAlbum(FRoot, {}, QStringLiteral("着工前"), QString(), 9);
    FDuring = new TAlbum(FRoot, {}, QStringLiteral("施工中"), QString(), 9);
    FRebar = new TAlbum(FDuring, {}, QStringLiteral("配筋"), QString(), 9);
    FDone = new TAlbum(FRoot, {}, QStringLiteral("完成"), QString(), 9);
    FOther = new TAlbum(nullptr, {}, QStringLiteral("別工事"), QString(), 9);
    FOtherChild = new TAlbum(FOther, {}, QStringLiteral("着工前"), QString(), 9);
  }
  void TearDown() override {
    delete FRoot;
    delete FOther;
  }
  TAlbum *FRoot, *FBefore, *FDuring, *FRebar, *FDone, *FOther, *FOtherChild;
};

TEST_F(SortKeysTest, AKeyBelongsToOneFolderOfTheProjectAtATime) {
  EXPECT_TRUE(AssignSortKey(FRoot, FBefore, 1));
  EXPECT_TRUE(AssignSortKey(FRoot, FRebar, 2));
  EXPECT_TRUE(AssignSortKey(FOther, FOtherChild, 1));  // another project has its own keys
  EXPECT_EQ(FolderOfSortKey(FRoot, 1), FBefore);
  EXPECT_EQ(FolderOfSortKey(FRoot, 2), FRebar);
  EXPECT_EQ(FolderOfSortKey(FOther, 1), FOtherChild);

  // Giving key 1 to another folder moves it there.
  EXPECT_TRUE(AssignSortKey(FRoot, FDone, 1));
  EXPECT_EQ(SortKeyOf(FBefore), 0);
  EXPECT_EQ(FolderOfSortKey(FRoot, 1), FDone);
  // A folder holds one key: a new one replaces its old one.
  EXPECT_TRUE(AssignSortKey(FRoot, FDone, 3));
  EXPECT_EQ(FolderOfSortKey(FRoot, 1), nullptr);
  ASSERT_EQ(SortKeysUnder(FRoot).size(), 2u);
  EXPECT_EQ(SortKeysUnder(FRoot)[0].Folder, FRebar);
  EXPECT_EQ(SortKeysUnder(FRoot)[1].Key, 3);

  EXPECT_TRUE(AssignSortKey(FRoot, FDone, 0));
  EXPECT_EQ(SortKeyOf(FDone), 0);

  // Refused: a key out of range, a folder of another tree, a deleted folder.
  EXPECT_FALSE(AssignSortKey(FRoot, FBefore, 10));
  EXPECT_FALSE(AssignSortKey(FRoot, FOtherChild, 4));
  FBefore->Delete();
  EXPECT_FALSE(AssignSortKey(FRoot, FBefore, 4));
  EXPECT_EQ(FolderOfSortKey(FOther, 4), nullptr);
}

TEST_F(SortKeysTest, KeysFollowTheFolderThroughRenameAndMove) {
  ASSERT_TRUE(AssignSortKey(FRoot, FRebar, 5));
  FRebar->SetName(QStringLiteral("配筋検査"));
  ASSERT_TRUE(FRebar->SetParent(FDone));
  EXPECT_EQ(FolderOfSortKey(FRoot, 5), FRebar);
  EXPECT_EQ(SortKeyOf(FRebar), 5);
}

TEST_F(SortKeysTest, StoredKeysReadBackAndOlderRecordsReadAsNoKeys) {
  ASSERT_TRUE(AssignSortKey(FRoot, FDuring, 7));
  ASSERT_TRUE(AssignSortKey(FRoot, FRebar, 9));
  core::TMemoryStream file, buffer;
  FRoot->WriteTo(file, buffer);
  engine::TFolder::FlushWriteBuffer(file, buffer);
  core::TMemoryStream in(file.Data());
  TAlbum copy(nullptr, {}, QString(), QString(), 9);
  ASSERT_TRUE(copy.ReadFrom(in));
  const std::vector<TSortKeyEntry> keys = SortKeysUnder(&copy);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Key, 7);
  EXPECT_EQ(keys[0].Folder->Name(), QStringLiteral("施工中"));
  EXPECT_EQ(keys[1].Folder->Name(), QStringLiteral("配筋"));

  // What earlier versions and other writers leave in the byte is no key.
  for (uint8_t value : {0x00, 0x01, 0x07, 0x09, 0xD0, 0xDA, 0xC1, 0xFF}) {
    FDone->SetReservedByte(value);
    EXPECT_EQ(SortKeyOf(FDone), 0) << int(value);
  }
  EXPECT_EQ(NoFolderForKeyText(4), QStringLiteral("キー 4 にはフォルダが割り当てられていません"));
}

}  // namespace
}  // namespace marlo::projects
