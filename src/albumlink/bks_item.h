#pragma once

#include <QString>
#include <memory>

namespace marlo::albumlink {

// A bookshelf of the album application: its ID and name as the application reports them.
// Plain data, one thread.
class TBksItem {
 public:
  TBksItem() = default;
  TBksItem(const QString& id, const QString& name) : ID(id), Name(name) {}

  QString ID;
  QString Name;

  std::unique_ptr<TBksItem> Clone() const;
  // Both strings equal exactly (case counts).
  bool Equals(const TBksItem& other) const;
};

}  // namespace marlo::albumlink
