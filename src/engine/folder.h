#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/file_functions.h"
#include "engine/custom_folder.h"

namespace marlo::engine {

class TCatalogItem;

// The mirror of one disk folder: its photo records and its subfolders. Owns its items (and the
// items taken out of it), its children (and the deleted children it still holds); everything is
// freed with the folder. Items are sorted by file name and children by name, in the order of
// core::CompareFileNames (locale ignoring case, identity exact).
//
// Threads: the lists are guarded by the folder's lock; name and path by a small lock of their own
// that is never held while anything else is taken, so any thread may read them. Events go out
// after the lock is released. Structure changes (rename, move, delete, scan) are made by one
// thread at a time (the UI thread or the updater); readers may run concurrently.
class TFolder : public TCustomFolder {
 public:
  explicit TFolder(const QString& name = QString());
  ~TFolder() override;

  QString ClassName() const override { return QStringLiteral("TFolder"); }
  int FolderKind() const override { return fkDiskFolder; }
  QString GetDisplayName() const override { return Name(); }
  QString GetPath() const override { return Path(); }
  bool HasChildren() const override;
  TCustomFolder* GetParent() const override { return Parent(); }
  int ItemCount() const override;
  int CountOfKinds(imaging::TFileKindSet kinds) const override;
  int NewCount() const override;
  int RetakeCount() const override;
  int CopiedCount() const override;
  int VisibleCount() const override;
  bool IsDescendantOf(const TCustomFolder* folder) const override;
  void GetChildren(std::vector<TCustomFolder*>& list) const override;
  void GetDetachedChildren(std::vector<TCustomFolder*>& list) const override;
  void GetItems(std::vector<TCatalogItem*>& list) const override;
  void GetItemsOfKinds(imaging::TFileKindSet kinds,
                       std::vector<TCatalogItem*>& list) const override;
  void SearchFiles(std::vector<TCatalogItem*>& list) override;
  void SearchFilesEx(imaging::TFileKindSet kinds, std::vector<TCatalogItem*>& list) override;
  void ClearNewFlags() override;

  virtual TFolder* CreateChild(const QString& name);
  virtual int32_t DriveType() const;
  virtual bool IsCDROM() const;
  virtual int32_t VolumeSerial() const;
  virtual QString RootPath() const;
  virtual QString VolumeName() const;
  virtual void GetVolumeRecord(core::TDriveInfoRec& record) const;
  // Writes name, flags, items (numbered by itemCounter) and children into buffer, moving the
  // buffer's content to file whenever it passes kFlushThreshold bytes after a folder's items.
  virtual void WriteTo(core::TStream& file, core::TStream& buffer, int32_t& itemCounter) const;
  // Reads what WriteTo wrote. False when the data was damaged: the load stops silently, keeping
  // what was read before the damage (a failing child is freed). Never raises for bad data.
  virtual bool ReadFrom(core::TStream& stream);
  virtual bool IsDeleted() const;
  // Takes out all items, deletes the children, moves itself to the parent's detached children
  // and sends futDeleted. Returns the number of items removed (children's included).
  virtual int Delete();
  virtual void Verify(bool recurse, bool checkItems);
  virtual bool PurgeDeleted(bool recurse, bool purgeItems);
  // Lists the folder's files of the table's kinds, updating, creating and deleting items; every
  // matched item is appended to found when given.
  virtual void ScanFiles(const imaging::TExtItems& extensions, std::vector<TCatalogItem*>* found);
  virtual void ScanSubfolders(std::vector<TFolder*>* found);
  void ScanSubfoldersQuiet() { ScanSubfolders(nullptr); }

  static constexpr int64_t kFlushThreshold = 204800;
  // Copies the buffer's content up to its position to the file and rewinds the buffer.
  static void FlushWriteBuffer(core::TStream& file, core::TStream& buffer);

  // Like PurgeDeleted, and also takes out items that were not found (presence 2).
  bool PurgeDeletedOrMissing(bool recurse, bool purgeItems);

  QString Name() const;
  void SetName(const QString& name);
  QString Path() const;
  void UpdatePath();
  TFolder* Parent() const;
  void SetParent(TFolder* newParent);
  bool CanMoveTo(const TFolder* folder) const;
  int CompareByName(const TFolder* other) const;
  bool Missing() const { return FMissing.load(std::memory_order_acquire); }
  void SetMissing(bool missing);
  int32_t TreeNumber() const;
  void SetTreeNumber(int32_t number);
  void ResortChildren();

  bool HasItems() const;
  // Inserts at the sorted place unless an item of the same name is listed: then -1 is not
  // returned but the index of that item, and the given item is not inserted.
  int AddItemSorted(TCatalogItem* item);
  // Inserts at the sorted place even beside an item of the same name (used by rename and move,
  // where the record must stay owned by a list).
  void InsertItemSorted(TCatalogItem* item);
  // From the item list only; false when the item was not in it.
  bool RemoveItem(TCatalogItem* item);
  bool ContainsItem(const TCatalogItem* item) const;
  void TakeOutItem(TCatalogItem* item);
  TCatalogItem* FindItem(const QString& name) const;
  TCatalogItem* FindOrCreateItem(const QString& name, bool& created);
  int RemoveAllItems();
  void GetRemovedItems(std::vector<TCatalogItem*>& list) const;
  TFolder* FindChild(const QString& name) const;
  TFolder* FindOrCreateChild(const QString& name);
  // Snapshots of the photos and of the child folders, taken under the folder's lock. Any thread.
  std::vector<TCatalogItem*> ItemsCopy() const;
  std::vector<TFolder*> ChildrenCopy() const;

 private:
  bool PurgeImpl(bool recurse, bool purgeItems, bool alsoMissing);
  void DetachChild(TFolder* child);
  bool RemoveChild(TFolder* child);
  bool InsertChildSorted(TFolder* child);
  size_t ItemLowerBound(const QString& name) const;
  size_t ChildLowerBound(const QString& name) const;
  template <class Pred>
  int CountItems(Pred pred) const;
  static void Renumber(TFolder* folder, int32_t& number);

  mutable std::mutex FTreeNumberLock;
  int32_t FTreeNumber = 0;
  mutable std::mutex FNameLock;  // leaf lock of FName and FPath
  QString FName;
  QString FPath;
  std::atomic<bool> FMissing{false};
  TFolder* FParent = nullptr;
  std::vector<TCatalogItem*> FItems;
  std::vector<TCatalogItem*> FRemovedItems;
  std::vector<TFolder*> FChildren;
  std::vector<TFolder*> FDetachedChildren;
};

}  // namespace marlo::engine
