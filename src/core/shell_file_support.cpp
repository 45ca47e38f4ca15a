// Small pieces of the folder operations: listings, the identity check of two folders, the
// renames that never replace, the test seams, the problem texts, and the folder checks the
// shell would make.
#include <cerrno>
#include <mutex>
#include <system_error>

#include "core/ansi.h"
#include "core/file_copy_step.h"
#include "core/file_functions.h"
#include "core/long_path_stream.h"
#include "core/shell_file_runner.h"

namespace marlo::core {

namespace shellfile {

// Fills entries with each name the reader yields and that entry's own facts, links not followed.
// On any failure it returns false with an empty list and errno set to the first error, whether it
// came from a facts lookup or from the reader.
bool ListEntries(const TFileHandle& folder, std::vector<TEntry>& entries) {
  entries.clear();
  int error = 0;
  {
    // The listing gets its own handle; the caller's stays open.
    platform::TFolderReader reader(folder);
    if (!reader.Valid()) return false;
    platform::TFolderReader::TItem item;
    while (reader.Next(item)) {
      TEntry entry;
      entry.Name = item.Name;
      // The facts are looked up relative to the open folder handle rather than by a joined path,
      // so a name of any length or content works.
      if (!platform::FactsAt(folder, item.Name, entry.Facts, false)) {
        if (errno == ENOENT) continue;  // removed since it was listed
        // errno is copied at once because later calls may overwrite it. The reader's own error is
        // used only when no lookup failed.
        error = errno;
        break;
      }
      entries.push_back(std::move(entry));
    }
    if (error == 0) error = reader.Error();
  }
  if (error != 0) {
    // A listing cut short must not pass for the whole folder.
    entries.clear();
    // Set again after the reader's scope has ended, so the caller sees this error and not one left
    // behind by the close.
    errno = error;
    return false;
  }
  return true;
}

// Adds a slash only when the folder lacks a trailing one: "/" and "a" give "/a", and "/x" and "a"
// give "/x/a".
QByteArray JoinPath(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString PathText(const QByteArray& path) {
  return AnsiToString(path);
}

// Starts from b itself, opened anew as ".", and climbs one ".." at a time, comparing each level's
// identity with a. A level whose ".." has its own identity is the root and ends the climb with
// false, and any failure to open or read facts also gives false.
bool IsSameOrBelow(const TFileHandle& aFolder, const TFileHandle& bFolder) {
  TFileFacts a;
  if (!platform::FactsOf(aFolder, a)) return false;
  TFileHandle current = platform::OpenAt(bFolder, ".", platform::ofFolder);
  // Deep enough for any real tree; a file system that never reaches its root ends here too.
  for (int step = 0; current.Valid() && step < 4096; ++step) {
    TFileFacts here;
    if (!platform::FactsOf(current, here)) return false;
    if (SameIdentity(here, a)) return true;
    TFileHandle up = platform::OpenAt(current, "..", platform::ofFolder);
    TFileFacts upFacts;
    if (!up.Valid() || !platform::FactsOf(up, upFacts)) return false;
    if (SameIdentity(upFacts, here)) return false;  // the root
    current = std::move(up);
  }
  return false;
}

namespace {

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

TShellFileTestHooks& Hooks() {
  static TShellFileTestHooks hooks;
  return hooks;
}

}  // namespace

TShellFileTestHooks CurrentTestHooks() {
  std::lock_guard guard(HooksLock());
  return Hooks();
}

// The parenthesised reason comes from the generic error category and is empty when error is 0.
// Kinds without a system reason ignore it, and an unknown kind gives the bare path.
QString ProblemText(TShellProblemKind kind, const QString& path, int error) {
  const QString reason = error == 0 ? QString()
                                    : QStringLiteral("(%1)").arg(QString::fromStdString(
                                          std::generic_category().message(error)));
  switch (kind) {
    case TShellProblemKind::spkSpecialFile:
      return QStringLiteral("%1 は特殊なファイルのため処理しませんでした。").arg(path);
    case TShellProblemKind::spkNotFound:
      return QStringLiteral("%1 が見つかりません。%2").arg(path, reason);
    case TShellProblemKind::spkTargetInside:
      return QStringLiteral("%1 は元のフォルダの中にあるため処理できません。").arg(path);
    case TShellProblemKind::spkTargetKind:
      return QStringLiteral("%1 には種類の異なる同名の項目があるため処理できません。").arg(path);
    case TShellProblemKind::spkRead:
      return QStringLiteral("%1 を読み込めませんでした。%2").arg(path, reason);
    case TShellProblemKind::spkWrite:
      return QStringLiteral("%1 を書き込めませんでした。%2").arg(path, reason);
    case TShellProblemKind::spkVerify:
      return QStringLiteral("%1 のコピーが元のファイルと一致しません。").arg(path);
    case TShellProblemKind::spkSourceChanged:
      return QStringLiteral("%1 は処理中に変更されたため元の場所に残しました。").arg(path);
    case TShellProblemKind::spkRemove:
      return QStringLiteral("%1 を削除できませんでした。%2").arg(path, reason);
    case TShellProblemKind::spkTrash:
      return QStringLiteral("%1 をごみ箱に移動できませんでした。%2").arg(path, reason);
  }
  return path;
}

}  // namespace shellfile

// Swapped under the same lock that CurrentTestHooks copies under, so a reader gets a whole set of
// hooks and never a half-written one.
void SetShellFileTestHooks(const TShellFileTestHooks& hooks) {
  std::lock_guard guard(shellfile::HooksLock());
  shellfile::Hooks() = hooks;
}

namespace {

// The parent of a byte path: "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
QByteArray ParentBytes(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArray(".");
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

// Refuses, with EINVAL, a new name that is empty, holds a slash or NUL, or is "." or "..". It then
// opens the parent once and renames the entry within it without replacing an existing name.
bool RenameEntryNoReplace(const QString& path, const QString& newName) {
  const QByteArray name = StringToAnsi(newName);
  if (name.isEmpty() || name.contains('/') || name.contains('\0') || name == "." || name == "..") {
    errno = EINVAL;
    return false;
  }
  const QByteArray from = StringToAnsi(StripTrailingDelimiters(path));
  const qsizetype slash = from.lastIndexOf('/');
  // A path such as "/" has no last name to rename.
  if (slash < 0 || slash == from.size() - 1) {
    errno = EINVAL;
    return false;
  }
  const shellfile::TFileHandle parent =
      longpath::OpenLongPath(AnsiToString(ParentBytes(from)), platform::ofFolder);
  if (!parent.Valid()) return false;
  return platform::RenameNoReplaceAt(parent, from.mid(slash + 1), parent, name);
}

// Every ability keeps its default until the folder is seen, so a missing path or a non-folder
// returns them untouched.
TFolderAbilities GetFolderAbilities(const QString& path) {
  TFolderAbilities abilities;
  QByteArray bytes = StringToAnsi(StripTrailingDelimiters(path));
  // Stripping an absolute path down to nothing means the root, so it is looked up as "/".
  if (bytes.isEmpty()) {
    if (!IsAbsoluteDiskPath(path)) return abilities;
    bytes = "/";
  }
  const QByteArray parentPath = ParentBytes(bytes);
  // The root is looked up as "." inside itself, since ParentBytes("/") is "/" again.
  const QByteArray name = bytes == "/" ? QByteArray(".") : bytes.mid(bytes.lastIndexOf('/') + 1);
  const shellfile::TFileHandle parent =
      longpath::OpenLongPath(AnsiToString(parentPath), platform::ofFolder);
  if (!parent.Valid()) return abilities;
  platform::TFileFacts self, up;
  // Passing true follows links, so a link to a folder counts as a folder here.
  if (!platform::FactsAt(parent, name, self, true) || !self.IsFolder()) return abilities;
  abilities.Exists = true;
  abilities.CanCopy = platform::MayAccessAt(parent, name, platform::acRead | platform::acEnter);
  if (!platform::FactsOf(parent, up)) return abilities;
  // A mount point (or the root) cannot leave its place; everything else needs a parent that
  // takes changes.
  const bool mountPoint =
      self.Device != up.Device || (self.Inode == up.Inode && self.Device == up.Device);
  const bool parentWritable =
      platform::MayAccessAt(parent, ".", platform::acWrite | platform::acEnter);
  const bool movable = !mountPoint && parentWritable;
  abilities.CanMove = abilities.CanDelete = abilities.CanRename = movable;
  return abilities;
}

}  // namespace marlo::core
