#pragma once

// The one way a file's bytes are copied to a new place: the folder operations and the photo
// copy and move of the sorting code both go through WriteCopy. Not for use outside core.

#include <QByteArray>
#include <cstdint>
#include <functional>

#include "core/shell_file_operation.h"
#include "platform/file_system.h"

namespace marlo::core::shellfile {

// What to copy, where to, and how carefully.
struct TCopyStep {
  const platform::TFileHandle* Source = nullptr;  // an open regular file (the offset is moved)
  platform::TFileFacts SourceFacts;  // of that file, as it is expected to be (size, mode, times)
  QByteArray SourcePath;             // for problem texts and hooks
  const platform::TFileHandle* TargetFolderHandle = nullptr;
  QByteArray TargetFolder;  // path of that folder, for problem texts and hooks
  QByteArray TargetName;
  // An existing entry of the target name is replaced (renamed over, so the old file is there
  // until the complete copy takes its place). Otherwise an existing entry is never replaced.
  bool Replace = false;
  bool Flush = false;          // the copy reaches the disk before it takes the name
  bool VerifyContent = false;  // the copy is compared byte by byte (up to kVerifyLimit)
  TShellFileTestHooks Hooks;
  // Called after each chunk written with its byte count; false cancels.
  std::function<bool(int64_t bytes)> Progress;
  // Asked after the checks, just before the copy takes its name: false (the source changed
  // meanwhile) discards the copy with spkSourceChanged.
  std::function<bool()> SourceUnchanged;
};

enum class TCopyState : uint8_t { csDone = 0, csFailed = 1, csCancelled = 2 };

struct TCopyStepResult {
  TCopyState State = TCopyState::csFailed;
  TShellProblemKind Kind = TShellProblemKind::spkWrite;
  QByteArray Path;  // what the problem is about
  int Error = 0;
};

inline bool SameIdentity(const platform::TFileFacts& a, const platform::TFileFacts& b) {
  return a.Device == b.Device && a.Inode == b.Inode;
}

// The entry has not changed since the facts were taken: same file, size, time and type.
inline bool Unchanged(const platform::TFileFacts& then, const platform::TFileFacts& now) {
  return SameIdentity(then, now) && then.Size == now.Size && then.WriteTime == now.WriteTime &&
         then.Type == now.Type;
}

// Chunk of every read, write and in-kernel copy.
inline constexpr int64_t kCopyChunk = 1024 * 1024;

// Copies the source's bytes to a temporary name in the target folder, checks the size (and, when
// asked, flushes and compares the bytes), gives the copy the source's mode and times and renames
// it to the target name. On any failure or cancel the temporary copy is removed and the target
// folder is as before. The source is only read. Any thread.
TCopyStepResult WriteCopy(const TCopyStep& step);

// A name for a temporary copy, unique within the process (".marlo-<pid>-<n>.tmp").
QByteArray NewTemporaryName();

}  // namespace marlo::core::shellfile
