#pragma once

// Fixtures named by raw bytes: files and folders whose names need not be valid UTF-8, made and
// compared with plain system calls (never with the program's own name conversion), and removed
// again where Qt's cleanup of the temporary tree could not name them.

#include <QByteArray>
#include <set>
#include <string>

#ifdef _WIN32
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#endif

namespace marlo::test {

#ifdef _WIN32
// Windows names are UTF-16, so raw bytes here are the local 8-bit form Qt decodes them with; the
// same helpers go through QFile/QDir. Modes and link targets do not exist there the same way:
// WriteRaw only marks a file without owner write as read-only, and TreeDifferences compares
// names, kinds, bytes and modification times (to the millisecond), never modes or link targets.
using mode_t = int;

inline QString RawName(const QByteArray& path) {
  return QFile::decodeName(path);
}

inline bool WriteRaw(const QByteArray& path, const QByteArray& data, mode_t mode = 0644) {
  QFile file(RawName(path));
  if (file.exists()) file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok = file.write(data) == data.size();
  file.close();
  if (file.error() != QFileDevice::NoError || !ok) return false;
  return (mode & 0200) != 0 || file.setPermissions(file.permissions() & ~QFileDevice::WriteOwner &
                                                   ~QFileDevice::WriteUser);
}

inline QByteArray ReadRaw(const QByteArray& path) {
  QFile file(RawName(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Sets access and modification time of a file, the modification time of a folder (QFile opens
// files only).
inline bool SetRawTimes(const QByteArray& path, time_t seconds, long nanoseconds) {
  const QString name = RawName(path);
  if (QFileInfo(name).isDir()) {
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(seconds)) +
        std::chrono::duration_cast<std::chrono::file_clock::duration>(
            std::chrono::nanoseconds(nanoseconds)));
    std::error_code error;
    std::filesystem::last_write_time(std::filesystem::path(name.toStdWString()), when, error);
    return !error;
  }
  const QDateTime when =
      QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000 + nanoseconds / 1000000, Qt::UTC);
  // A read-only file is opened up for the moment: setting times needs a handle that may write.
  QFile file(name);
  const QFileDevice::Permissions permissions = file.permissions();
  const bool readOnly = !(permissions & QFileDevice::WriteOwner);
  if (readOnly && !file.setPermissions(permissions | QFileDevice::WriteOwner)) return false;
  bool ok = file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) &&
            file.setFileTime(when, QFileDevice::FileModificationTime) &&
            file.setFileTime(when, QFileDevice::FileAccessTime);
  file.close();
  if (readOnly) ok = file.setPermissions(permissions) && ok;
  return ok;
}

// Gives to the modification time of from, to the system's full precision.
inline bool CopyRawTimes(const QByteArray& from, const QByteArray& to) {
  std::error_code error;
  const auto when =
      std::filesystem::last_write_time(std::filesystem::path(RawName(from).toStdWString()), error);
  if (!error)
    std::filesystem::last_write_time(std::filesystem::path(RawName(to).toStdWString()), when,
                                     error);
  return !error;
}

inline bool RawExists(const QByteArray& path) {
  const QFileInfo info(RawName(path));
  return info.exists() || info.isSymLink();
}

inline std::set<QByteArray> RawNames(const QByteArray& folder) {
  std::set<QByteArray> names;
  const QStringList list =
      QDir(RawName(folder))
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : list) names.insert(QFile::encodeName(name));
  return names;
}

// Removes a tree; read-only entries are opened up first.
inline void RemoveRawTree(const QByteArray& path) {
  if (!RawExists(path)) return;
  const QString root = RawName(path);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString entry = it.next();
    QFile::setPermissions(entry, QFile::permissions(entry) | QFileDevice::WriteOwner);
  }
  if (QFileInfo(root).isDir())
    QDir(root).removeRecursively();  // what cannot go stays for the temporary tree's own cleanup
  else
    QFile::remove(root);
}

// The differences between two trees (names, kinds, bytes, modification times), one line each;
// empty when they are equal. Folder times are compared with folderTimes.
inline std::string TreeDifferences(const QByteArray& a, const QByteArray& b,
                                   bool folderTimes = true) {
  std::string out;
  auto note = [&](const QByteArray& path, const char* what) {
    out += path.toStdString() + ": " + what + "\n";
  };
  const QFileInfo ia(RawName(a)), ib(RawName(b));
  if (!ia.exists() && !ia.isSymLink()) {
    note(a, "missing in the first tree");
    return out;
  }
  if (!ib.exists() && !ib.isSymLink()) {
    note(b, "missing");
    return out;
  }
  if (ia.isDir() != ib.isDir() || ia.isSymLink() != ib.isSymLink()) {
    note(b, "kind differs");
    return out;
  }
  const bool timed = !ia.isDir() || folderTimes;
  if (timed && ia.lastModified().toMSecsSinceEpoch() != ib.lastModified().toMSecsSinceEpoch())
    note(b, "modification time differs");
  if (ia.isFile() && ReadRaw(a) != ReadRaw(b)) note(b, "content differs");
  if (ia.isDir()) {
    const std::set<QByteArray> na = RawNames(a), nb = RawNames(b);
    for (const QByteArray& name : na)
      out += TreeDifferences(a + '/' + name, b + '/' + name, folderTimes);
    for (const QByteArray& name : nb)
      if (na.count(name) == 0) note(b + '/' + name, "not in the first tree");
  }
  return out;
}

#else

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

// Gives to the access and modification times of from, to the nanosecond.
inline bool CopyRawTimes(const QByteArray& from, const QByteArray& to) {
  struct stat st {};
  return ::lstat(from.constData(), &st) == 0 &&
         SetRawTimes(to, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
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

#endif

}  // namespace marlo::test
