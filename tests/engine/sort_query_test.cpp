/*
 * Checks catalog ordering and query filters on in-memory items, with no engine running.
 * TNorkaSortList and SortItems must agree with the comparator that SelectCatalogComparator returns
 * for the same key, direction and by-day flag, including ties between distinct records.
 * TCatalogList must keep items in name order and look names up exactly. The Query tests reset a
 * record, turn on one test at a time and run ApplyQuery on items made in one TFolder, to show
 * which photos each flag, pattern and date range keeps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/catalog_list.h"
#include "engine/folder.h"
#include "engine/norka_sort_list.h"
#include "engine/query_info.h"

namespace marlo::engine {
namespace {

// Holds a name and the two numeric dates that Make passes to SetFileDate and SetShootingDate.
struct TPhoto {
  const char* Name;
  double FileDate;
  double ShootingDate;
};

class SortList : public ::testing::Test {
 protected:
  // FItems owns every item, so the pointers handed to lists stay valid for the whole test.
  TCatalogItem* Make(const TPhoto& p) {
    FItems.push_back(std::make_unique<TCatalogItem>(QString::fromUtf8(p.Name)));
    TCatalogItem* item = FItems.back().get();
    item->SetFileDate(p.FileDate);
    item->SetShootingDate(p.ShootingDate);
    return item;
  }
  std::vector<QString> Names(const std::vector<TCatalogItem*>& list) {
    std::vector<QString> out;
    for (auto* i : list) out.push_back(i->FileName());
    return out;
  }
  std::vector<std::unique_ptr<TCatalogItem>> FItems;
};

TEST_F(SortList, KeysAndDirections) {
  TNorkaSortList list;
  const TPhoto photos[] = {
      {"b.jpg", 10.5, 100.9}, {"A.jpg", 11.0, 100.1}, {"c.jpg", 9.0, 99.5}, {"a.jpg", 10.5, 101.2}};
  for (const auto& p : photos) list.Add(Make(p));
  using V = std::vector<QString>;
  struct TCase {
    uint8_t Key;
    bool ByDay;
    V Expected;
  };
  // By-day sorting groups items by the whole shooting day first. For file name, c (day 99) leads,
  // then A and b share day 100, and a is day 101: c, A, b, a. For file date, the day-100 pair goes
  // b (10.5) before A (11.0). Without by-day, equal file dates fall back to name, so a comes
  // before b at 10.5.
  const TCase cases[] = {
      {skFileName, false, {"A.jpg", "a.jpg", "b.jpg", "c.jpg"}},
      {skFileName, true, {"c.jpg", "A.jpg", "b.jpg", "a.jpg"}},
      {skFileDate, false, {"c.jpg", "a.jpg", "b.jpg", "A.jpg"}},
      {skFileDate, true, {"c.jpg", "b.jpg", "A.jpg", "a.jpg"}},
      {skShootingDate, false, {"c.jpg", "A.jpg", "b.jpg", "a.jpg"}},
      {skShootingDate, true, {"c.jpg", "A.jpg", "b.jpg", "a.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Key) << " byDay " << c.ByDay);
    list.SetSort(c.Key, true, c.ByDay);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(Names(list.List()), c.Expected);
    // Descending must be the exact reverse, ties included, so every tiebreak flips too.
    list.SetSort(c.Key, false, c.ByDay);
    V reversed = c.Expected;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(Names(list.List()), reversed);
  }
  // A key outside 0..2 keeps the order and is not sorted.
  const V before = Names(list.List());
  list.SetSort(7, true, false);
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(Names(list.List()), before);
}

TEST_F(SortList, EqualNamesInTwoFoldersOrderByIdentityBothWays) {
  // These are two distinct records with identical name and dates, so only their identity can
  // separate them.
  TCatalogItem* x = Make({"same.jpg", 1, 1});
  TCatalogItem* y = Make({"same.jpg", 1, 1});
  for (uint8_t key : {skFileName, skFileDate, skShootingDate}) {
    const TCatalogCompare asc = SelectCatalogComparator(key, true, false);
    const TCatalogCompare desc = SelectCatalogComparator(key, false, false);
    // The comparator is never 0 for distinct items, is antisymmetric and is negated by descending,
    // which gives sorting a strict total order.
    EXPECT_NE(asc(x, y), 0);
    EXPECT_EQ(asc(x, y), -asc(y, x));
    EXPECT_EQ(desc(x, y), -asc(x, y));
    EXPECT_EQ(asc(x, x), 0);
  }
  EXPECT_EQ(SelectCatalogComparator(3, true, true), nullptr);
}

// A long list collates each name once; its order must be the pairwise comparison's, for names
// that differ in case, digits, width, accents and script, and for names equal but for case.
TEST_F(SortList, LongListsSortAsThePairwiseComparison) {
  // The list includes an empty name and a full-width letter. The 15 names repeat ten times across
  // 150 items, so equal names carry differing dates.
  const char* names[] = {"IMG_0010.JPG", "img_0010.jpg", "IMG_0009.JPG", "b.jpg",      "B.jpg",
                         "é.jpg",        "e.jpg",        "写真1.jpg",    "写真10.jpg", "ｂ.jpg",
                         "_a.jpg",       "a b.jpg",      "a-b.jpg",      "",           "z.jpg"};
  std::vector<TCatalogItem*> items;
  for (int i = 0; i < 150; ++i) {
    // Days fall in 45000..45002, with fractions from 0 to 0.45 in steps of 0.05, which gives many
    // same-day items at different times.
    const double day = 45000 + (i * 7) % 3 + ((i * 13) % 10) / 20.0;
    items.push_back(Make({names[i % std::size(names)], day, day}));
  }
  for (uint8_t key : {skFileName, skFileDate, skShootingDate})
    for (bool byDay : {false, true})
      for (bool ascending : {true, false}) {
        SCOPED_TRACE(testing::Message() << int(key) << " " << byDay << " " << ascending);
        std::vector<TCatalogItem*> sorted = items;
        ASSERT_TRUE(SortItems(sorted, key, ascending, byDay));
        const TCatalogCompare compare = SelectCatalogComparator(key, ascending, byDay);
        // The check is strictly less than, because the identity tiebreak leaves no two distinct
        // items equal.
        for (size_t i = 1; i < sorted.size(); ++i)
          ASSERT_LT(compare(sorted[i - 1], sorted[i]), 0) << i;
      }
}

TEST_F(SortList, FindSortedSortsFirst) {
  TNorkaSortList list;
  TCatalogItem* c = Make({"c.jpg", 0, 0});
  TCatalogItem* a = Make({"a.jpg", 0, 0});
  TCatalogItem* b = Make({"b.jpg", 0, 0});
  for (auto* i : {c, a, b}) list.Add(i);
  EXPECT_FALSE(list.Sorted());
  // FindSorted sorts the list first. With all dates at 0 the order is a, b, c, so b is at index 1.
  EXPECT_EQ(list.FindSorted(b), 1);
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Items(0), a);
  EXPECT_EQ(list.FindSorted(nullptr), -1);
  TCatalogItem* other = Make({"b.jpg", 0, 0});  // same name, another record
  // Lookup is by record, not by name: another item named b.jpg is not found.
  EXPECT_EQ(list.FindSorted(other), -1);
}

TEST_F(SortList, CatalogListMatchesExactNames) {
  TCatalogList list;
  // Add keeps name order, so a.jpg comes first. FindItem needs the exact case: B.JPG finds only
  // itself and A.JPG finds nothing.
  for (const char* n : {"b.jpg", "B.JPG", "a.jpg"}) list.Add(Make({n, 0, 0}));
  EXPECT_EQ(list.Items(0)->FileName(), QStringLiteral("a.jpg"));
  ASSERT_NE(list.FindItem(QStringLiteral("B.JPG")), nullptr);
  EXPECT_EQ(list.FindItem(QStringLiteral("B.JPG"))->FileName(), QStringLiteral("B.JPG"));
  EXPECT_EQ(list.FindItem(QStringLiteral("A.JPG")), nullptr);
}

class Query : public ::testing::Test {
 protected:
  TCatalogItem* Make(const char* name) {
    bool created = false;
    return FFolder.FindOrCreateItem(QString::fromUtf8(name), created);
  }
  // Items made through this folder belong to it, which is the path the folder patterns test.
  TFolder FFolder{QStringLiteral("/site/工区A")};
};

TEST_F(Query, FileNamePatternsMustAllMatch) {
  struct TCase {
    const char* Patterns;
    const char* Text;
    bool Pass;
  };
  // Patterns split on ';' and every part must occur in the text, ignoring case. An empty pattern
  // string matches anything. An empty part between two semicolons never matches. A non-empty
  // pattern never matches empty text.
  const TCase cases[] = {
      {"a;b", "ab.jpg", true},        {"a;b", "a.jpg", false},   {"A;B", "xbYa.JPG", true},
      {"", "anything", true},         {"a;;b", "ab.jpg", false}, {"a", "", false},
      {"配筋", "基礎配筋.jpg", true}, {"ＡＢ", "ａｂ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Patterns << " / " << c.Text);
    EXPECT_EQ(MatchesAllPatterns(QString::fromUtf8(c.Text), QString::fromUtf8(c.Patterns)), c.Pass);
  }
  TCatalogItem* ab = Make("ab.jpg");
  TCatalogItem* a = Make("a.jpg");
  TQueryInfoRecord record;
  ResetQuery(record);
  record.FileNameTest = true;
  // The mixed-case record still keeps only ab.jpg, because a.jpg has no b.
  record.FileNamePatterns = QStringLiteral("A;b");
  std::vector<TCatalogItem*> list{a, ab};
  ApplyQuery(record, list);
  EXPECT_EQ(list, std::vector<TCatalogItem*>{ab});
}

TEST_F(Query, ResetKeepsEveryEntryAndSetsYesterday) {
  TQueryInfoRecord record;
  record.StarredOnly = true;
  record.CommentPatterns = QStringLiteral("x");
  ResetQuery(record);
  EXPECT_FALSE(record.StarredOnly);
  EXPECT_TRUE(record.CommentPatterns.isEmpty());
  // Reset starts the shooting range at yesterday and ends the file range at today, both in whole
  // days.
  const double today = std::trunc(core::QDateTimeToDateTime(QDateTime::currentDateTime()));
  EXPECT_EQ(record.ShootingDateFrom, today - 1);
  EXPECT_EQ(record.FileDateTo, today);
  // ApplyQuery drops null entries even with every test off.
  std::vector<TCatalogItem*> list{Make("1.jpg"), nullptr, Make("2.jpg")};
  ApplyQuery(record, list);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(Query, FlagTestsRangesAndOtherTexts) {
  TCatalogItem* plain = Make("plain.jpg");
  TCatalogItem* starred = Make("star.jpg");
  starred->SetStarLevel(1);
  TCatalogItem* retake = Make("retake.jpg");
  retake->SetRetakeRequest(true);
  retake->SetIsCopied(true);
  TCatalogItem* copied = Make("copied.jpg");
  copied->SetIsCopied(true);
  copied->SetComment(QStringLiteral("基礎 配筋"));
  TCatalogItem* corrected = Make("corr.jpg");
  // Setting any one element of the correction array is enough to count the item as corrected.
  auto corr = corrected->Correction();
  corr[0] = 1;
  corrected->SetCorrection(corr);
  corrected->SetShootingDate(45000.5);
  corrected->SetPhotographer(QStringLiteral("Suzuki"));
  const std::vector<TCatalogItem*> all{plain, starred, retake, copied, corrected};

  struct TCase {
    void (*Set)(TQueryInfoRecord&);
    std::vector<TCatalogItem*> Kept;
  };
  const TCase cases[] = {
      {[](TQueryInfoRecord& r) { r.RetakeOnly = true; }, {retake}},
      {[](TQueryInfoRecord& r) { r.StarredOnly = true; }, {starred}},
      {[](TQueryInfoRecord& r) { r.CorrectedOnly = true; }, {corrected}},
      {[](TQueryInfoRecord& r) { r.NotCopiedOnly = true; }, {plain, starred, retake, corrected}},
      {[](TQueryInfoRecord& r) {
         r.CommentTest = true;
         r.CommentPatterns = QStringLiteral("配筋;基礎");
       },
       {copied}},
      {[](TQueryInfoRecord& r) {
         r.PhotographerTest = true;
         r.PhotographerPatterns = QStringLiteral("suzu");
       },
       {corrected}},
      {[](TQueryInfoRecord& r) {
         // The pattern with a trailing slash still matches '/site/工区A', ignoring case.
         r.FolderTest = true;
         r.FolderPatterns = QStringLiteral("工区a/");
       },
       {plain, starred, retake, copied, corrected}},
      {[](TQueryInfoRecord& r) {
         // The upper end is inclusive: 45000.5 is kept. The other photos never had a shooting date
         // set, and they fall outside the range.
         r.ShootingDateRange = true;
         r.ShootingDateFrom = 45000;
         r.ShootingDateTo = 45000.5;
       },
       {corrected}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh reset, so only the one test it sets is on.
    TQueryInfoRecord record;
    ResetQuery(record);
    c.Set(record);
    std::vector<TCatalogItem*> list = all;
    ApplyQuery(record, list);
    EXPECT_EQ(list, c.Kept);
  }
}

}  // namespace
}  // namespace marlo::engine
