#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/file_functions.h"
#include "core/stream.h"
#include "engine/custom_folder.h"

namespace marlo::engine {

class TCatalogItem;
class TFolder;
class TFolderRoot;

// All photo records of the folder tree by item ID, for linking album members after loading.
// Laid out like the array the data file's item IDs index: entry 0 holds the count n (kept in
// Count; Entries[0] itself stays null) and entry ID + 1 holds the record whose item ID is ID.
// The records are not owned.
struct TItemArray {
  int32_t Count = 0;
  std::vector<TCatalogItem*> Entries;  // n + 1 entries
  // The record of an item ID, or null outside 0..n-1 or for an ID nobody carried.
  TCatalogItem* ItemByID(int32_t id) const;
};

// The engine's registry of disk folders: one TFolderRoot per volume ever looked at (the volume's
// mount point here), each with the folders visited or scanned below it. Owns the roots and the
// roots that announced their deletion (kept until the list is freed, so nothing that still
// refers to them dangles). Numbers every folder in pre-order, routes the folders' change events
// to the "(Folder)" event master, and reads and writes the folder tree of the folder data file.
//
// Threads: the roots lock guards both root lists; each folder's own lock guards its sub-tree.
// Any thread may find or create folders (the listing, copy and move workers and the source
// updater do); loading, saving and installing the handler happen on the UI thread.
class TFolderTreeList {
 public:
  static constexpr uint16_t kStreamMarker = 0xF0F0;
  static constexpr int64_t kWriteBufferSize = 262144;

  // Creates the "(Folder)" event master when it is not there yet.
  TFolderTreeList();
  // Removes the handler, frees the "(Folder)" master (its queue refers to folders), then the
  // roots and the deleted roots.
  virtual ~TFolderTreeList();
  TFolderTreeList(const TFolderTreeList&) = delete;
  TFolderTreeList& operator=(const TFolderTreeList&) = delete;

  virtual QString ClassName() const { return QStringLiteral("TFolderTreeList"); }

  int RootCount() const;
  TFolderRoot* RootAt(int index) const;
  // Replaces the list's content with the roots in root order.
  void GetRoots(std::vector<TFolderRoot*>& list) const;
  std::vector<TFolderRoot*> DeletedRoots() const;
  // Takes ownership; sorts it in, renumbers and gives it this list's dispatcher as handler.
  void AddRoot(TFolderRoot* root);
  TFolderRoot* CreateRoot(const core::TDriveInfoRec& record);
  // The root of exactly this volume (root path, drive type, serial and name), or null.
  TFolderRoot* FindRoot(const core::TDriveInfoRec& record) const;
  TFolderRoot* FindOrCreateRoot(const core::TDriveInfoRec& record);
  // The folder of a disk path on the given volume, creating the root and every missing folder on
  // the way (the folders need not exist on disk). Null for a path that does not lie on the
  // volume's root or on any failure; never raises.
  TFolder* FindFolder(const core::TDriveInfoRec& record, const QString& path);
  // FindFolder with the volume record of the path; null when the record cannot be obtained
  // (the path's volume is not mounted). Never raises.
  TFolder* FindFolderByPath(const QString& path);

  // Sum of the item counts of every folder of every root.
  int TotalItemCount() const;
  // Null on failure (then nothing stays allocated).
  std::unique_ptr<TItemArray> BuildItemArray() const;
  static void FreeItemArray(std::unique_ptr<TItemArray>& array) { array.reset(); }
  // Gives every folder its pre-order tree number, counting across the roots in root order.
  void Renumber();

  // Installs the UI thread's handler for folder events (none removes it). Events then travel
  // through the "(Folder)" master's queue, so the handler always runs on the UI thread. UI thread.
  void SetChangeHandler(const TFolderChangeHandler& handler);
  TFolderChangeHandler ChangeHandler() const;
  // What every root and folder of this list sends its events to: keeps the root lists in order,
  // renumbers on creation and moves, and forwards to the stored handler. Any thread.
  void DispatchChange(TCustomFolder* folder, TFolderUpdateType code, intptr_t argument);
  TFolderChangeHandler DispatchHandler() { return {&DispatchProc, this}; }

  void PurgeAll(bool recurse, bool purgeItems);

  // Writes the folder tree body (marker, root count, roots) to the file through a memory buffer;
  // every item gets its item ID on the way and itemCount receives how many were written.
  void WriteTo(core::TStream& fileStream, int32_t& itemCount) const;
  // Reads a folder tree body. A wrong marker changes nothing and answers false. Otherwise the
  // roots read replace the roots (the previous ones join the deleted roots); a root that fails
  // to read ends the load (it is dropped, the ones before it stay) and false is answered.
  // Never raises for damaged data.
  bool ReadFrom(core::TStream& stream);

  // Clears the list, then appends every folder shown in the folder management view (display
  // state 1) without walking below it.
  void CollectShownFolders(std::vector<TFolder*>& list) const;
  // Clears the list, then appends the JPEG items of every folder of every root, in pre-order.
  void GetAllJpegItems(std::vector<TCatalogItem*>& list) const;

 private:
  static void DispatchProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                           intptr_t argument);
  // Both under the roots lock.
  void SortRoots();
  std::vector<TFolderRoot*>::const_iterator RootLowerBound(const core::TDriveInfoRec& r) const;
  std::vector<TFolder*> AllFolders() const;

  std::vector<TFolderRoot*> FRoots;
  std::vector<TFolderRoot*> FDeletedRoots;
  TFolderChangeHandler FChangeHandler;
  mutable std::recursive_mutex FRootsLock;
  mutable std::recursive_mutex FHandlerLock;
};

// The engine's folder tree list; behaves as its base.
class TFolderTreeListEx : public TFolderTreeList {
 public:
  QString ClassName() const override { return QStringLiteral("TFolderTreeListEx"); }
};

// Orders two volume records as the root list is kept: root path (disk-name order), drive type,
// serial (signed), then volume name (locale, ignoring case).
int CompareVolumeRecords(const core::TDriveInfoRec& a, const core::TDriveInfoRec& b);

}  // namespace marlo::engine
