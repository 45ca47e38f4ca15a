// Copying and moving single files into a folder, through the one copy step of the folder
// operations.
#include "core/file_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/ansi.h"
#include "core/file_access.h"
#include "core/file_copy_step.h"
#include "core/file_functions.h"
#include "core/long_path_stream.h"
#include "core/shell_file_runner.h"

namespace marlo::core {

namespace {

using shellfile::TFd;

// The two places of a transfer, opened: the source's folder and name, the target folder.
struct TPlaces {
  TFd SourceFolder, TargetFolder;
  QByteArray SourceFolderPath, SourceName, SourcePath;
  QByteArray TargetFolderPath, TargetName, TargetPath;
};

bool Fail(TShellProblem& problem, TShellProblemKind kind, const QByteArray& path, int error) {
  problem.Kind = kind;
  problem.Path = shellfile::PathText(path);
  problem.Error = error;
  problem.Text = shellfile::ProblemText(kind, problem.Path, error);
  return false;
}

bool ValidName(const QByteArray& name) {
  return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." &&
         name != "..";
}

bool OpenPlaces(const QString& source, const QString& targetFolder, const QString& targetName,
                TPlaces& places, TShellProblem& problem) {
  places.SourcePath = StringToAnsi(source);
  places.TargetFolderPath = StringToAnsi(StripTrailingDelimiters(targetFolder));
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
  places.SourceFolder =
      TFd(longpath::OpenLongPath(AnsiToString(places.SourceFolderPath), O_RDONLY | O_DIRECTORY));
  if (!places.SourceFolder.Valid())
    return Fail(problem, TShellProblemKind::spkNotFound, places.SourcePath, errno);
  places.TargetFolder =
      TFd(longpath::OpenLongPath(AnsiToString(places.TargetFolderPath), O_RDONLY | O_DIRECTORY));
  if (!places.TargetFolder.Valid())
    return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, errno);
  return true;
}

// What stands at the target: nothing (true), or something the transfer may replace (true with
// replace for a file that is not the source itself). False with the problem otherwise.
bool TargetAllows(const TPlaces& places, const struct stat& sourceFacts, bool replace,
                  TShellProblem& problem) {
  struct stat existing {};
  if (::fstatat(places.TargetFolder.Get(), places.TargetName.constData(), &existing,
                AT_SYMLINK_NOFOLLOW) != 0)
    return true;
  if (S_ISDIR(existing.st_mode) || shellfile::SameIdentity(existing, sourceFacts))
    return Fail(problem, TShellProblemKind::spkTargetKind, places.TargetPath, 0);
  if (!replace) return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, EEXIST);
  return true;
}

// Opens the source for reading without blocking on something that is no regular file.
bool OpenSource(const TPlaces& places, int followFlag, TFd& in, struct stat& facts,
                TShellProblem& problem) {
  in = TFd(::openat(places.SourceFolder.Get(), places.SourceName.constData(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | followFlag));
  if (!in.Valid()) {
    const int error = errno;
    return Fail(problem,
                error == ELOOP || error == ENXIO ? TShellProblemKind::spkSpecialFile
                                                 : TShellProblemKind::spkRead,
                places.SourcePath, error == ELOOP || error == ENXIO ? 0 : error);
  }
  if (::fstat(in.Get(), &facts) != 0)
    return Fail(problem, TShellProblemKind::spkRead, places.SourcePath, errno);
  if (!S_ISREG(facts.st_mode))
    return Fail(problem, TShellProblemKind::spkSpecialFile, places.SourcePath, 0);
  ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool CopyInto(const TPlaces& places, int sourceFd, const struct stat& facts, bool replace,
              bool forMove, const TShellFileTestHooks& hooks, TShellProblem& problem) {
  shellfile::TCopyStep step;
  step.SourceFd = sourceFd;
  step.SourceFacts = facts;
  step.SourcePath = places.SourcePath;
  step.TargetFolderFd = places.TargetFolder.Get();
  step.TargetFolder = places.TargetFolderPath;
  step.TargetName = places.TargetName;
  step.Replace = replace;
  // What replaces a photo, and what a move leaves as the only copy, must be on the disk and
  // equal to its source before it takes the name.
  step.Flush = replace || forMove;
  step.VerifyContent = replace || forMove;
  step.Hooks = hooks;
  if (forMove) {
    step.SourceUnchanged = [&] {
      struct stat now {};
      return ::fstatat(places.SourceFolder.Get(), places.SourceName.constData(), &now,
                       AT_SYMLINK_NOFOLLOW) == 0 &&
             shellfile::Unchanged(facts, now);
    };
  }
  const shellfile::TCopyStepResult result = shellfile::WriteCopy(step);
  if (result.State == shellfile::TCopyState::csDone) return true;
  return Fail(problem, result.Kind, result.Path, result.Error);
}

}  // namespace

bool CopyFileTo(const QString& source, const QString& targetFolder, const QString& targetName,
                bool replace, TShellProblem& problem) {
  TPlaces places;
  if (!OpenPlaces(source, targetFolder, targetName, places, problem)) return false;
  TFd in;
  struct stat facts {};
  if (!OpenSource(places, 0, in, facts, problem)) return false;
  if (!TargetAllows(places, facts, replace, problem)) return false;
  return CopyInto(places, in.Get(), facts, replace, false, shellfile::CurrentTestHooks(), problem);
}

bool MoveFileTo(const QString& source, const QString& targetFolder, const QString& targetName,
                bool replace, TShellProblem& problem) {
  TPlaces places;
  if (!OpenPlaces(source, targetFolder, targetName, places, problem)) return false;
  struct stat facts {};
  if (::fstatat(places.SourceFolder.Get(), places.SourceName.constData(), &facts,
                AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(problem, TShellProblemKind::spkNotFound, places.SourcePath, errno);
  if (!S_ISREG(facts.st_mode) && !S_ISLNK(facts.st_mode))
    return Fail(problem, TShellProblemKind::spkSpecialFile, places.SourcePath, 0);
  if (!TargetAllows(places, facts, replace, problem)) return false;

  const TShellFileTestHooks hooks = shellfile::CurrentTestHooks();
  int renamed = -1;
  if (hooks.CrossDevice && hooks.CrossDevice(source, AnsiToString(places.TargetPath))) {
    errno = EXDEV;
  } else {
    const int from = places.SourceFolder.Get(), to = places.TargetFolder.Get();
    renamed =
        replace ? ::renameat(from, places.SourceName.constData(), to, places.TargetName.constData())
                : shellfile::RenameNoReplaceAt(from, places.SourceName, to, places.TargetName);
  }
  if (renamed == 0) return true;
  if (errno != EXDEV) return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, errno);

  // Across file systems: a complete, checked copy first; the source goes only after it.
  if (S_ISLNK(facts.st_mode))
    return Fail(problem, TShellProblemKind::spkSpecialFile, places.SourcePath, 0);
  TFd in;
  struct stat opened {};
  if (!OpenSource(places, O_NOFOLLOW, in, opened, problem)) return false;
  if (!shellfile::SameIdentity(opened, facts))
    return Fail(problem, TShellProblemKind::spkSourceChanged, places.SourcePath, 0);
  if (!CopyInto(places, in.Get(), opened, replace, true, hooks, problem)) return false;
  if (::fsync(places.TargetFolder.Get()) != 0)
    return Fail(problem, TShellProblemKind::spkWrite, places.TargetPath, errno);
  if (hooks.Step) hooks.Step("sync folder", AnsiToString(places.TargetFolderPath));
  struct stat now {};
  if (::fstatat(places.SourceFolder.Get(), places.SourceName.constData(), &now,
                AT_SYMLINK_NOFOLLOW) != 0 ||
      !shellfile::Unchanged(opened, now))
    return Fail(problem, TShellProblemKind::spkSourceChanged, places.SourcePath, 0);
  if (::unlinkat(places.SourceFolder.Get(), places.SourceName.constData(), 0) != 0)
    return Fail(problem, TShellProblemKind::spkRemove, places.SourcePath, errno);
  if (hooks.Step) hooks.Step("remove source", AnsiToString(places.SourcePath));
  return true;
}

bool IsReadOnlyFile(const QString& path) {
  struct stat facts {};
  const TFd fd(OpenRegularFile(path, O_RDONLY));
  if (!fd.Valid() || ::fstat(fd.Get(), &facts) != 0) return false;
  return (facts.st_mode & S_IWUSR) == 0;
}

bool ClearReadOnlyFile(const QString& path) {
  const TFd fd(OpenRegularFile(path, O_RDONLY));
  struct stat facts {};
  if (!fd.Valid() || ::fstat(fd.Get(), &facts) != 0) return false;
  if ((facts.st_mode & S_IWUSR) != 0) return true;
  return ::fchmod(fd.Get(), (facts.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace marlo::core
