#pragma once

// The engine's folder operations over disk folders and albums: find a folder by path, check and
// perform copy, move, delete and rename, and carry the photo records over to copied and moved
// folders. Each operation wraps what it catches into ENorkaEngineError naming itself
// ("<name> でエラーが発生しました。…"). Main thread, between StartEngine and StopEngine; the disk
// work runs on the calling thread and calls the installed handlers there.

#include <QString>

#include "core/errors.h"
#include "core/shell_file_operation.h"

namespace marlo::engine {

class TCustomFolder;
class TFolder;

// The user interface's part of copy, move and delete: progress, questions, problems. Without
// handlers a conflict is skipped, a delete goes ahead and a permanent delete is refused.
void SetFolderOperationHandlers(const core::TShellFileHandlers& handlers);
core::TShellFileHandlers FolderOperationHandlers();

// The folder object of a disk path from the engine's folder tree, created when missing. With
// mustExist the folder must exist on disk. Raises ENorkaEngineError.
TFolder* GetFolderByPath(const QString& path, bool mustExist = true);
// Raises "<what> が指定されていません。" for none.
void CheckAssigned(const TCustomFolder* folder, const QString& what);

// Refuse with ENorkaEngineError what cannot be done. A disk folder goes into a disk folder that
// is neither itself nor below it; an album into another album that is neither itself nor below
// it, and never a root album.
void CheckCopyMoveToFolder(TCustomFolder* source, TCustomFolder* target, bool copy);
void CheckDeleteFolder(TCustomFolder* folder);
void CheckRenameFolder(TCustomFolder* folder);

// Copies the disk folder into targetParent, then carries the photo information over.
core::TShellResult CopyFolder(TFolder* source, TFolder* targetParent);
// After a copy: every photo of the copy equal to its source photo (name, file date and size)
// takes over the source's information (marks, texts; see TCatalogItem::CopyInfoFrom). Recurses.
void CopiedFolder(TFolder* source, TFolder* targetParent);
// Moves the disk folder into targetParent, then carries the records over.
core::TShellResult MoveFolder(TFolder* source, TFolder* targetParent);
// After a move: every source photo that is gone, with an equal photo at the new place, moves
// there itself (keeping marks and registrations) in place of the new record; a source folder
// that is gone hands its keep flag and history entries to the new folder and is deleted.
void MovedFolder(TFolder* source, TFolder* targetParent);

// The checked operations of the folder views. Album copies and moves stay in the album tree.
void EngineCopyFolder(TCustomFolder* source, TCustomFolder* target);
void EngineMoveFolder(TCustomFolder* source, TCustomFolder* target);
// A disk folder goes to the trash (then the tree forgets what is gone); an album is deleted
// with its whole sub-tree.
void EngineDeleteFolder(TCustomFolder* folder);
// Renames after replacing  " * ? \ / : < > |  by "-"; never over an existing name. Returns the
// name the folder has now.
QString EngineRenameFolder(TCustomFolder* folder, const QString& name);

// Marks an existing source folder as shown in the folder management view.
void ShowSourceFolder(const QString& path);

}  // namespace marlo::engine
