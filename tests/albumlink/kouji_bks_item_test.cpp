/*
 * Checks that TKoujiItem and TBksItem clone every field, and which fields their Equals compares.
 * Sample fills every TKoujiItem field with a distinct value. Each equality case changes one field
 * of a fresh sample and compares it with the base in both directions.
 */
#include <gtest/gtest.h>

#include <functional>

#include "albumlink/bks_item.h"
#include "albumlink/kouji_item.h"

namespace marlo::albumlink {
namespace {

TKoujiItem Sample() {
  TKoujiItem item;
  item.Source = 1;
  item.KoujiId = 42;
  item.Nendo = 2024;
  item.Number = QStringLiteral("No-1");
  item.KoujiName = QStringLiteral("橋梁補修");
  item.Order = QStringLiteral("Ord");
  item.StartDate = 45292.0;
  item.EndDate = 45657.5;
  item.KijunNo = 3;
  item.KijunName = QStringLiteral("Kijun");
  item.DataDir = QStringLiteral("/data/Project");
  return item;
}

TEST(AlbumLinkKoujiItemTest, CloneCopiesEveryField) {
  const TKoujiItem item = Sample();
  const auto copy = item.Clone();
  EXPECT_EQ(copy->Source, 1);
  EXPECT_EQ(copy->KoujiId, 42);
  // The clone also counts as equal through Equals.
  EXPECT_TRUE(copy->Equals(item));
  EXPECT_EQ(copy->Nendo, item.Nendo);
  EXPECT_EQ(copy->Number, item.Number);
  EXPECT_EQ(copy->KoujiName, item.KoujiName);
  EXPECT_EQ(copy->Order, item.Order);
  EXPECT_EQ(copy->StartDate, item.StartDate);
  EXPECT_EQ(copy->EndDate, item.EndDate);
  EXPECT_EQ(copy->KijunNo, item.KijunNo);
  EXPECT_EQ(copy->KijunName, item.KijunName);
  EXPECT_EQ(copy->DataDir, item.DataDir);
}

TEST(AlbumLinkKoujiItemTest, EqualityComparesTheProjectFieldsOnly) {
  struct TCase {
    const char* What;
    std::function<void(TKoujiItem&)> Change;
    bool Equal;
  } cases[] = {
      {"source", [](TKoujiItem& i) { i.Source = 0; }, true},
      {"project id", [](TKoujiItem& i) { i.KoujiId = 7; }, true},
      {"kijun name case", [](TKoujiItem& i) { i.KijunName = QStringLiteral("KIJUN"); }, true},
      {"data dir case", [](TKoujiItem& i) { i.DataDir = QStringLiteral("/DATA/project"); }, true},
      {"year", [](TKoujiItem& i) { i.Nendo = 2023; }, false},
      {"number case", [](TKoujiItem& i) { i.Number = QStringLiteral("NO-1"); }, false},
      {"name", [](TKoujiItem& i) { i.KoujiName = QStringLiteral("橋梁"); }, false},
      {"order case", [](TKoujiItem& i) { i.Order = QStringLiteral("ord"); }, false},
      {"start", [](TKoujiItem& i) { i.StartDate += 1e-9; }, false},
      {"end", [](TKoujiItem& i) { i.EndDate = 0; }, false},
      {"kijun no", [](TKoujiItem& i) { i.KijunNo = 4; }, false},
      {"kijun name", [](TKoujiItem& i) { i.KijunName = QStringLiteral("Other"); }, false},
      {"data dir", [](TKoujiItem& i) { i.DataDir = QStringLiteral("/data/other"); }, false},
  };
  const TKoujiItem base = Sample();
  for (const TCase& c : cases) {
    TKoujiItem changed = Sample();
    c.Change(changed);
    EXPECT_EQ(changed.Equals(base), c.Equal) << c.What;
    // Both directions are checked, so an Equals that ignores a field only one way is caught.
    EXPECT_EQ(base.Equals(changed), c.Equal) << c.What;
  }
}

TEST(AlbumLinkBksItemTest, CloneAndExactEquality) {
  const TBksItem shelf(QStringLiteral("B01"), QStringLiteral("Shelf"));
  const auto copy = shelf.Clone();
  EXPECT_EQ(copy->ID, QStringLiteral("B01"));
  EXPECT_EQ(copy->Name, QStringLiteral("Shelf"));
  EXPECT_TRUE(copy->Equals(shelf));
  // Unlike the construction item, both ID and Name are compared with case.
  EXPECT_FALSE(TBksItem(QStringLiteral("b01"), QStringLiteral("Shelf")).Equals(shelf));
  EXPECT_FALSE(TBksItem(QStringLiteral("B01"), QStringLiteral("shelf")).Equals(shelf));
}

}  // namespace
}  // namespace marlo::albumlink
