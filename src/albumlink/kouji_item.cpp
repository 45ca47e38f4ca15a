/*
 * Copies and compares the album application's project records field by field.
 */
#include "albumlink/kouji_item.h"

namespace marlo::albumlink {

std::unique_ptr<TKoujiItem> TKoujiItem::Clone() const {
  // Uses the implicit copy constructor, so any field added to the class is copied as well.
  return std::make_unique<TKoujiItem>(*this);
}

bool TKoujiItem::Equals(const TKoujiItem& other) const {
  return Nendo == other.Nendo && Number == other.Number && KoujiName == other.KoujiName &&
         Order == other.Order && StartDate == other.StartDate && EndDate == other.EndDate &&
         KijunNo == other.KijunNo &&
         QString::compare(KijunName, other.KijunName, Qt::CaseInsensitive) == 0 &&
         QString::compare(DataDir, other.DataDir, Qt::CaseInsensitive) == 0;
}

}  // namespace marlo::albumlink
