#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/catalog_item.h"
#include "engine/photo_marks.h"

namespace marlo::engine {
namespace {

// Marks stay with their photo while the table grows, bits are independent of one another, and a
// photo never marked has none.
TEST(PhotoMarks, MarksStayWithTheirPhotoThroughGrowth) {
  constexpr uint8_t kA = 1, kB = 2, kC = 4;
  std::vector<std::unique_ptr<TCatalogItem>> photos;
  for (int i = 0; i < 5000; ++i) photos.push_back(std::make_unique<TCatalogItem>());
  TPhotoMarks marks;
  for (size_t i = 0; i < photos.size(); ++i) {
    EXPECT_EQ(marks.Set(photos[i].get(), kA), 0);
    if (i % 3 == 0) marks.Set(photos[i].get(), kB);
  }
  EXPECT_EQ(marks.PhotoCount(), photos.size());
  EXPECT_EQ(marks.Set(photos[0].get(), kA), kA | kB);  // already there
  for (size_t i = 0; i < photos.size(); i += 2)
    EXPECT_EQ(marks.Clear(photos[i].get(), kA | kC), i % 3 == 0 ? kA | kB : kA);
  for (size_t i = 0; i < photos.size(); ++i) {
    const uint8_t expected = uint8_t((i % 2 == 0 ? 0 : kA) | (i % 3 == 0 ? kB : 0));
    EXPECT_EQ(marks.Get(photos[i].get()), expected) << i;
  }
  TCatalogItem stranger;
  EXPECT_EQ(marks.Get(&stranger), 0);
  EXPECT_EQ(marks.Clear(&stranger, kA), 0);
  EXPECT_EQ(marks.Get(nullptr), 0);
  EXPECT_EQ(marks.Set(nullptr, kA), 0);
  EXPECT_EQ(marks.PhotoCount(), photos.size());
}

}  // namespace
}  // namespace marlo::engine
