#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/custom_folder.h"

namespace marlo::engine {

class TCalendar;
class TCalendarMaster;

// One photo filed in a calendar day: the photo record (not owned) and the shooting date it was
// filed under. Never changes after creation; owned by its day, which keeps it allocated until the
// day itself is freed, even after the photo left the day.
class TCalendarItem {
 public:
  TCalendarItem(TCatalogItem* item, double date) : FItem(item), FDate(date) {}
  TCatalogItem* Item() const { return FItem; }
  double Date() const { return FDate; }

 private:
  TCatalogItem* const FItem;
  const double FDate;
};

// One bar of the calendar gauge: photo count, label, the period [Start, End) and the node that
// holds the period's photos (none when there is no node for it).
struct TCalendarGuageRecord {
  int32_t Count = 0;
  QString Label;
  double Start = 0;
  double End = 0;
  TCalendar* Node = nullptr;
};

// The bars of one node's gauge; FirstNumber is the number of Records[0] (hour, day, month or year).
struct TCalendarGuageRecords {
  int32_t FirstNumber = 0;
  int32_t Count = 0;
  std::vector<TCalendarGuageRecord> Records;
};

// A node of the shooting-date calendar: the root, a year, a month or a day. Non-leaf nodes hold a
// fixed number of child slots, filled when a photo first needs the child; days (leaves) hold the
// photos filed under them, sorted by record address. Nodes are never removed while the calendar
// lives: a node whose subtree holds no photo is hidden by events 7 (has items) and 8 (has none).
//
// Threads: fields are guarded by the folder lock. Lock order: a photo record's lock before any
// node's lock; a node never holds its lock while taking another node's, except that a parent
// builds a new child under its own lock. Photo locks are only tried (never waited for) while a
// node's lock is held. Events 7/8 are raised under the node's lock, so a handler attached without
// the calendar master must neither change the calendar nor count its photos. Photo records must
// outlive the readers of the pointers that GetItems hands out, as for disk folders; a record that
// is destroyed takes itself out of its day first (see ForgetCalendarItem). Nodes are freed only
// with their root, which unlinks the photos still filed; no record may be destroyed meanwhile.
class TCalendar : public TCustomFolder {
 public:
  TCalendar(TCalendar* parent, const TFolderChangeHandler& handler, double date, int childCount);
  ~TCalendar() override;

  QString ClassName() const override { return QStringLiteral("TCalendar"); }

  bool HasChildren() const override;
  TCustomFolder* GetParent() const override { return FParent; }
  // Counts over the day's photos (0 above the days); the visible count counts photos that are
  // not unavailable (in a folder that is present and shown, and neither missing nor deleted).
  int ItemCount() const override;
  int CountOfKinds(imaging::TFileKindSet kinds) const override;
  int NewCount() const override;
  int RetakeCount() const override;
  int CopiedCount() const override;
  int VisibleCount() const override;
  bool IsDescendantOf(const TCustomFolder* folder) const override;
  // The filled child slots in date order.
  void GetChildren(std::vector<TCustomFolder*>& list) const override;
  void GetDetachedChildren(std::vector<TCustomFolder*>&) const override {}
  // The photos of this node itself: a day's photos, nothing for the nodes above the days (a
  // listing of a month walks its children).
  void GetItems(std::vector<TCatalogItem*>& list) const override;
  void GetItemsOfKinds(imaging::TFileKindSet kinds,
                       std::vector<TCatalogItem*>& list) const override;
  void ClearNewFlags() override;

  TCalendar* Parent() const { return FParent; }
  double GetDate() const { return FDate; }
  bool IsLeaf() const { return FLeaf; }
  bool GetHasItems() const;

  virtual int GetChildCount() const { return FChildCount; }
  // Slot number (1 .. child count) of the child that holds the date; -1 when the date cannot be
  // decoded or lies outside this node's range, and always for days.
  virtual int IndexOfDate(double date) const = 0;
  // Child by slot number (1 .. child count); none for an empty slot or a number out of range.
  virtual TCalendar* GetChildByIndex(int index) const;
  virtual void GetGauge(TCalendarGuageRecords& records) const = 0;

  TCalendar* GetChild(double date) const;
  // Creates the child in its slot when the slot is empty; it gets this node's handler.
  TCalendar* GetOrCreateChild(double date);
  // Descends by the date until a day or a missing child; returns the deepest node reached.
  TCalendar* FindNode(bool create, double date);
  // Descends by the runs of decimal digits of the text (year, month, day), as GetPath writes
  // them; returns the deepest existing node, none for a number that does not fit in 32 bits.
  TCalendar* FindNodeByPath(const QString& text);

  // Files the photo in this day (days only; none elsewhere). A photo filed in another day is
  // taken out of it right after, under the photo's lock, so once this returns the photo is in
  // one day only (a reader may briefly see it in both). Takes the photo's lock.
  TCalendarItem* AddItem(TCatalogItem* item, double date);
  // Takes the photo out of this day when it is there, keeping its entry until the day is freed.
  // Takes the photo's lock: the photo must be alive.
  void DetachItem(TCatalogItem* item);
  bool ContainsItem(const TCatalogItem* item) const;
  // Appends this node when its keep flag is set and it has items, then every existing child's.
  void CollectFlaggedNodes(std::vector<TCalendar*>& list);
  // Visible photos of the whole subtree.
  int SubtreeVisibleCount() const;

 protected:
  virtual TCalendar* CreateChild(double date) = 0;
  // Sends an event; a failing handler is logged, never passed on (the calendar's bookkeeping
  // and destructors must go on).
  void RaiseQuietly(TFolderUpdateType code);
  // Takes the photo out of the day; the caller decides what becomes of the entry.
  std::unique_ptr<TCalendarItem> RemoveItem(TCatalogItem* item);
  // Calls visit(entry) for every filed entry while this node's and the entry's photo lock are
  // held; begin() runs before every pass (a pass is repeated when a photo's lock is busy).
  void ForEachEntryLocked(const std::function<void()>& begin,
                          const std::function<void(const TCalendarItem&)>& visit) const;
  // Number of filed photos for which pred holds (read under the photo's lock).
  int CountEntries(const std::function<bool(TCatalogItem&)>& pred) const;

 private:
  std::unique_ptr<TCalendarItem> TakeOutLocked(TCatalogItem* item);
  // Stores the has-items flag under the lock, raising 7 or 8 when it changed; returns the change
  // of the parent's counter (+1, -1 or 0).
  int StoreHasItemsLocked(bool value);
  // Applies a change of a child's flag to this node's counter and on up the parents.
  void ChangeHasItemsCount(int delta);

  TCalendar* const FParent;
  const double FDate;
  const int FChildCount;
  const bool FLeaf;
  int32_t FHasItemsCount = 0;
  bool FHasItems = false;
  std::vector<std::unique_ptr<TCalendarItem>> FItems;
  std::vector<std::unique_ptr<TCalendarItem>> FRemovedItems;
  std::vector<std::unique_ptr<TCalendar>> FChildren;
};

// "カレンダー": years 1899 to 2098 in slots 1 to 200. The root's slot lookup takes a year.
class TCalendarRoot final : public TCalendar {
 public:
  static constexpr int kFirstYear = 1899, kLastYear = 2098;
  explicit TCalendarRoot(const TFolderChangeHandler& handler = {}, double date = 0);
  ~TCalendarRoot() override;
  QString ClassName() const override { return QStringLiteral("TCalendarRoot"); }
  int FolderKind() const override { return fkCalendarRoot; }
  QString GetDisplayName() const override;
  QString GetPath() const override;
  // With a master, the handler becomes the master's real handler and the nodes get the master's
  // queueing handler (none when the handler is none); without one the nodes get the handler.
  void SetChangeHandler(const TFolderChangeHandler& handler) override;
  int IndexOfDate(double date) const override;
  TCalendar* GetChildByIndex(int year) const override;
  void GetGauge(TCalendarGuageRecords& records) const override;
  // The master that delivers this root's events (set by the shared root's owner).
  void SetMaster(TCalendarMaster* master);
  TCalendarMaster* Master() const;

 protected:
  TCalendar* CreateChild(double date) override;

 private:
  TCalendarMaster* FMaster = nullptr;
};

class TCalendarYear final : public TCalendar {
 public:
  TCalendarYear(TCalendar* parent, const TFolderChangeHandler& handler, double date);
  ~TCalendarYear() override;
  QString ClassName() const override { return QStringLiteral("TCalendarYear"); }
  int FolderKind() const override { return fkCalendarYear; }
  QString GetDisplayName() const override;  // "2009年"
  QString GetPath() const override;         // "2009年"
  int IndexOfDate(double date) const override;
  void GetGauge(TCalendarGuageRecords& records) const override;

 protected:
  TCalendar* CreateChild(double date) override;
};

class TCalendarMonth final : public TCalendar {
 public:
  TCalendarMonth(TCalendar* parent, const TFolderChangeHandler& handler, double date);
  ~TCalendarMonth() override;
  QString ClassName() const override { return QStringLiteral("TCalendarMonth"); }
  int FolderKind() const override { return fkCalendarMonth; }
  QString GetDisplayName() const override;  // "05月"
  QString GetPath() const override;         // "2009年05月"
  int IndexOfDate(double date) const override;
  void GetGauge(TCalendarGuageRecords& records) const override;

 protected:
  TCalendar* CreateChild(double date) override;
};

class TCalendarDay final : public TCalendar {
 public:
  TCalendarDay(TCalendar* parent, const TFolderChangeHandler& handler, double date);
  ~TCalendarDay() override;
  QString ClassName() const override { return QStringLiteral("TCalendarDay"); }
  int FolderKind() const override { return fkCalendarDay; }
  QString GetDisplayName() const override;  // "12日(火)"
  QString GetPath() const override;         // "2009年05月12日(火)"
  int IndexOfDate(double) const override { return -1; }
  void GetGauge(TCalendarGuageRecords& records) const override;

 protected:
  TCalendar* CreateChild(double) override { return nullptr; }
};

}  // namespace marlo::engine
