/*
 * Checks TPhotoIndexMap, which maps photo pointers to int indexes, against the standard library.
 * The first test replays a long, seeded random mix of sets, erasures and look-ups and compares
 * each answer with std::unordered_map. The second test covers bulk Insert with a duplicate, Clear,
 * and use after Clear. An absent photo reads back as -1 from Find.
 */
#include "ui/catalog/photo_index_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace marlo::ui {
namespace {

// Only the address of each photo serves as the key.
struct TPhoto {
  int Id = 0;
};

// Random adds, new indexes, erasures and look-ups against a standard map, over few enough photos
// that runs of neighbouring slots form and erasing from their middle is exercised.
TEST(PhotoIndexMap, AgreesWithAStandardMapThroughAddsErasuresAndGrowth) {
  std::vector<TPhoto> photos(3000);
  // A fixed seed replays the same steps on each run, so a failing step number stays the same.
  std::mt19937 random(12345);
  TPhotoIndexMap<TPhoto> map;
  std::unordered_map<const TPhoto*, int> model;
  for (int step = 0; step < 200000; ++step) {
    const TPhoto* photo = &photos[random() % photos.size()];
    // Cases 0 and 1 both set, so about half the steps set, a quarter erase and a quarter look up,
    // and the map keeps filling as it goes.
    switch (random() % 4) {
      case 0:
      case 1: {
        const int index = static_cast<int>(random() % 100000);
        map.Set(photo, index);
        model[photo] = index;
        break;
      }
      case 2:
        map.Erase(photo);
        model.erase(photo);
        break;
      default: {
        const auto it = model.find(photo);
        // The model's missing entry stands for -1, which Find returns for a photo not in the map.
        ASSERT_EQ(map.Find(photo), it == model.end() ? -1 : it->second) << "step " << step;
        ASSERT_EQ(map.Contains(photo), it != model.end());
      }
    }
    // Checked after every step, including erasing a photo that was not there, which must leave the
    // size unchanged.
    ASSERT_EQ(map.Size(), model.size());
  }
  // A final sweep compares every photo, not only the ones the random look-ups happened to hit.
  for (const TPhoto& photo : photos) {
    const auto it = model.find(&photo);
    EXPECT_EQ(map.Find(&photo), it == model.end() ? -1 : it->second);
  }
}

TEST(PhotoIndexMap, InsertAddsEachPhotoOnceAndClearForgetsAll) {
  std::vector<TPhoto> photos(100);
  std::vector<TPhoto*> list;
  for (TPhoto& p : photos) list.push_back(&p);
  // 101 pointers go in, but photo 5 twice, so Size must stay at 100.
  list.push_back(&photos[5]);  // listed twice
  TPhotoIndexMap<TPhoto> set;
  set.Insert(list.begin(), list.end());
  EXPECT_EQ(set.Size(), 100u);
  EXPECT_TRUE(set.Contains(&photos[99]));
  EXPECT_FALSE(set.Contains(nullptr));
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.Contains(&photos[5]));
  EXPECT_EQ(set.Find(&photos[5]), -1);
  // Erasing from an empty map must be a no-op, and Set must still work afterwards.
  set.Erase(&photos[5]);  // nothing to forget
  set.Set(&photos[7], 3);
  EXPECT_EQ(set.Find(&photos[7]), 3);
}

}  // namespace
}  // namespace marlo::ui
