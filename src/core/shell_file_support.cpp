// Small pieces of the folder operations: descriptors, listings, renames that never replace,
// the test seams, the problem texts, and the folder checks the shell would make.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "core/ansi.h"
#include "core/file_functions.h"
#include "core/long_path_stream.h"
#include "core/shell_file_runner.h"

namespace marlo::core {

namespace shellfile {

TFd::~TFd() {
  if (FFd >= 0) ::close(FFd);
}

TFd& TFd::operator=(TFd&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) ::close(FFd);
    FFd = std::exchange(other.FFd, -1);
  }
  return *this;
}

bool ListEntries(int folderFd, std::vector<TEntry>& entries) {
  entries.clear();
  // The listing gets its own descriptor: closedir closes it, the caller's stays open.
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    TEntry item;
    item.Name = QByteArray(entry->d_name);
    if (::fstatat(folderFd, entry->d_name, &item.Facts, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed since it was listed
      error = errno;
      break;
    }
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  if (error != 0) {
    // A listing cut short must not pass for the whole folder.
    entries.clear();
    errno = error;
    return false;
  }
  return true;
}

QByteArray JoinPath(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString PathText(const QByteArray& path) {
  return AnsiToString(path);
}

int RenameNoReplaceAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to) {
  if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a hard link fails on a taken name, as the rename should.
  if (::linkat(fromFd, from.constData(), toFd, to.constData(), 0) == 0) {
    ::unlinkat(fromFd, from.constData(), 0);
    return 0;
  }
  if (errno == EEXIST) return -1;
  struct stat st {};
  if (::fstatat(toFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromFd, from.constData(), toFd, to.constData());
}

bool IsSameOrBelow(int aFd, int bFd) {
  struct stat a {};
  if (::fstat(aFd, &a) != 0) return false;
  TFd current(::openat(bFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Deep enough for any real tree; a file system that never reaches its root ends here too.
  for (int step = 0; current.Valid() && step < 4096; ++step) {
    struct stat here {};
    if (::fstat(current.Get(), &here) != 0) return false;
    if (here.st_dev == a.st_dev && here.st_ino == a.st_ino) return true;
    TFd up(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat upFacts {};
    if (!up.Valid() || ::fstat(up.Get(), &upFacts) != 0) return false;
    if (upFacts.st_dev == here.st_dev && upFacts.st_ino == here.st_ino) return false;  // the root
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

void SetShellFileTestHooks(const TShellFileTestHooks& hooks) {
  std::lock_guard guard(shellfile::HooksLock());
  shellfile::Hooks() = hooks;
}

namespace {

QByteArray ParentBytes(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArray(".");
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

bool RenameEntryNoReplace(const QString& path, const QString& newName) {
  const QByteArray name = StringToAnsi(newName);
  if (name.isEmpty() || name.contains('/') || name.contains('\0') || name == "." || name == "..") {
    errno = EINVAL;
    return false;
  }
  const QByteArray from = StringToAnsi(StripTrailingDelimiters(path));
  const qsizetype slash = from.lastIndexOf('/');
  if (slash < 0 || slash == from.size() - 1) {
    errno = EINVAL;
    return false;
  }
  const shellfile::TFd parent(
      longpath::OpenLongPath(AnsiToString(ParentBytes(from)), O_RDONLY | O_DIRECTORY));
  if (!parent.Valid()) return false;
  return shellfile::RenameNoReplaceAt(parent.Get(), from.mid(slash + 1), parent.Get(), name) == 0;
}

TFolderAbilities GetFolderAbilities(const QString& path) {
  TFolderAbilities abilities;
  QByteArray bytes = StringToAnsi(StripTrailingDelimiters(path));
  if (bytes.isEmpty()) {
    if (!path.startsWith(kPathDelimiter)) return abilities;
    bytes = "/";
  }
  const QByteArray parentPath = ParentBytes(bytes);
  const QByteArray name = bytes == "/" ? QByteArray(".") : bytes.mid(bytes.lastIndexOf('/') + 1);
  const shellfile::TFd parent(
      longpath::OpenLongPath(AnsiToString(parentPath), O_RDONLY | O_DIRECTORY));
  if (!parent.Valid()) return abilities;
  struct stat self {
  }, up{};
  if (::fstatat(parent.Get(), name.constData(), &self, 0) != 0 || !S_ISDIR(self.st_mode))
    return abilities;
  abilities.Exists = true;
  abilities.CanCopy = ::faccessat(parent.Get(), name.constData(), R_OK | X_OK, 0) == 0;
  if (::fstat(parent.Get(), &up) != 0) return abilities;
  // A mount point (or the root) cannot leave its place; everything else needs a parent that
  // takes changes.
  const bool mountPoint =
      self.st_dev != up.st_dev || (self.st_ino == up.st_ino && self.st_dev == up.st_dev);
  const bool parentWritable = ::faccessat(parent.Get(), ".", W_OK | X_OK, 0) == 0;
  const bool movable = !mountPoint && parentWritable;
  abilities.CanMove = abilities.CanDelete = abilities.CanRename = movable;
  return abilities;
}

}  // namespace marlo::core
