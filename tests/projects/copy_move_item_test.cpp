#include "projects/copy_move_item.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "engine/catalog_item.h"
#include "engine/folder.h"

namespace marlo::projects {
namespace {

// The items' indexes in list order.
std::vector<int> Order(const TCopyMoveItemList& list) {
  std::vector<int> order;
  for (int i = 0; i < list.Count(); ++i) order.push_back(list.At(i)->Index());
  return order;
}

TEST(CopyMoveItemListTest, KeepsEachSortOrderAndRefusesEqualKeys) {
  engine::TFolder folder(QStringLiteral("/photos"));
  const std::vector<const char*> names = {"b.jpg", "A.jpg", "c.jpg", "a.jpg"};
  std::vector<engine::TCatalogItem*> photos;
  for (const char* name : names) {
    bool created = false;
    photos.push_back(folder.FindOrCreateItem(QString::fromLatin1(name), created));
  }
  TCopyMoveItemList list;
  // Inserted out of order; the list stays sorted by index.
  for (int index : {2, 0, 3, 1})
    EXPECT_GE(list.Add(std::make_unique<TCopyMoveItem>(photos[index], index)), 0);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.At(1)->DestName(), QStringLiteral("A.jpg"));  // starts as the file name
  // The same key again is not taken.
  EXPECT_EQ(list.Add(std::make_unique<TCopyMoveItem>(photos[0], 0)), -1);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.At(9), nullptr);

  // By file name ignoring case, equal names by index.
  list.SetSortOrder(csoFileName);
  EXPECT_EQ(Order(list), (std::vector<int>{1, 3, 0, 2}));
  // By destination name, which the run may change.
  list.At(0)->SetDestName(QStringLiteral("z.jpg"));  // index 1
  list.SetSortOrder(csoDestName);
  EXPECT_EQ(Order(list), (std::vector<int>{3, 0, 2, 1}));
  EXPECT_EQ(list.Add(std::make_unique<TCopyMoveItem>(photos[1], 7)), 1);  // after a.jpg of index 3
  list.SetSortOrder(9);  // unknown orders count as by index
  EXPECT_EQ(list.SortOrder(), csoIndex);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 1, 2, 3, 7}));

  list.At(1)->SetDropFlag(1);
  list.At(4)->SetDropFlag(1);
  EXPECT_EQ(list.RemoveDropped(), 2);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 2, 3}));
}

}  // namespace
}  // namespace marlo::projects
