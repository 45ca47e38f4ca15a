#pragma once

// Fixtures named by raw bytes: files and folders whose names need not be valid UTF-8, made and
// compared with plain system calls (never with the program's own name conversion), and removed
// again where Qt's cleanup of the temporary tree could not name them.

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <QByteArray>
#include <set>
#include <string>

namespace marlo::test {

inline bool WriteRaw(const QByteArray& path, const QByteArray& data, mode_t mode = 0644) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
  return ::close(fd) == 0 && ok && ::chmod(path.constData(), mode) == 0;
}

inline QByteArray ReadRaw(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray data;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
  ::close(fd);
  return data;
}

// Sets access and modification time of the entry itself (links not followed).
inline bool SetRawTimes(const QByteArray& path, time_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

inline bool RawExists(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0;
}

inline std::set<QByteArray> RawNames(const QByteArray& folder) {
  std::set<QByteArray> names;
  DIR* dir = ::opendir(folder.constData());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

// Removes a tree without following links; read-only folders are opened up first.
inline void RemoveRawTree(const QByteArray& path) {
  if (!RawExists(path)) return;
  ::nftw(
      path.constData(),
      [](const char* p, const struct stat* st, int type, struct FTW*) {
        if (type == FTW_D) ::chmod(p, st->st_mode | S_IRWXU);
        return 0;
      },
      32, FTW_PHYS);
  ::nftw(
      path.constData(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        ::remove(p);  // what cannot go stays for the temporary tree's own cleanup
        return 0;
      },
      32, FTW_DEPTH | FTW_PHYS);
}

// The differences between two trees (names, kinds, bytes, modes, modification times, link
// targets), one line each; empty when they are equal. Special files of a are expected to be
// absent from b. Folder times are compared with folderTimes.
inline std::string TreeDifferences(const QByteArray& a, const QByteArray& b,
                                   bool folderTimes = true) {
  std::string out;
  auto note = [&](const QByteArray& path, const char* what) {
    out += path.toStdString() + ": " + what + "\n";
  };
  struct stat sa {
  }, sb{};
  if (::lstat(a.constData(), &sa) != 0) {
    note(a, "missing in the first tree");
    return out;
  }
  const bool special = !S_ISREG(sa.st_mode) && !S_ISDIR(sa.st_mode) && !S_ISLNK(sa.st_mode);
  if (::lstat(b.constData(), &sb) != 0) {
    if (!special) note(b, "missing");
    return out;
  }
  if (special) {
    note(b, "special file was copied");
    return out;
  }
  if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) {
    note(b, "kind differs");
    return out;
  }
  if (!S_ISLNK(sa.st_mode) && (sa.st_mode & 07777) != (sb.st_mode & 07777)) note(b, "mode differs");
  const bool timed = !S_ISDIR(sa.st_mode) || folderTimes;
  if (timed && (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec || sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec))
    note(b, "modification time differs");
  if (S_ISREG(sa.st_mode) && ReadRaw(a) != ReadRaw(b)) note(b, "content differs");
  if (S_ISLNK(sa.st_mode)) {
    char ta[4096], tb[4096];
    const ssize_t na = ::readlink(a.constData(), ta, sizeof ta);
    const ssize_t nb = ::readlink(b.constData(), tb, sizeof tb);
    if (QByteArray(ta, int(na)) != QByteArray(tb, int(nb))) note(b, "link target differs");
  }
  if (S_ISDIR(sa.st_mode)) {
    const std::set<QByteArray> na = RawNames(a), nb = RawNames(b);
    for (const QByteArray& name : na)
      out += TreeDifferences(a + '/' + name, b + '/' + name, folderTimes);
    for (const QByteArray& name : nb)
      if (na.count(name) == 0) note(b + '/' + name, "not in the first tree");
  }
  return out;
}

}  // namespace marlo::test
