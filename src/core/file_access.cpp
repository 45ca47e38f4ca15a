#include "core/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/ansi.h"
#include "core/long_path_stream.h"

namespace marlo::core {

namespace {

bool StatPath(const QString& path, struct stat& st) {
  const QByteArray bytes = StringToAnsi(path);
  if (bytes.isEmpty()) return false;
  if (::stat(bytes.constData(), &st) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  const int fd = longpath::OpenLongPath(path, O_PATH);
  if (fd < 0) return false;
  const bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  return ok;
}

TEntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TEntryKind::ekFile;
  if (S_ISDIR(mode)) return TEntryKind::ekFolder;
  return TEntryKind::ekOther;
}

}  // namespace

bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries) {
  return ListFolder(folder, entries, nullptr, nullptr);
}

bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries,
                TFolderEntryFilter filter, void* context) {
  entries.clear();
  const int fd = longpath::OpenLongPath(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  const int dirFd = ::dirfd(dir);
  bool complete = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // A listing cut short by an I/O error must not pass for the whole folder: what it left
      // out would be taken as deleted.
      complete = errno == 0;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (filter != nullptr) {
      const int isFolder = entry->d_type == DT_DIR                                    ? 1
                           : (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) ? -1
                                                                                      : 0;
      if (!filter(context, name, isFolder)) continue;
    }
    TFolderEntry item;
    // Only a link (or an entry of unknown type) needs a second look at the entry itself.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat own {};
      if (::fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      item.Link = S_ISLNK(own.st_mode);
    }
    struct stat st {};
    if (::fstatat(dirFd, name, &st, 0) != 0) continue;  // gone, dangling or looping
    item.Name = AnsiToString(QByteArray(name));
    item.Kind = KindOf(st.st_mode);
    item.Size = st.st_size;
    // In UTC: a local-time QDateTime looks the zone up again for every file.
    item.WriteTime = QDateTime::fromMSecsSinceEpoch(
        int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
    item.OwnerWritable = (st.st_mode & S_IWUSR) != 0;
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  if (!complete) entries.clear();
  return complete;
}

bool IsFolder(const QString& path) {
  struct stat st {};
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString& path) {
  struct stat st {};
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

int OpenRegularFile(const QString& path, int flags, int permissions) {
  // O_NONBLOCK keeps open() from waiting for the other end of a FIFO; it means nothing for the
  // regular files that pass the check, and is cleared for them anyway.
  const int fd = longpath::OpenLongPath(path, flags | O_NONBLOCK, permissions);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = ENXIO;
  else if ((flags & O_NONBLOCK) == 0)
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace marlo::core
