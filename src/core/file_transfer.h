#pragma once

#include <QString>

#include "core/shell_file_operation.h"

namespace marlo::core {

// Single files copied or moved into a folder under a name the caller chooses (the photo copy and
// move of the sorting code). Paths are QStrings made by AnsiToString and reach the disk as their
// exact bytes, so odd names (not valid UTF-8, leading dashes, names that differ only in case)
// are handled like any other. The test hooks of SetShellFileTestHooks apply.
//
// A photo is never lost: a copy appears at its target only complete (written under a temporary
// name and renamed into place); an existing target is replaced only when asked, and then only by
// a complete, flushed and checked copy renamed over it, so the old file is there until the new
// one is. A move within one file system is a rename; across file systems the copy is flushed,
// checked (size, and content up to TShellFileOperation::kVerifyLimit bytes), renamed into place
// and flushed into its folder before the source is removed, and the source is removed only when
// it has not changed meanwhile. Any failure leaves the source untouched and the target folder as
// it was, and describes the failure in problem (kind, the path concerned, errno, a text naming
// the file). Stateless; any thread.

// Copies the file source (a link is followed) to targetFolder/targetName. Without replace an
// existing entry of that name is left alone and the copy fails (EEXIST).
bool CopyFileTo(const QString& source, const QString& targetFolder, const QString& targetName,
                bool replace, TShellProblem& problem);

// Moves the file (a link itself within one file system; across file systems only regular
// files) to targetFolder/targetName. Without replace an existing entry of that name is left
// alone and the move fails (EEXIST). When only the removal of the source failed, the complete
// copy stays at the target beside the source and the problem says so (spkRemove or
// spkSourceChanged); the result is false.
bool MoveFileTo(const QString& source, const QString& targetFolder, const QString& targetName,
                bool replace, TShellProblem& problem);

// True for an existing file that its owner may not write (the read-only attribute here).
bool IsReadOnlyFile(const QString& path);
// Gives the owner write permission again; true when the file is writable afterwards.
bool ClearReadOnlyFile(const QString& path);

}  // namespace marlo::core
