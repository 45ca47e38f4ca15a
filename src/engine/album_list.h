#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/album.h"

namespace marlo::engine {

// The fourteen album trees, one fixed root per album type (index = type). Owns the roots, and
// through them every album. Creating the list creates the "(Album)" event master; freeing it
// frees the master.
//
// Threads: the list's lock guards only the root table and the stored handler; it is never held
// while an album is read or changed, so any thread may look albums up. Changes of the trees are
// made on the main thread (see TAlbum).
class TAlbumList {
 public:
  static constexpr int32_t kStreamVersion = 50;
  static constexpr int64_t kWriteBufferSize = 262144;

  TAlbumList();
  ~TAlbumList();
  TAlbumList(const TAlbumList&) = delete;
  TAlbumList& operator=(const TAlbumList&) = delete;

  // None outside 0..13.
  TAlbum* GetRootAlbum(int type) const;
  bool IsRootAlbum(const TCustomFolder* album) const;

  // Installs the handler at the album master (which then delivers on the UI thread and queues
  // what DispatchChange passes on) and gives every root DispatchHandler(), or none when the
  // handler is none. Main thread.
  void SetChangeHandler(const TFolderChangeHandler& handler);
  // Calls the stored handler (under the list's lock; it only queues).
  void DispatchChange(TCustomFolder* folder, TFolderUpdateType code, intptr_t argument);
  TFolderChangeHandler DispatchHandler() { return {&DispatchProc, this}; }

  // The first child (types 0..13) whose name equals, ignoring case; none for no album.
  static TAlbum* FindChildByName(const TAlbum* album, const QString& name);
  // "仕分先\A\B": the root named by the first component, then a child per component; empty
  // components are skipped. None when a step finds nothing or the path is empty. Any thread.
  TAlbum* FindAlbumByPath(const QString& path) const;
  // Walks from the root of type, creating what is missing; none for an empty path or a type
  // outside 0..13. Main thread.
  TAlbum* FindOrCreateAlbumByPath(int type, const QString& path);
  // A new album under parent with DispatchHandler(); none without a parent (it would belong to
  // nobody) or below an album of the deepest level (TAlbum::kMaxLevel). Main thread.
  TAlbum* CreateAlbum(TAlbum* parent, int type, const QString& name, const QString& location);
  // Copies source (its name, location and JPEG members; with recurse its sub-tree) under
  // targetParent. None when either is none, when targetParent is source or lies below it, or
  // when a step fails (what was created stays). The photos' registrations are not changed.
  TAlbum* CopyAlbum(TAlbum* targetParent, TAlbum* source, bool recurse);
  // Deletes an album without children that is no root and not deleted already.
  bool TryDeleteAlbum(TAlbum* album, bool keepMemberRecords = false);
  // Bottom-up: every album below album (and album itself) of type (13: any type) that has no
  // children left is deleted; returns how many were. None yields 0. keepMemberRecords: see
  // TAlbum::Delete.
  int PruneAlbums(TAlbum* album, int type, bool keepMemberRecords = false);
  // After loading: items[i] is the photo record with item ID i.
  void LinkItems(const std::vector<TCatalogItem*>& items);

  // Writes the list stream (after the data file header) through a memory buffer. Main thread.
  void WriteTo(core::TStream& file);
  // Reads the list stream: version 50 and later into the roots; older files in the old layout,
  // each album under the root of its type (an unknown type goes under root 13 and becomes 13).
  // False when the data was damaged: reading stops quietly and what was read stays.
  bool ReadFrom(core::TStream& stream);

 private:
  static void DispatchProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                           intptr_t argument);
  std::array<TAlbum*, kAlbumTypeCount> RootsCopy() const;
  TAlbum* CopyTree(TAlbum* targetParent, TAlbum* source, bool recurse);
  bool ReadOldLayout(core::TStream& stream, int32_t albumCount);

  mutable std::recursive_mutex FLock;
  std::array<TAlbum*, kAlbumTypeCount> FRoots{};
  TFolderChangeHandler FHandler;
};

}  // namespace marlo::engine
