// The engine's folder operations that change something: copy, move, delete and rename of disk
// folders and albums, and the carrying over of photo records after a copy or move.
#include "engine/engine_folder_ops.h"

#include <vector>

#include "core/file_access.h"
#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/engine_folder_parts.h"
#include "engine/folder.h"
#include "engine/history_list.h"
#include "engine/norka_engine.h"

namespace marlo::engine {

namespace {

TAlbumList* RequireAlbums() {
  TAlbumList* albums = NorkaAlbums();
  if (albums == nullptr)
    throw ENorkaEngineError(QStringLiteral("NorkaAlbums が作成されていません。"));
  return albums;
}

// The same photo file: a copy keeps the name, the time and the size.
bool SameFile(TCatalogItem* a, TCatalogItem* b) {
  return a->FileDate() == b->FileDate() && a->FileSize() == b->FileSize();
}

// The folder object of source's namesake in targetParent, when that folder is on the disk.
// It is targetParent's child of that name: the tree list's find-or-create by path would reach
// the same object. A copy or move that did not happen leaves nothing to carry over.
TFolder* NamesakeIn(TFolder* source, TFolder* targetParent) {
  const QString name = source->Name();
  if (!core::IsFolder(core::WithTrailingDelimiter(targetParent->Path()) + name)) return nullptr;
  return targetParent->FindOrCreateChild(name);
}

void CarryCopied(TFolder* source, TFolder* targetParent) {
  if (!source->CanMoveTo(targetParent)) return;
  TFolder* copy = NamesakeIn(source, targetParent);
  if (copy == nullptr) return;
  if (source->HasItems()) {
    std::vector<TCatalogItem*> found;
    copy->SearchFiles(found);
    for (TCatalogItem* item : source->ItemsCopy()) {
      TCatalogItem* copied = copy->FindItem(item->FileName());
      if (copied != nullptr && copied != item && SameFile(copied, item))
        copied->CopyInfoFrom(*item);
    }
  }
  for (TFolder* child : source->ChildrenCopy()) CarryCopied(child, copy);
}

void CarryMoved(TFolder* source, TFolder* targetParent) {
  if (!source->CanMoveTo(targetParent)) return;
  TFolder* moved = NamesakeIn(source, targetParent);
  if (moved == nullptr) return;
  source->Verify(false, true);
  if (source->HasItems()) {
    std::vector<TCatalogItem*> found;
    moved->SearchFiles(found);
    for (TCatalogItem* item : source->ItemsCopy()) {
      if (item->Presence() != psMissing) continue;
      TCatalogItem* fresh = moved->FindItem(item->FileName());
      if (fresh == nullptr || fresh == item || !SameFile(fresh, item)) continue;
      // The old record, with its marks and registrations, takes the place of the new one.
      fresh->MarkDeleted();
      item->MoveToFolder(moved, false);
      item->SetMissing(false);
    }
  }
  const std::vector<TFolder*> children = source->ChildrenCopy();
  for (auto it = children.rbegin(); it != children.rend(); ++it) CarryMoved(*it, moved);
  if (source->Missing()) {
    moved->SetKeepFlag(source->KeepFlag());
    if (THistoryList* history = NorkaHistorys()) history->ReplaceFolder(source, moved);
    source->Delete();
  }
}

}  // namespace

core::TShellResult CopyFolder(TFolder* source, TFolder* targetParent) {
  return RunWrapped(QStringLiteral("CopyFolder"), [&] {
    CheckAssigned(source, QStringLiteral("コピーもと"));
    CheckAssigned(targetParent, QStringLiteral("コピーさき"));
    core::TShellFileOperation operation(FolderOperationHandlers());
    core::TShellResult result = operation.CopyFolder(source->Path(), targetParent->Path());
    // The operation told the user about its problems; whatever was copied gets its records.
    CopiedFolder(source, targetParent);
    return result;
  });
}

void CopiedFolder(TFolder* source, TFolder* targetParent) {
  RunWrapped(QStringLiteral("CopiedFolder"), [&] {
    CheckAssigned(source, QStringLiteral("コピーもと"));
    CheckAssigned(targetParent, QStringLiteral("コピーさき"));
    CarryCopied(source, targetParent);
  });
}

core::TShellResult MoveFolder(TFolder* source, TFolder* targetParent) {
  return RunWrapped(QStringLiteral("MoveFolder"), [&] {
    CheckAssigned(source, QStringLiteral("移動もと"));
    CheckAssigned(targetParent, QStringLiteral("移動さき"));
    core::TShellFileOperation operation(FolderOperationHandlers());
    core::TShellResult result = operation.MoveFolder(source->Path(), targetParent->Path());
    MovedFolder(source, targetParent);
    return result;
  });
}

void MovedFolder(TFolder* source, TFolder* targetParent) {
  RunWrapped(QStringLiteral("MovedFolder"), [&] {
    CheckAssigned(source, QStringLiteral("移動もと"));
    CheckAssigned(targetParent, QStringLiteral("移動さき"));
    CarryMoved(source, targetParent);
  });
}

void EngineCopyFolder(TCustomFolder* source, TCustomFolder* target) {
  RunWrapped(QStringLiteral("NorkaEngineCopyFolder"), [&] {
    CheckCopyMoveToFolder(source, target, true);
    if (TFolder* disk = AsDiskFolder(source)) {
      CopyFolder(disk, AsDiskFolder(target));
      return;
    }
    if (RequireAlbums()->CopyAlbum(AsAlbum(target), AsAlbum(source), true) == nullptr)
      RaiseCannotCopyOrMove(source, target, true);
  });
}

void EngineMoveFolder(TCustomFolder* source, TCustomFolder* target) {
  RunWrapped(QStringLiteral("NorkaEngineMoveFolder"), [&] {
    CheckCopyMoveToFolder(source, target, false);
    if (TFolder* disk = AsDiskFolder(source)) {
      MoveFolder(disk, AsDiskFolder(target));
      return;
    }
    if (!AsAlbum(source)->SetParent(AsAlbum(target))) RaiseCannotCopyOrMove(source, target, false);
  });
}

void EngineDeleteFolder(TCustomFolder* folder) {
  RunWrapped(QStringLiteral("NorkaEngineDeleteFolder"), [&] {
    CheckDeleteFolder(folder);
    if (TAlbum* album = AsAlbum(folder)) {
      RequireAlbums()->PruneAlbums(album, atUnknown);
      return;
    }
    TFolder* disk = AsDiskFolder(folder);
    core::TShellFileOperation operation(FolderOperationHandlers());
    if (!operation.DeleteFolder(disk->Path()).Succeeded) return;
    // The folder and its photos are gone from the disk: the tree lets go of them.
    disk->Verify(true, true);
    disk->PurgeDeletedOrMissing(true, true);
  });
}

QString EngineRenameFolder(TCustomFolder* folder, const QString& name) {
  return RunWrapped(QStringLiteral("NorkaEngineRenameFolder"), [&] {
    CheckRenameFolder(folder);
    if (name.isEmpty()) throw ENorkaEngineError(QStringLiteral("空白のフォルダ名は無効です。"));
    const QString newName = core::ReplaceInvalidFileNameChars(name);
    if (TAlbum* album = AsAlbum(folder)) {
      album->SetName(newName);
      return album->Name();
    }
    TFolder* disk = AsDiskFolder(folder);
    // Never over an existing folder or file: that would lose it.
    if (newName != disk->Name() && !core::RenameEntryNoReplace(disk->Path(), newName))
      throw ENorkaEngineError(QStringLiteral("フォルダ名の変更に失敗しました。"));
    disk->SetName(newName);
    return disk->Name();
  });
}

}  // namespace marlo::engine
