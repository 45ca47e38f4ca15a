#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace marlo::albumlink {

// A project as the album application knows it (not one of this program's own projects, which
// are marlo::engine::TKoujiItem). A passive value record filled from the album application's
// project information; dates are days since 1899-12-30 in a double. Plain data, one thread.
class TKoujiItem {
 public:
  // 1 from the current edition of the album application, 0 from the older edition's files.
  uint8_t Source = 0;
  int32_t KoujiId = 0;
  int32_t Nendo = 0;  // fiscal year
  QString Number;
  QString KoujiName;
  QString Order;
  double StartDate = 0;
  double EndDate = 0;
  int32_t KijunNo = 0;
  QString KijunName;
  QString DataDir;

  // A copy of every field.
  std::unique_ptr<TKoujiItem> Clone() const;
  // The same project: Nendo, Number, KoujiName and Order exactly, the two dates exactly,
  // KijunNo, then KijunName and DataDir ignoring case. Source and KoujiId do not count.
  bool Equals(const TKoujiItem& other) const;
};

}  // namespace marlo::albumlink
