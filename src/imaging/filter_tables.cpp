/*
 * Fills the shared sinc table once, with sample k holding sin(pi k/256) / (pi k/256). Sample 0 is
 * set to 1 directly, because the formula is 0/0 there.
 */
#include "imaging/filter_tables.h"

#include <cmath>

namespace marlo::imaging {

namespace {

TSincTable MakeSincTable() {
  TSincTable table{};
  const float pi = 3.14159265358979f;
  table[0] = 1.0f;
  for (int k = 1; k < static_cast<int>(table.size()); ++k) {
    const float x = pi * (static_cast<float>(k) / FilterSamplesPerUnit);
    table[k] = std::sin(x) / x;
  }
  return table;
}

}  // namespace

const TSincTable& SincTable() {
  static const TSincTable table = MakeSincTable();
  return table;
}

}  // namespace marlo::imaging
