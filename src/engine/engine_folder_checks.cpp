// The checks and look-ups of the engine's folder operations.
#include <mutex>

#include "core/file_access.h"
#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/engine_folder_ops.h"
#include "engine/engine_folder_parts.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"

namespace marlo::engine {

namespace {

// HandlersLock is a function-local static, so it is built on first use. Every setter and reader of
// the stored handlers shares this one mutex.
std::mutex& HandlersLock() {
  static std::mutex lock;
  return lock;
}

// SetFolderOperationHandlers writes this set and FolderOperationHandlers reads it, both only under
// HandlersLock. Readers get a copy by value, so a later Set does not reach an operation that
// already took its copy.
core::TShellFileHandlers& StoredHandlers() {
  static core::TShellFileHandlers handlers;
  return handlers;
}

QString VerbOf(bool copy) {
  return copy ? QStringLiteral("コピー") : QStringLiteral("移動");
}

// This is the disk branch of CheckCopyMoveToFolder. The target must be a disk folder, and the
// source's abilities must allow the chosen verb. The target must exist on disk, and its path must
// be neither the source path nor inside it.
bool CanCopyOrMoveDisk(TFolder* source, TCustomFolder* target, bool copy) {
  // Folder kinds above 1 are albums and calendar folders: no disk folder goes there.
  TFolder* targetFolder = AsDiskFolder(target);
  if (target->FolderKind() > 1 || targetFolder == nullptr) return false;
  const QString sourcePath = source->Path();
  const QString targetPath = targetFolder->Path();
  const core::TFolderAbilities from = core::GetFolderAbilities(sourcePath);
  if (!(copy ? from.CanCopy : from.CanMove)) return false;
  if (!core::GetFolderAbilities(targetPath).Exists) return false;
  // Into itself is as impossible as into one of its subfolders.
  return !core::SamePath(sourcePath, targetPath) && !core::IsInsidePath(sourcePath, targetPath);
}

// This is the album branch. Both sides must be albums, and the source must have a parent, so a
// root album never qualifies. The target must not be the source or lie below it.
bool CanCopyOrMoveAlbum(TCustomFolder* source, TCustomFolder* target) {
  TAlbum* album = AsAlbum(source);
  TAlbum* targetAlbum = AsAlbum(target);
  if (album == nullptr || targetAlbum == nullptr || album->Parent() == nullptr) return false;
  return targetAlbum != album && !targetAlbum->IsDescendantOf(album);
}

}  // namespace

// The kind is tested before the dynamic_cast, so a folder of any other kind gives null whatever
// its class. A matching kind whose class is not a TFolder also gives null.
TFolder* AsDiskFolder(TCustomFolder* folder) {
  if (folder == nullptr) return nullptr;
  const int kind = folder->FolderKind();
  return kind == fkDiskFolder || kind == fkVolumeRoot ? dynamic_cast<TFolder*>(folder) : nullptr;
}

TAlbum* AsAlbum(TCustomFolder* folder) {
  if (folder == nullptr) return nullptr;
  const int kind = folder->FolderKind();
  return kind == fkAlbum || kind == fkAlbumType1or3 ? dynamic_cast<TAlbum*>(folder) : nullptr;
}

// The whole handler set is replaced at once under the lock.
void SetFolderOperationHandlers(const core::TShellFileHandlers& handlers) {
  std::lock_guard guard(HandlersLock());
  StoredHandlers() = handlers;
}

core::TShellFileHandlers FolderOperationHandlers() {
  std::lock_guard guard(HandlersLock());
  return StoredHandlers();
}

// Existence is tested on the path as given, before trailing delimiters are stripped. A missing
// folder tree list raises the same lookup error as a null find.
TFolder* GetFolderByPath(const QString& path, bool mustExist) {
  if (mustExist && !core::IsFolder(path))
    throw ENorkaEngineError(
        QStringLiteral("セットされたFolderPath( %1 )は存在しません。").arg(path));
  const QString clean = core::StripTrailingDelimitersKeepingRoot(path);
  TFolderTreeListEx* folders = NorkaFolders();
  TFolder* folder = folders != nullptr ? folders->FindFolderByPath(clean) : nullptr;
  if (folder == nullptr)
    throw ENorkaEngineError(
        QStringLiteral("%1 のフォルダオブジェクトの取得に失敗しました。").arg(path));
  return folder;
}

void CheckAssigned(const TCustomFolder* folder, const QString& what) {
  if (folder == nullptr)
    throw ENorkaEngineError(QStringLiteral("%1 が指定されていません。").arg(what));
}

// The source's kind chooses the rule. A source that is not a disk folder is judged by the album
// rule, which fails for any non-album.
void CheckCopyMoveToFolder(TCustomFolder* source, TCustomFolder* target, bool copy) {
  RunWrapped(QStringLiteral("CheckCopyMoveToFolder"), [&] {
    const QString verb = VerbOf(copy);
    CheckAssigned(source, verb + QStringLiteral("もと"));
    CheckAssigned(target, verb + QStringLiteral("さき"));
    TFolder* disk = AsDiskFolder(source);
    const bool allowed = disk != nullptr ? CanCopyOrMoveDisk(disk, target, copy)
                                         : CanCopyOrMoveAlbum(source, target);
    if (!allowed) RaiseCannotCopyOrMove(source, target, copy);
  });
}

// An album may be deleted only when it has a parent. A disk folder may be deleted when the file
// system reports CanDelete. Any other kind stays refused because allowed starts false.
void CheckDeleteFolder(TCustomFolder* folder) {
  RunWrapped(QStringLiteral("CheckDeleteFolder"), [&] {
    CheckAssigned(folder, QStringLiteral("削除対象"));
    bool allowed = false;
    if (TAlbum* album = AsAlbum(folder))
      allowed = album->Parent() != nullptr;
    else if (TFolder* disk = AsDiskFolder(folder))
      allowed = core::GetFolderAbilities(disk->Path()).CanDelete;
    if (!allowed)
      throw ENorkaEngineError(
          QStringLiteral("%1 を削除することはできません。").arg(folder->GetPath()));
  });
}

// This uses the same rule as CheckDeleteFolder, with CanRename in place of CanDelete.
void CheckRenameFolder(TCustomFolder* folder) {
  RunWrapped(QStringLiteral("CheckRenameFolder"), [&] {
    CheckAssigned(folder, QStringLiteral("リネーム対象"));
    bool allowed = false;
    if (TAlbum* album = AsAlbum(folder))
      allowed = album->Parent() != nullptr;
    else if (TFolder* disk = AsDiskFolder(folder))
      allowed = core::GetFolderAbilities(disk->Path()).CanRename;
    if (!allowed)
      throw ENorkaEngineError(
          QStringLiteral("%1 をリネームすることはできません。").arg(folder->GetPath()));
  });
}

void RaiseCannotCopyOrMove(TCustomFolder* source, TCustomFolder* target, bool copy) {
  throw ENorkaEngineError(QStringLiteral("%1 を\r\n%2 に%3することはできません。")
                              .arg(source->GetPath(), target->GetPath(), VerbOf(copy)));
}

// An empty path, an all-delimiter path, or one that is not a folder returns quietly.
// GetFolderByPath can then still throw when the tree cannot supply the object.
void ShowSourceFolder(const QString& path) {
  const QString clean = core::StripTrailingDelimiters(path);
  if (clean.isEmpty() || !core::IsFolder(clean)) return;
  GetFolderByPath(clean)->SetDisplayState(1);
}

}  // namespace marlo::engine
