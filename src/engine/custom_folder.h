#pragma once

#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/stream.h"
#include "imaging/ext_items.h"

namespace marlo::engine {

class TCatalogItem;
class TCustomFolder;

// Codes of folder change events (stored nowhere, but shared by every view).
enum class TFolderUpdateType : uint8_t {
  futCreated = 0,
  futRenamed = 1,
  futDeleted = 2,
  futParentChanging = 3,  // argument: the old parent
  futParentChanged = 4,   // argument: the old parent; also sent when the move failed
  futLocked = 5,
  futUnLocked = 6,
  futActived = 7,
  futDeActived = 8,
  futDateChanged = 9,
  futItemsChanged = 10,   // the folder's item set changed
  futCountsChanged = 11,  // the folder's counts changed
};

// Folder kinds (FolderKind) and the view groups they fall in.
inline constexpr int fkDiskFolder = 0, fkVolumeRoot = 1, fkAlbum = 3, fkAlbumType1or3 = 4,
                     fkCalendarDay = 6, fkCalendarMonth = 7, fkCalendarYear = 8, fkCalendarRoot = 9;
int FolderKindGroup(int kind);

inline constexpr uint32_t kNoFolderColour = 0x1FFFFFFF;

// A change handler: a plain function with its context, comparable so that masters can replace
// and recognise them. Called with (context, folder, code, argument).
using TFolderEventProc = void (*)(void* context, TCustomFolder* folder, TFolderUpdateType code,
                                  intptr_t argument);
struct TFolderChangeHandler {
  TFolderEventProc Proc = nullptr;
  void* Context = nullptr;
  bool Assigned() const { return Proc != nullptr; }
  bool operator==(const TFolderChangeHandler&) const = default;
};

// What every view shows as a folder: disk folders, volume roots, albums and calendar nodes.
// Holds the lock that guards the folder's fields, the change handler, cached counts and the
// display state. Change events are always sent outside the lock. Lock order: a photo record's
// lock before its folder's; a parent's lock is not held while a child's is taken.
class TCustomFolder {
 public:
  TCustomFolder() = default;
  virtual ~TCustomFolder() = default;
  TCustomFolder(const TCustomFolder&) = delete;
  TCustomFolder& operator=(const TCustomFolder&) = delete;

  virtual QString ClassName() const { return QStringLiteral("TCustomFolder"); }

  virtual int FolderKind() const = 0;
  virtual QString GetDisplayName() const = 0;
  virtual QString GetPath() const = 0;
  virtual bool HasChildren() const = 0;
  virtual TCustomFolder* GetParent() const = 0;
  virtual int ImageIndex() const { return 13; }
  virtual QString GetTypeName() const;
  virtual int ItemCount() const = 0;
  virtual int CountOfKinds(imaging::TFileKindSet kinds) const = 0;
  virtual int NewCount() const = 0;
  virtual int RetakeCount() const = 0;
  virtual int CopiedCount() const = 0;
  virtual int VisibleCount() const = 0;
  virtual int GetDisplayState() const;
  virtual void SetDisplayState(int state);
  // Stores the handler and hands it on to every child and detached child.
  virtual void SetChangeHandler(const TFolderChangeHandler& handler);
  // Sends an event through the handler (taken under the lock, called outside it).
  virtual void DoChanged(TFolderUpdateType code, intptr_t argument);
  virtual void ReadFlags(core::TStream& stream);
  virtual void WriteFlags(core::TStream& stream) const;
  virtual bool IsDescendantOf(const TCustomFolder* folder) const = 0;
  virtual void GetChildren(std::vector<TCustomFolder*>& list) const = 0;
  virtual void GetDetachedChildren(std::vector<TCustomFolder*>& list) const = 0;
  virtual void GetItems(std::vector<TCatalogItem*>& list) const = 0;
  virtual void GetItemsOfKinds(imaging::TFileKindSet kinds,
                               std::vector<TCatalogItem*>& list) const = 0;
  // Folder kinds without files raise ECustomFolderError.
  virtual void SearchFiles(std::vector<TCatalogItem*>& list);
  virtual void SearchFilesEx(imaging::TFileKindSet kinds, std::vector<TCatalogItem*>& list);
  virtual bool LoadMaxCount() { return false; }
  virtual bool SaveMaxCount() { return false; }
  virtual void ClearNewFlags() = 0;

  void Lock() const { FLock.lock(); }
  void Unlock() const { FLock.unlock(); }
  // No colour (0x1FFFFFFF) while nothing visible is in the folder.
  uint32_t Colour() const;
  void SetColour(uint32_t colour);
  uint8_t Flags() const;
  void SetFlags(uint8_t flags);
  bool KeepFlag() const;
  void SetKeepFlag(bool keep);
  int32_t MaxCount() const;
  void SetMaxCount(int32_t count);
  TCustomFolder* Link() const;
  void SetLink(TCustomFolder* folder);
  TFolderChangeHandler GetChangeHandler() const;
  // Recomputes the cached counts; true (and event 11 when notify) when any of them changed.
  bool RefreshCounts(bool notify);
  void NotifyCountsChanged();
  void NotifyItemsChanged();
  void ReadMaxCount(core::TStream& stream);
  void WriteMaxCount(core::TStream& stream) const;

 protected:
  mutable std::recursive_mutex FLock;

 private:
  uint32_t FColour = kNoFolderColour;
  uint8_t FFlags = 0;
  TFolderChangeHandler FHandler;
  int32_t FMaxCount = 0;
  TCustomFolder* FLink = nullptr;
  int32_t FCachedNew = 0, FCachedItems = 0, FCachedRetake = 0, FCachedCopied = 0;
};

}  // namespace marlo::engine
