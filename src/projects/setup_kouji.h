#pragma once

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "projects/folder_data_file.h"

namespace marlo::engine {
class TAlbum;
class TAlbumList;
class TKoujiItem;
class TKoujiItems;
}  // namespace marlo::engine

namespace marlo::projects {

// Album kinds the set-up wizard works with.
inline constexpr int kMasterTreeAlbumType = 7;   // "仕分用": a parsed master, never registered
inline constexpr int kWorkingTreeAlbumType = 8;  // "検査用": the wizard's private copy
inline constexpr int kDestinationAlbumType = 9;  // "仕分先": the engine's destination trees

// The outcome of the project-name check: Empty tints the field without a message; BadChar and
// Duplicate tint it and show Message; Ok clears both. Only Ok lets the wizard go on.
enum class TKoujiNameState { Empty, BadChar, Duplicate, Ok };
struct TKoujiNameCheck {
  TKoujiNameState State = TKoujiNameState::Empty;
  QString Message;
};

// Checks a project name: not empty, none of  " * ? \ / : < > |  and, unless it equals the name the
// edited project had at the start ignoring case (never for a new project, nameAtStart empty), no
// live project of projects has it. Any thread that may read the project list.
TKoujiNameCheck CheckKoujiName(const QString& name, const QString& nameAtStart, bool isNew,
                               const engine::TKoujiItems& projects);
// A source folder is valid when the path is not empty and the folder exists.
bool IsValidSourcePath(const QString& path);

// The logic behind the set-up wizard, usable without a window: the master list, the parsed master
// tree, the private working copy of a project's destination tree, the edits made on it and the
// apply step that carries them to the engine's albums.
//
// Owns the master and working trees (stand-alone album trees nobody else sees) and the master
// items. Main thread only, with the background workers paused, since it reads and (in
// LoadWorkingTree and Apply) changes the engine's albums.
class TSetupKoujiWizard {
 public:
  // nameAtStart: the edited project's name, empty for a new project; destinationKey: the edited
  // project's destination key (its ServerPath), empty to use nameAtStart.
  TSetupKoujiWizard(engine::TAlbumList& albums, const QString& nameAtStart,
                    const QString& destinationKey = QString());
  ~TSetupKoujiWizard();
  TSetupKoujiWizard(const TSetupKoujiWizard&) = delete;
  TSetupKoujiWizard& operator=(const TSetupKoujiWizard&) = delete;

  bool IsNew() const { return FNameAtStart.isEmpty(); }
  QString NameAtStart() const { return FNameAtStart; }

  // The master list: the masters of the program's folder (IsUserMaster 0), then of the user's
  // folder (1); files that fail the header check are left out.
  void ListupMasters(const QString& programFolder, const QString& userFolder);
  const std::vector<std::unique_ptr<TFolderDataItem>>& Masters() const { return FMasters; }
  // Copies an ".fd" file into userFolder under its base name (name(1).fd, name(2).fd, ... when
  // taken; never overwrites) and adds its item. None when the file is no folder-structure file
  // or the copy fails.
  TFolderDataItem* ImportMaster(const QString& fileName, const QString& userFolder);
  // Deletes a user master's file and frees its item; false (nothing changed) otherwise.
  bool DeleteMaster(TFolderDataItem* item);

  // Replaces the master tree by the tree of item's file (none or an unreadable file: no tree).
  engine::TAlbum* LoadMasterTree(const TFolderDataItem* item);
  engine::TAlbum* MasterRoot() const { return FMasterRoot.get(); }

  // With a working tree already made, only renames its root to name (its edits and removal list
  // stay); otherwise clears the removal list and copies the engine's destination root (key: the
  // destination key, else the name at start, else name; made empty when missing) with its
  // sub-tree, each copy bound to its engine album, and names the copy's root name.
  engine::TAlbum* LoadWorkingTree(const QString& name);
  engine::TAlbum* WorkingRoot() const { return FWorkingRoot.get(); }
  // The engine album a working album was copied from; none for folders made in the wizard.
  engine::TAlbum* BoundAlbum(const engine::TAlbum* working) const;

  // Merges the master folder, with its chain of ancestors and its sub-tree, into the working
  // tree by name. Returns the folder's counterpart; none without trees or for a foreign album.
  engine::TAlbum* AddMasterFolder(engine::TAlbum* masterFolder);
  // A new child "新しいフォルダ" ("新しいフォルダ(2)", ...) of a working album.
  engine::TAlbum* CreateFolder(engine::TAlbum* parent);
  // Renames with the album rename rule; returns the resulting name.
  QString RenameFolder(engine::TAlbum* folder, const QString& name);
  // The working album, its bound engine album or any album below either holds photos.
  bool HoldsPhotos(const engine::TAlbum* working) const;
  // Removes a working album (not the root) with its sub-tree; the bound engine albums of the
  // sub-tree go on the removal list.
  bool DeleteFolder(engine::TAlbum* working);
  const std::vector<engine::TAlbum*>& RemovalList() const { return FRemovals; }

  // Writes the working tree as a folder-structure file titled title; false for an empty tree.
  // Raises EFolderDataSaveError when the file cannot be written.
  bool SaveWorkingTree(const QString& fileName, const QString& title) const;

  // Removes the albums of the removal list from the engine, then walks the working tree: a
  // bound album's counterpart is its engine album, an unbound one gets a new engine child of its
  // parent's counterpart; counterparts whose names differ ignoring case take the working name.
  // A renamed root whose new name is held by another destination root that is empty (what a
  // cancelled set-up leaves) takes that album's place; beside one that holds anything, it gets
  // the unique name "name(1)". Returns the engine's destination root.
  engine::TAlbum* Apply();
  // After Apply: the key under which the project finds the tree Apply left, its root's name.
  QString DestinationKey() const { return FAppliedKey; }
  // After Apply: writes name, source folder and destination key into the edited project, or
  // finds or makes the record of a new one (item none); returns the record.
  engine::TKoujiItem* StoreKoujiItem(engine::TKoujiItems& projects, engine::TKoujiItem* item,
                                     const QString& name, const QString& sourcePath) const;

 private:
  void Bind(const engine::TAlbum* working, engine::TAlbum* engineAlbum);
  void CopyEngineTree(engine::TAlbum* engineAlbum, engine::TAlbum* working);
  void ApplyChildren(engine::TAlbum* working, engine::TAlbum* counterpart);
  void CollectRemovals(const engine::TAlbum* working);
  engine::TAlbum* Counterpart(engine::TAlbum* masterFolder);

  engine::TAlbumList& FAlbums;
  QString FNameAtStart;
  QString FDestinationKey;
  QString FAppliedKey;
  std::vector<std::unique_ptr<TFolderDataItem>> FMasters;
  std::unique_ptr<engine::TAlbum> FMasterRoot;
  std::unique_ptr<engine::TAlbum> FWorkingRoot;
  std::map<const engine::TAlbum*, engine::TAlbum*> FBindings;
  std::vector<engine::TAlbum*> FRemovals;
};

}  // namespace marlo::projects
