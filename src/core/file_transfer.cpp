// Copying and moving single files into a folder, through the one copy step of the folder
// operations.
#include "core/file_transfer.h"

#include <cerrno>

#include "core/ansi.h"
#include "core/file_access.h"
#include "core/file_copy_step.h"
#include "core/file_functions.h"
#include "core/long_path_stream.h"
#include "core/shell_file_runner.h"

namespace marlo::core {

namespace {

using platform::TFileFacts;
using platform::TFileHandle;

// The two places of a transfer, opened: the source's folder and name, the target folder.
struct TPlaces {
  // Both folders are held open so that later lookups, opens, renames and removals work relative to
  // the handles rather than to path text; the byte paths serve the copy step and the problem
  // messages.
  TFileHandle SourceFolder, TargetFolder;
  QByteArray SourceFolderPath, SourceName, SourcePath;
  QByteArray TargetFolderPath, TargetName, TargetPath;
};

// Fills every field of the problem, with the display form of the path and a text built from kind,
// path and error, and always returns false so callers can write return Fail(...).
bool Fail(TShellProblem& problem, TShellProblemKind kind, const QByteArray& path, int error) {
  problem.Kind = kind;
  problem.Path = shellfile::PathText(path);
  problem.Error = error;
  problem.Text = shellfile::ProblemText(kind, problem.Path, error);
  return false;
}

// A single path component: empty names, any slash or NUL byte, and the entries "." and ".." are
// refused, so the name cannot point outside the opened folder.
bool ValidName(const QByteArray& name) {
  return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." &&
         name != "..";
}

// Splits the source at its last slash and opens both folders. Example: "/photos/a.jpg" gives
// folder "/photos" and name "a.jpg"; "/a.jpg" gives folder "/". A source with no slash fails with
// EINVAL. Source troubles are reported as spkNotFound on the source path, target troubles as
// spkWrite on the target path.
bool OpenPlaces(const QString& source, const QString& targetFolder, const QString& targetName,
                TPlaces& places, TShellProblem& problem) {
  places.SourcePath = StringToAnsi(source);
  places.TargetFolderPath = StringToAnsi(StripTrailingDelimiters(targetFolder));
  // A folder made only of slashes strips to empty and means the root.
  if (places.TargetFolderPath.isEmpty()) places.TargetFolderPath = "/";
  places.TargetName = StringToAnsi(targetName);
  places.TargetPath = shellfile::JoinPath(places.TargetFolderPath, places.TargetName);
  const qsizetype slash = places.SourcePath.lastIndexOf('/');
  if (slash < 0) return Fail(problem, TShellProblemKind::spkNotFound, places.SourcePath, EINVAL);
  places.SourceFolderPath = slash == 0 ? QByteArray("/") : places.SourcePath.left(slash);
  places.SourceName = places.SourcePath.mid(slash + 1);
  if (!ValidName(places.SourceName))
    return Fail(problem, TShellProblemKind::spkNotFound, places.SourcePath, EINVAL);
  if (!ValidName(places.TargetName))
    return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, EINVAL);
  // Opened by walking the path, so folders deeper than the system's path limit still open; errno
  // is read right after for the problem.
  places.SourceFolder =
      longpath::OpenLongPath(AnsiToString(places.SourceFolderPath), platform::ofFolder);
  if (!places.SourceFolder.Valid())
    return Fail(problem, TShellProblemKind::spkNotFound, places.SourcePath, errno);
  places.TargetFolder =
      longpath::OpenLongPath(AnsiToString(places.TargetFolderPath), platform::ofFolder);
  if (!places.TargetFolder.Valid())
    return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, errno);
  return true;
}

// What stands at the target: nothing (true), or something the transfer may replace (true with
// replace for a file that is not the source itself). False with the problem otherwise.
bool TargetAllows(const TPlaces& places, const TFileFacts& sourceFacts, bool replace,
                  TShellProblem& problem) {
  TFileFacts existing;
  // When the lookup fails, for any reason, the target counts as free.
  if (!platform::FactsAt(places.TargetFolder, places.TargetName, existing, false)) return true;
  // A folder at the target, or the source itself under another name (same identity), is refused
  // even when replace is set.
  if (existing.IsFolder() || shellfile::SameIdentity(existing, sourceFacts))
    return Fail(problem, TShellProblemKind::spkTargetKind, places.TargetPath, 0);
  if (!replace) return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, EEXIST);
  return true;
}

// Opens the source for reading without blocking on something that is no regular file.
bool OpenSource(const TPlaces& places, platform::TOpenFlags followFlag, TFileHandle& in,
                TFileFacts& facts, TShellProblem& problem) {
  in = platform::OpenAt(places.SourceFolder, places.SourceName,
                        platform::ofRead | platform::ofNonBlocking | followFlag);
  // ELOOP (a link refused by ofNoFollow) and ENXIO are reported as a special file with error 0,
  // any other errno as a read failure.
  if (!in.Valid()) {
    const int error = errno;
    return Fail(problem,
                error == ELOOP || error == ENXIO ? TShellProblemKind::spkSpecialFile
                                                 : TShellProblemKind::spkRead,
                places.SourcePath, error == ELOOP || error == ENXIO ? 0 : error);
  }
  if (!platform::FactsOf(in, facts))
    return Fail(problem, TShellProblemKind::spkRead, places.SourcePath, errno);
  // The non-blocking open lets a FIFO or device open without waiting; it is refused here by its
  // facts instead.
  if (!facts.IsFile())
    return Fail(problem, TShellProblemKind::spkSpecialFile, places.SourcePath, 0);
  // Reads of the regular file block normally during the copy.
  platform::SetBlocking(in);
  return true;
}

// Builds one copy step from the opened places and hands it to WriteCopy. Example: a plain copy
// without replace has Flush and VerifyContent false; the cross-file-system move passes forMove
// true, which turns both on.
bool CopyInto(const TPlaces& places, const TFileHandle& source, const TFileFacts& facts,
              bool replace, bool forMove, const TShellFileTestHooks& hooks,
              TShellProblem& problem) {
  shellfile::TCopyStep step;
  step.Source = &source;
  step.SourceFacts = facts;
  step.SourcePath = places.SourcePath;
  step.TargetFolderHandle = &places.TargetFolder;
  step.TargetFolder = places.TargetFolderPath;
  step.TargetName = places.TargetName;
  step.Replace = replace;
  // What replaces a photo, and what a move leaves as the only copy, must be on the disk and
  // equal to its source before it takes the name.
  step.Flush = replace || forMove;
  step.VerifyContent = replace || forMove;
  step.Hooks = hooks;
  if (forMove) {
    // For a move only: answers whether the source still stands under its name with facts unchanged
    // since it was opened. It captures places and facts by reference, so it is valid only while
    // WriteCopy runs.
    step.SourceUnchanged = [&] {
      TFileFacts now;
      return platform::FactsAt(places.SourceFolder, places.SourceName, now, false) &&
             shellfile::Unchanged(facts, now);
    };
  }
  const shellfile::TCopyStepResult result = shellfile::WriteCopy(step);
  // Any other state becomes the problem the step reported, with its kind, path and error.
  if (result.State == shellfile::TCopyState::csDone) return true;
  return Fail(problem, result.Kind, result.Path, result.Error);
}

}  // namespace

// Order: places, then the source opened (links followed, flag 0), then the target checked against
// the opened file's facts, then the copy; the identity test thus compares the file that is
// actually read.
bool CopyFileTo(const QString& source, const QString& targetFolder, const QString& targetName,
                bool replace, TShellProblem& problem) {
  TPlaces places;
  if (!OpenPlaces(source, targetFolder, targetName, places, problem)) return false;
  TFileHandle in;
  TFileFacts facts;
  if (!OpenSource(places, 0, in, facts, problem)) return false;
  if (!TargetAllows(places, facts, replace, problem)) return false;
  return CopyInto(places, in, facts, replace, false, shellfile::CurrentTestHooks(), problem);
}

// A rename between the two folder handles comes first; only EXDEV leads to the copy-and-remove
// path. The source's facts come from its name without following it, so within one file system a
// link moves as a link.
bool MoveFileTo(const QString& source, const QString& targetFolder, const QString& targetName,
                bool replace, TShellProblem& problem) {
  TPlaces places;
  if (!OpenPlaces(source, targetFolder, targetName, places, problem)) return false;
  TFileFacts facts;
  if (!platform::FactsAt(places.SourceFolder, places.SourceName, facts, false))
    return Fail(problem, TShellProblemKind::spkNotFound, places.SourcePath, errno);
  // A folder, FIFO or device fails here before anything is touched.
  if (!facts.IsFile() && !facts.IsLink())
    return Fail(problem, TShellProblemKind::spkSpecialFile, places.SourcePath, 0);
  if (!TargetAllows(places, facts, replace, problem)) return false;

  const TShellFileTestHooks hooks = shellfile::CurrentTestHooks();
  bool renamed = false;
  // A test hook can declare the two places on different file systems; errno is set to EXDEV so the
  // copy path runs as after a real cross-device rename.
  if (hooks.CrossDevice && hooks.CrossDevice(source, AnsiToString(places.TargetPath))) {
    errno = EXDEV;
  } else {
    const TFileHandle &from = places.SourceFolder, &to = places.TargetFolder;
    // With replace the rename may replace the existing file; without it the no-replace rename
    // refuses an entry that appeared after TargetAllows.
    renamed = replace ? platform::RenameAt(from, places.SourceName, to, places.TargetName)
                      : platform::RenameNoReplaceAt(from, places.SourceName, to, places.TargetName);
  }
  if (renamed) return true;
  // Any other rename failure is final; errno here is still the rename's.
  if (errno != EXDEV) return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, errno);

  // Across file systems: a complete, checked copy first; the source goes only after it.
  if (facts.IsLink()) return Fail(problem, TShellProblemKind::spkSpecialFile, places.SourcePath, 0);
  TFileHandle in;
  TFileFacts opened;
  // Opened without following links, so a link swapped in after the facts were taken fails as a
  // special file instead of being copied.
  if (!OpenSource(places, platform::ofNoFollow, in, opened, problem)) return false;
  // The opened file must be the one whose facts were taken first, else the name now leads to
  // another file.
  if (!shellfile::SameIdentity(opened, facts))
    return Fail(problem, TShellProblemKind::spkSourceChanged, places.SourcePath, 0);
  if (!CopyInto(places, in, opened, replace, true, hooks, problem)) return false;
  // Flushing the folder puts the new entry itself on disk before the source's entry is removed.
  if (!platform::FlushToDisk(places.TargetFolder))
    return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, errno);
  if (hooks.Step) hooks.Step("sync folder", AnsiToString(places.TargetFolderPath));
  // Checked once more just before removal: a source changed during the copy is kept, and the
  // complete copy stays at the target.
  TFileFacts now;
  if (!platform::FactsAt(places.SourceFolder, places.SourceName, now, false) ||
      !shellfile::Unchanged(opened, now))
    return Fail(problem, TShellProblemKind::spkSourceChanged, places.SourcePath, 0);
  // A failure here leaves the complete copy at the target beside the source.
  if (!platform::RemoveAt(places.SourceFolder, places.SourceName, false))
    return Fail(problem, TShellProblemKind::spkRemove, places.SourcePath, errno);
  if (hooks.Step) hooks.Step("remove source", AnsiToString(places.SourcePath));
  return true;
}

// Opens the path as a regular file to read its permissions; a missing, unreadable or non-regular
// file answers false.
bool IsReadOnlyFile(const QString& path) {
  TFileFacts facts;
  const TFileHandle fd = OpenRegularFile(path, platform::ofRead);
  if (!fd.Valid() || !platform::FactsOf(fd, facts)) return false;
  return !facts.OwnerWritable();
}

// Changes the permissions through the open handle, adding owner write to the bits already set; an
// already writable file is left as it is and answers true.
bool ClearReadOnlyFile(const QString& path) {
  const TFileHandle fd = OpenRegularFile(path, platform::ofRead);
  TFileFacts facts;
  if (!fd.Valid() || !platform::FactsOf(fd, facts)) return false;
  if (facts.OwnerWritable()) return true;
  return platform::SetPermissions(fd, facts.Permissions | platform::kOwnerWrite);
}

}  // namespace marlo::core
