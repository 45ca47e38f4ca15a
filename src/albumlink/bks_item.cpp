/*
 * Copies and compares bookshelf entries by their two strings, ID and Name.
 */
#include "albumlink/bks_item.h"

namespace marlo::albumlink {

std::unique_ptr<TBksItem> TBksItem::Clone() const {
  return std::make_unique<TBksItem>(ID, Name);
}

bool TBksItem::Equals(const TBksItem& other) const {
  return ID == other.ID && Name == other.Name;
}

}  // namespace marlo::albumlink
