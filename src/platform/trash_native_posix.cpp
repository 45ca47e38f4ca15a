// The freedesktop trash for paths given by their exact bytes. Qt's own trash call takes a
// QString and cannot name a file whose name is not valid UTF-8, so the layout is followed here:
// "files/<name>" holds the entry, "info/<name>.trashinfo" where it came from and when.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/trash.h"

namespace marlo::platform {

namespace {

QByteArray StripTrailingSlashes(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

QByteArray ParentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray JoinPath(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray RealPath(const QByteArray& path) {
  char* resolved = ::realpath(path.constData(), nullptr);
  if (resolved == nullptr) return {};
  QByteArray result(resolved);
  std::free(resolved);
  return result;
}

bool SameOrInside(const QByteArray& base, const QByteArray& path) {
  return path == base || path.startsWith(base == "/" ? base : base + '/');
}

// Creates every missing folder of an absolute path with mode 0700.
bool MakeFolders(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path == "/" || path.isEmpty()) return false;
  if (!MakeFolders(ParentOf(path))) return false;
  return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// A folder of the trash: made when missing; it must be a real folder (not a link) of this user.
bool EnsurePrivateFolder(const QByteArray& path) {
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The folder where the file system of an existing absolute folder is mounted.
QByteArray MountTopOf(const QByteArray& folder) {
  struct stat st {};
  if (::stat(folder.constData(), &st) != 0) return {};
  QByteArray current = folder;
  while (current != "/") {
    const QByteArray parent = ParentOf(current);
    struct stat up {};
    if (::stat(parent.constData(), &up) != 0 || up.st_dev != st.st_dev) break;
    current = parent;
  }
  return current;
}

QByteArray HomeDataFolder() {
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  if (data.startsWith('/')) return StripTrailingSlashes(data);
  const QByteArray home = qgetenv("HOME");
  if (!home.startsWith('/')) return {};
  return JoinPath(StripTrailingSlashes(home), ".local/share");
}

// The trash folder for an entry whose (resolved) parent folder is given, with the form of the
// path the restore record keeps: absolute for the home trash, relative to the volume's top
// folder for a volume trash. Empty when no trash can be used.
QByteArray TrashFolderFor(const QByteArray& parent, const QByteArray& fullPath,
                          QByteArray& recordedPath) {
  struct stat parentFacts {};
  if (::stat(parent.constData(), &parentFacts) != 0) return {};
  const QByteArray data = HomeDataFolder();
  if (!data.isEmpty() && MakeFolders(data)) {
    struct stat dataFacts {};
    if (::stat(data.constData(), &dataFacts) == 0 && dataFacts.st_dev == parentFacts.st_dev) {
      recordedPath = fullPath;
      return JoinPath(data, "Trash");
    }
  }
  const QByteArray top = MountTopOf(parent);
  if (top.isEmpty()) return {};
  recordedPath = top == "/" ? fullPath.mid(1) : fullPath.mid(top.size() + 1);
  const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::getuid()));
  // An administrator's shared ".Trash" counts only when it is a sticky folder, not a link.
  const QByteArray shared = JoinPath(top, ".Trash");
  struct stat sharedFacts {};
  if (::lstat(shared.constData(), &sharedFacts) == 0 && S_ISDIR(sharedFacts.st_mode) &&
      (sharedFacts.st_mode & S_ISVTX) != 0) {
    const QByteArray own = JoinPath(shared, uid);
    if (EnsurePrivateFolder(own)) return own;
  }
  const QByteArray own = JoinPath(top, ".Trash-" + uid);
  return EnsurePrivateFolder(own) ? own : QByteArray();
}

bool WriteAll(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Renames without replacing anything that appeared at the target meanwhile.
bool RenameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the target was checked to be free just before.
  struct stat st {};
  if (::lstat(to.constData(), &st) == 0) return false;
  return ::rename(from.constData(), to.constData()) == 0;
}

}  // namespace

bool MoveToTrashNative(const QByteArray& rawPath, QByteArray* pathInTrash) {
  const QByteArray stripped = StripTrailingSlashes(rawPath);
  if (!stripped.startsWith('/') || stripped == "/") return false;
  const QByteArray name = stripped.mid(stripped.lastIndexOf('/') + 1);
  if (name.isEmpty() || name == "." || name == "..") return false;
  struct stat facts {};
  if (::lstat(stripped.constData(), &facts) != 0) return false;
  // The entry itself is not resolved (a link goes to the trash as a link), its folder is.
  const QByteArray parent = RealPath(ParentOf(stripped));
  if (parent.isEmpty()) return false;
  const QByteArray fullPath = JoinPath(parent, name);

  QByteArray recordedPath;
  const QByteArray trash = TrashFolderFor(parent, fullPath, recordedPath);
  if (trash.isEmpty() || !EnsurePrivateFolder(trash)) return false;
  // Trashing the trash, or a folder that holds it, would move the trash into itself.
  const QByteArray realTrash = RealPath(trash);
  if (realTrash.isEmpty() || SameOrInside(fullPath, realTrash)) return false;
  const QByteArray files = JoinPath(trash, "files");
  const QByteArray info = JoinPath(trash, "info");
  if (!EnsurePrivateFolder(files) || !EnsurePrivateFolder(info)) return false;

  // The restore record's name must fit the name limit together with its extension.
  static const QByteArray kInfoExtension(".trashinfo");
  const QByteArray base = name.size() > NAME_MAX - 24 ? name.left(NAME_MAX - 24) : name;
  const QByteArray record =
      "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/") + "\nDeletionDate=" +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
      "\n";
  for (int n = 1; n < 100000; ++n) {
    const QByteArray candidate = n == 1 ? base : base + '.' + QByteArray::number(n);
    const QByteArray infoPath = JoinPath(info, candidate + kInfoExtension);
    const int fd =
        ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteAll(fd, record);
    if (::close(fd) != 0 || !written) {
      ::unlink(infoPath.constData());
      return false;
    }
    const QByteArray target = JoinPath(files, candidate);
    struct stat taken {};
    if (::lstat(target.constData(), &taken) == 0) {
      ::unlink(infoPath.constData());  // an entry without record: leave it, take another name
      continue;
    }
    if (!RenameNoReplace(stripped, target)) {
      const int error = errno;
      ::unlink(infoPath.constData());
      if (error == EEXIST) continue;
      return false;
    }
    if (pathInTrash != nullptr) *pathInTrash = target;
    return true;
  }
  return false;
}

}  // namespace marlo::platform
