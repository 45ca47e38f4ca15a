/*
 * Files photo records into a date tree: a root whose slots are the years kFirstYear..kLastYear,
 * year nodes with 12 month slots, month nodes with 31 day slots, and leaf days that hold entries
 * sorted by photo record identity. Each level maps a date to a 1-based slot through its
 * IndexOfDate, and missing nodes are made on demand by GetOrCreateChild, which raises futCreated
 * for them. A day's has-items flag changes as entries come and go, and each flip travels up as +1
 * or -1 into the ancestors' counters, raising futActived or futDeActived wherever a node's own
 * flag flips. The lock order is photo record first, then node, so passes over a day's photos made
 * under the node's lock only try-lock the photos and start again when one is busy. Entries taken
 * out by DetachItem or re-filing stay allocated in FRemovedItems until the day is freed.
 */
#include "engine/calendar.h"

#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "engine/calendar_dates.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

namespace {

// Holds a photo record's lock for a scope.
class TItemLockGuard {
 public:
  explicit TItemLockGuard(TCatalogItem* item) : FItem(item) { FItem->Lock(); }
  ~TItemLockGuard() { FItem->Unlock(); }
  TItemLockGuard(const TItemLockGuard&) = delete;
  TItemLockGuard& operator=(const TItemLockGuard&) = delete;

 private:
  TCatalogItem* FItem;
};

// Orders entries by photo pointer with std::less, which gives a total order even for unrelated
// pointers; FItems is kept sorted this way so lower_bound finds a photo's entry.
bool EntryBefore(const std::unique_ptr<TCalendarItem>& entry, const TCatalogItem* item) {
  return std::less<const TCatalogItem*>()(entry->Item(), item);
}

}  // namespace

// A child count of zero or less makes a leaf with no slots; otherwise FChildren starts with that
// many empty slots, filled on demand.
TCalendar::TCalendar(TCalendar* parent, const TFolderChangeHandler& handler, double date,
                     int childCount)
    : FParent(parent),
      FDate(date),
      FChildCount(std::max(childCount, 0)),
      FLeaf(childCount <= 0),
      FChildren(static_cast<size_t>(std::max(childCount, 0))) {
  // The node is not shared yet, so only the handler is stored; the creator raises futCreated
  // once the object is complete.
  TCustomFolder::SetChangeHandler(handler);
}

// The day is cleared only where the photo still points here, so a photo already moved to another
// day keeps that one.
TCalendar::~TCalendar() {
  // Photo records that are still filed here forget their day, so none keeps a freed node.
  for (const auto& entry : FItems) {
    TItemLockGuard guard(entry->Item());
    if (entry->Item()->CalendarDay() == this) entry->Item()->SetCalendarDay(nullptr);
  }
  // Freed inside the body, so each child raises its futDeleted while this node's members still
  // exist.
  FChildren.clear();
}

// Looks at created slots, not FChildCount: a year with no month made yet has none.
bool TCalendar::HasChildren() const {
  std::lock_guard guard(FLock);
  return std::any_of(FChildren.begin(), FChildren.end(),
                     [](const auto& c) { return c != nullptr; });
}

// begin runs at the start of every pass so callers can reset what a failed pass gathered. Blocking
// on a photo while holding FLock would break the lock order, so a busy photo ends the pass,
// releasing everything, and the whole pass is retried: eight times after a yield, then after 1 ms
// sleeps. Returns only after one pass visited every entry.
void TCalendar::ForEachEntryLocked(const std::function<void()>& begin,
                                   const std::function<void(const TCalendarItem&)>& visit) const {
  for (int pass = 0;; ++pass) {
    {
      std::lock_guard guard(FLock);
      begin();
      size_t done = 0;
      for (; done < FItems.size(); ++done) {
        TCatalogItem* item = FItems[done]->Item();
        if (!item->TryLock()) break;
        // Releases each photo's lock at the end of its iteration, also when visit throws.
        struct TUnlock {
          TCatalogItem* Item;
          ~TUnlock() { Item->Unlock(); }
        } unlock{item};
        visit(*FItems[done]);
      }
      if (done == FItems.size()) return;
    }
    // The photo's holder may be waiting for this node's lock: let it through, then start again.
    if (pass < 8)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int TCalendar::CountEntries(const std::function<bool(TCatalogItem&)>& pred) const {
  int count = 0;
  // The count is reset on each pass so a restarted pass does not count entries twice.
  ForEachEntryLocked([&count] { count = 0; },
                     [&](const TCalendarItem& entry) {
                       if (pred(*entry.Item())) ++count;
                     });
  return count;
}

int TCalendar::ItemCount() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FItems.size());
}

int TCalendar::CountOfKinds(imaging::TFileKindSet kinds) const {
  // Only kinds 0..7 can match; for kinds 0b101, photos of kind 0 or 2 count, one of kind 9 never
  // does.
  return CountEntries([kinds](TCatalogItem& item) {
    const uint8_t k = item.FileKind();
    return k < 8 && ((kinds >> k) & 1u);
  });
}

int TCalendar::NewCount() const {
  return CountEntries([](TCatalogItem& item) { return item.IsNew(); });
}

int TCalendar::RetakeCount() const {
  return CountEntries([](TCatalogItem& item) { return item.RetakeRequest(); });
}

int TCalendar::CopiedCount() const {
  return CountEntries([](TCatalogItem& item) { return item.IsCopied(); });
}

int TCalendar::VisibleCount() const {
  return CountEntries([](TCatalogItem& item) { return !item.IsUnavailable(); });
}

bool TCalendar::IsDescendantOf(const TCustomFolder* folder) const {
  if (folder == nullptr) return false;
  // The walk starts at the parent, so a node is not its own descendant.
  for (const TCalendar* p = FParent; p != nullptr; p = p->FParent)
    if (p == folder) return true;
  return false;
}

void TCalendar::GetChildren(std::vector<TCustomFolder*>& list) const {
  std::lock_guard guard(FLock);
  for (const auto& child : FChildren)
    if (child) list.push_back(child.get());
}

// Takes no photo locks, so the list may include photos being changed by another thread.
void TCalendar::GetItems(std::vector<TCatalogItem*>& list) const {
  std::lock_guard guard(FLock);
  for (const auto& entry : FItems) list.push_back(entry->Item());
}

void TCalendar::GetItemsOfKinds(imaging::TFileKindSet kinds,
                                std::vector<TCatalogItem*>& list) const {
  // On a restarted pass the list is cut back to what the caller had before.
  const size_t start = list.size();
  ForEachEntryLocked([&] { list.resize(start); },
                     [&](const TCalendarItem& entry) {
                       const uint8_t k = entry.Item()->FileKind();
                       if (k < 8 && ((kinds >> k) & 1u)) list.push_back(entry.Item());
                     });
}

void TCalendar::ClearNewFlags() {
  ForEachEntryLocked([] {}, [](const TCalendarItem& entry) { entry.Item()->SetIsNew(false); });
}

void TCalendar::RaiseQuietly(TFolderUpdateType code) {
  try {
    // Also called with FLock held (from StoreHasItemsLocked), so handlers run under the node's
    // lock.
    DoChanged(code, 0);
  } catch (const std::exception& e) {
    // The calendar's bookkeeping goes on whatever a handler does.
    qWarning("%s: %s", qUtf8Printable(ClassName()), e.what());
  } catch (...) {
    qWarning("%s: unknown failure of a change handler", qUtf8Printable(ClassName()));
  }
}

bool TCalendar::GetHasItems() const {
  std::lock_guard guard(FLock);
  return FHasItems;
}

TCalendar* TCalendar::GetChildByIndex(int index) const {
  // Slots are 1-based; a leaf (FChildCount 0) yields none for any index.
  if (index < 1 || index > FChildCount) return nullptr;
  std::lock_guard guard(FLock);
  return FChildren[static_cast<size_t>(index - 1)].get();
}

TCalendar* TCalendar::GetChild(double date) const {
  // In a year node a March date gives 3, which is slot 2.
  const int index = IndexOfDate(date);
  if (index < 1 || index > FChildCount) return nullptr;
  std::lock_guard guard(FLock);
  return FChildren[static_cast<size_t>(index - 1)].get();
}

TCalendar* TCalendar::GetOrCreateChild(double date) {
  const int index = IndexOfDate(date);
  if (index < 1 || index > FChildCount) return nullptr;
  TCalendar* child = nullptr;
  bool created = false;
  {
    // Filling the slot under the lock means two racing callers get the same child; only the one
    // that made it raises futCreated, after the lock is released.
    std::lock_guard guard(FLock);
    auto& slot = FChildren[static_cast<size_t>(index - 1)];
    if (!slot) {
      slot.reset(CreateChild(date));
      // A CreateChild returning none leaves the slot empty and the call returns none.
      created = slot != nullptr;
    }
    child = slot.get();
  }
  if (created) child->RaiseQuietly(TFolderUpdateType::futCreated);
  return child;
}

// Descends until a leaf or a missing child and returns the deepest node reached, so without create
// the result may be a year, a month or the root itself (a date outside the years).
TCalendar* TCalendar::FindNode(bool create, double date) {
  TCalendar* node = this;
  while (!node->IsLeaf()) {
    TCalendar* child = create ? node->GetOrCreateChild(date) : node->GetChild(date);
    if (child == nullptr) break;
    node = child;
  }
  return node;
}

// Each run of digits picks a child at the next level and anything else separates runs: "2024/3/15"
// gives year 2024, month 3, day 15. Stops at the first missing child; none only when a run does
// not convert to int.
TCalendar* TCalendar::FindNodeByPath(const QString& text) {
  TCalendar* node = this;
  const qsizetype length = text.size();
  qsizetype i = 0;
  auto isDigit = [&text](qsizetype at) { return text[at] >= u'0' && text[at] <= u'9'; };
  while (i < length) {
    if (!isDigit(i)) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (i < length && isDigit(i)) ++i;
    bool ok = false;
    const int number = text.mid(start, i - start).toInt(&ok);
    if (!ok) return nullptr;
    TCalendar* child = node->GetChildByIndex(number);
    if (child == nullptr) break;
    node = child;
  }
  return node;
}

// Raises only when the flag flips and returns the change for the parent's counter: +1, -1 or 0.
int TCalendar::StoreHasItemsLocked(bool value) {
  if (FHasItems == value) return 0;
  FHasItems = value;
  RaiseQuietly(value ? TFolderUpdateType::futActived : TFolderUpdateType::futDeActived);
  return value ? 1 : -1;
}

// A day gets its first photo: the month's count goes 0 to 1 and flips, passing 1 on; the year's
// count goes 3 to 4 without a flip, passing 0, so the walk stops.
void TCalendar::ChangeHasItemsCount(int delta) {
  // Each level is changed under its own lock only; the counters are sums, so changes that reach
  // a parent in another order still leave it right.
  for (TCalendar* node = this; node != nullptr && delta != 0; node = node->FParent) {
    std::lock_guard guard(node->FLock);
    node->FHasItemsCount += delta;
    delta = node->StoreHasItemsLocked(node->FHasItemsCount > 0);
  }
}

TCalendarItem* TCalendar::AddItem(TCatalogItem* item, double date) {
  if (item == nullptr || !FLeaf) return nullptr;
  TItemLockGuard itemGuard(item);
  // A day held by the photo that is not a calendar node is ignored.
  auto* previous = dynamic_cast<TCalendar*>(item->CalendarDay());
  TCalendarItem* entry = nullptr;
  int delta = 0;
  {
    std::lock_guard guard(FLock);
    auto it = std::lower_bound(FItems.begin(), FItems.end(), item, EntryBefore);
    if (it != FItems.end() && (*it)->Item() == item) {
      // Filed again under another time of the same day: the entry tells the new date (the old
      // one stays allocated for whoever still holds it).
      if ((*it)->Date() != date) {
        FRemovedItems.push_back(std::move(*it));
        *it = std::make_unique<TCalendarItem>(item, date);
      }
      entry = it->get();
    } else {
      entry = FItems.insert(it, std::make_unique<TCalendarItem>(item, date))->get();
    }
    item->SetCalendarDay(this);
    // Nonzero only when this day held no entries before.
    delta = StoreHasItemsLocked(true);
  }
  // The parent's counter is changed after FLock is released, so node locks are never nested.
  if (delta != 0 && FParent != nullptr) FParent->ChangeHasItemsCount(delta);
  // Out of the previous day only now: a move within a month leaves the month (and everything
  // above it) holding items throughout, so it raises nothing there.
  if (previous != nullptr && previous != this) previous->DetachItem(item);
  return entry;
}

// Caller holds the photo's lock and FLock; none when the photo is not filed here.
std::unique_ptr<TCalendarItem> TCalendar::TakeOutLocked(TCatalogItem* item) {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), item, EntryBefore);
  if (it == FItems.end() || (*it)->Item() != item) return nullptr;
  std::unique_ptr<TCalendarItem> entry = std::move(*it);
  FItems.erase(it);
  if (item->CalendarDay() == this) item->SetCalendarDay(nullptr);
  return entry;
}

// Unlike DetachItem, hands the entry to the caller.
std::unique_ptr<TCalendarItem> TCalendar::RemoveItem(TCatalogItem* item) {
  if (item == nullptr || !FLeaf) return nullptr;
  TItemLockGuard itemGuard(item);
  std::unique_ptr<TCalendarItem> entry;
  int delta = 0;
  {
    std::lock_guard guard(FLock);
    entry = TakeOutLocked(item);
    if (entry) delta = StoreHasItemsLocked(!FItems.empty());
  }
  if (delta != 0 && FParent != nullptr) FParent->ChangeHasItemsCount(delta);
  return entry;
}

void TCalendar::DetachItem(TCatalogItem* item) {
  if (item == nullptr || !FLeaf) return;
  TItemLockGuard itemGuard(item);
  int delta = 0;
  {
    std::lock_guard guard(FLock);
    std::unique_ptr<TCalendarItem> entry = TakeOutLocked(item);
    if (!entry) return;
    // Another thread may still hold the entry: it stays allocated as long as the day.
    FRemovedItems.push_back(std::move(entry));
    delta = StoreHasItemsLocked(!FItems.empty());
  }
  if (delta != 0 && FParent != nullptr) FParent->ChangeHasItemsCount(delta);
}

bool TCalendar::ContainsItem(const TCatalogItem* item) const {
  std::lock_guard guard(FLock);
  auto it = std::lower_bound(FItems.begin(), FItems.end(), item, EntryBefore);
  return it != FItems.end() && (*it)->Item() == item;
}

// Depth first, each node before its children.
void TCalendar::CollectFlaggedNodes(std::vector<TCalendar*>& list) {
  // A kept day stays kept until the user clears it, also through sessions in which none of its
  // photos were filed (they lie outside the present source folder).
  if (KeepFlag()) list.push_back(this);
  std::vector<TCustomFolder*> children;
  GetChildren(children);
  for (TCustomFolder* child : children) static_cast<TCalendar*>(child)->CollectFlaggedNodes(list);
}

// Only days hold entries (AddItem refuses other nodes), so the sum covers the days below.
int TCalendar::SubtreeVisibleCount() const {
  if (FLeaf) return VisibleCount();
  std::vector<TCustomFolder*> children;
  GetChildren(children);
  int count = 0;
  for (TCustomFolder* child : children)
    count += static_cast<TCalendar*>(child)->SubtreeVisibleCount();
  return count;
}

// ---- Root

TCalendarRoot::TCalendarRoot(const TFolderChangeHandler& handler, double date)
    : TCalendar(nullptr, handler, date, kLastYear - kFirstYear + 1) {
  // Unlike the lower levels, whose creator raises futCreated, the root raises it itself.
  RaiseQuietly(TFolderUpdateType::futCreated);
}

TCalendarRoot::~TCalendarRoot() {
  RaiseQuietly(TFolderUpdateType::futDeleted);
}

QString TCalendarRoot::GetDisplayName() const {
  return QStringLiteral("カレンダー");
}

QString TCalendarRoot::GetPath() const {
  return QStringLiteral("カレンダー");
}

void TCalendarRoot::SetChangeHandler(const TFolderChangeHandler& handler) {
  TFolderChangeHandler forNodes = handler;
  // With a master attached, the nodes get the handler the master returns instead of the one
  // passed.
  if (TCalendarMaster* master = Master()) forNodes = master->InstallRealHandler(handler);
  TCalendar::SetChangeHandler(forNodes);
}

void TCalendarRoot::SetMaster(TCalendarMaster* master) {
  std::lock_guard guard(FLock);
  FMaster = master;
}

TCalendarMaster* TCalendarRoot::Master() const {
  std::lock_guard guard(FLock);
  return FMaster;
}

int TCalendarRoot::IndexOfDate(double date) const {
  int y, m, d;
  if (!DecodeCalendarDate(date, y, m, d) || y < kFirstYear || y > kLastYear) return -1;
  // The first year maps to slot 1, kFirstYear + 5 to slot 6.
  return y - (kFirstYear - 1);
}

// Takes a year number rather than a slot, which lets FindNodeByPath read "2024" as a year.
TCalendar* TCalendarRoot::GetChildByIndex(int year) const {
  if (year < kFirstYear || year > kLastYear) return nullptr;
  return TCalendar::GetChildByIndex(year - (kFirstYear - 1));
}

TCalendar* TCalendarRoot::CreateChild(double date) {
  return new TCalendarYear(this, GetChangeHandler(), date);
}

// ---- Year

TCalendarYear::TCalendarYear(TCalendar* parent, const TFolderChangeHandler& handler, double date)
    : TCalendar(parent, handler, date, 12) {}

TCalendarYear::~TCalendarYear() {
  RaiseQuietly(TFolderUpdateType::futDeleted);
}

QString TCalendarYear::GetDisplayName() const {
  return CalendarYearName(GetDate());
}

QString TCalendarYear::GetPath() const {
  return CalendarYearName(GetDate());
}

int TCalendarYear::IndexOfDate(double date) const {
  int y, m, d;
  // The month number 1..12 is the slot.
  return DecodeCalendarDate(date, y, m, d) ? m : -1;
}

TCalendar* TCalendarYear::CreateChild(double date) {
  return new TCalendarMonth(this, GetChangeHandler(), date);
}

// ---- Month

TCalendarMonth::TCalendarMonth(TCalendar* parent, const TFolderChangeHandler& handler, double date)
    : TCalendar(parent, handler, date, 31) {}

TCalendarMonth::~TCalendarMonth() {
  RaiseQuietly(TFolderUpdateType::futDeleted);
}

QString TCalendarMonth::GetDisplayName() const {
  return CalendarMonthName(GetDate());
}

QString TCalendarMonth::GetPath() const {
  return CalendarYearName(GetDate()) + CalendarMonthName(GetDate());
}

int TCalendarMonth::IndexOfDate(double date) const {
  int y, m, d;
  // The day of the month is the slot; every month has 31 slots whatever its length.
  return DecodeCalendarDate(date, y, m, d) ? d : -1;
}

TCalendar* TCalendarMonth::CreateChild(double date) {
  return new TCalendarDay(this, GetChangeHandler(), date);
}

// ---- Day

TCalendarDay::TCalendarDay(TCalendar* parent, const TFolderChangeHandler& handler, double date)
    : TCalendar(parent, handler, date, 0) {}

TCalendarDay::~TCalendarDay() {
  RaiseQuietly(TFolderUpdateType::futDeleted);
}

QString TCalendarDay::GetDisplayName() const {
  return CalendarDayName(GetDate());
}

QString TCalendarDay::GetPath() const {
  return CalendarYearName(GetDate()) + CalendarMonthName(GetDate()) + CalendarDayName(GetDate());
}

}  // namespace marlo::engine
