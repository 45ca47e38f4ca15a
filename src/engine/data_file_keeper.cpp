#include "engine/data_file_keeper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/ansi.h"
#include "core/file_access.h"
#include "core/log_file.h"
#include "core/stream.h"
#include "engine/data_file_header.h"
#include "engine/data_file_writer.h"

namespace marlo::engine {

namespace {

const QString kLogTag = QStringLiteral("NorkaEngine");

bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(core::StringToAnsi(path).constData(), &st) == 0;
}

// A free name "<path>.<reason>-yyyyMMddhhmmss", with "-n" added while that is taken.
QString FreeKeepName(const QString& path, const QString& reason) {
  const QString base =
      QStringLiteral("%1.%2-%3")
          .arg(path, reason,
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
  QString name = base;
  for (int n = 1; Exists(name); ++n) name = QStringLiteral("%1-%2").arg(base).arg(n);
  return name;
}

bool CopyFileSynced(const QString& path, const QString& target) {
  const int in = core::OpenRegularFile(path, O_RDONLY);
  if (in < 0) return false;
  const int out =
      ::open(core::StringToAnsi(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    if (!ok) break;
  }
  ok = ok && ::fsync(out) == 0;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  if (!ok) ::unlink(core::StringToAnsi(target).constData());
  return ok;
}

// A name beside path under which an earlier run already keeps this very version (a hard link
// to it), so that a program that stops again before saving does not keep it twice.
QString KeptEarlier(const QString& path, const TFileStamp& stamp) {
  const QFileInfo info(path);
  const QString prefix = info.fileName() + u'.';
  std::vector<core::TFolderEntry> entries;
  if (!core::ListFolder(info.path(), entries)) return QString();
  for (const core::TFolderEntry& entry : entries) {
    if (entry.Kind != core::TEntryKind::ekFile || !entry.Name.startsWith(prefix)) continue;
    const QString rest = entry.Name.mid(prefix.size());
    if (!rest.startsWith(QStringLiteral("damaged-")) &&
        !rest.startsWith(QStringLiteral("unpaired-")))
      continue;
    const QString candidate = info.path() + u'/' + entry.Name;
    if (StampOf(candidate) == stamp) return candidate;
  }
  return QString();
}

}  // namespace

TFileStamp StampOf(const QString& path) {
  struct stat st {};
  TFileStamp stamp;
  if (::stat(core::StringToAnsi(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.Valid = true;
  stamp.Device = uint64_t(st.st_dev);
  stamp.Inode = uint64_t(st.st_ino);
  stamp.Size = int64_t(st.st_size);
  stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

bool LinkOrCopyFile(const QString& path, const QString& target) {
  if (::link(core::StringToAnsi(path).constData(), core::StringToAnsi(target).constData()) == 0)
    return true;
  return CopyFileSynced(path, target);
}

bool RenameFile(const QString& path, const QString& target) {
  NoteDataFileCall(QStringLiteral("rename %1 -> %2").arg(path, target));
  return ::rename(core::StringToAnsi(path).constData(), core::StringToAnsi(target).constData()) ==
         0;
}

int SyncDescriptor(int fd, const QString& call) {
  NoteDataFileCall(call);
  return ::fsync(fd);
}

void SyncFolderOf(const QString& path) {
  QByteArray folder = core::StringToAnsi(path);
  const qsizetype slash = folder.lastIndexOf('/');
  folder = slash > 0 ? folder.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  SyncDescriptor(fd, QStringLiteral("fsync-folder ") + core::AnsiToString(folder));
  ::close(fd);
}

TDataFileKeeper& TDataFileKeeper::Instance() {
  static TDataFileKeeper keeper;
  return keeper;
}

void TDataFileKeeper::Reset() {
  std::lock_guard guard(FLock);
  FEntries.clear();
  FKept.clear();
}

TDataFileKeeper::TEntry& TDataFileKeeper::EntryOf(const QString& fileName) {
  for (TEntry& entry : FEntries)
    if (entry.FileName == fileName) return entry;
  FEntries.push_back({fileName, {}, {}});
  return FEntries.back();
}

void TDataFileKeeper::NoteGood(const QString& fileName) {
  std::lock_guard guard(FLock);
  EntryOf(fileName).Good = StampOf(fileName);
}

QString TDataFileKeeper::SetAside(const QString& fileName, const QString& path,
                                  const QString& reason) {
  std::lock_guard guard(FLock);
  const TFileStamp stamp = StampOf(path);
  if (!stamp.Valid) return QString();
  QString keptAs;
  for (const TKept& kept : FKept)
    if (kept.Stamp == stamp && Exists(kept.KeptAs)) keptAs = kept.KeptAs;
  if (keptAs.isEmpty()) keptAs = KeptEarlier(path, stamp);
  if (keptAs.isEmpty()) {
    const QString target = FreeKeepName(path, reason);
    if (!LinkOrCopyFile(path, target)) return QString();
    SyncFolderOf(target);
    FKept.push_back({path, stamp, target});
    keptAs = target;
  }
  if (path == fileName) {
    // Kept: the next save may replace this version without making it the ".bak".
    TEntry& entry = EntryOf(fileName);
    if (entry.Good == stamp) entry.Good = TFileStamp();
    entry.SetAside.push_back(stamp);
  }
  return keptAs;
}

QString TDataFileKeeper::MoveAsideNonFile(const QString& path) {
  struct stat st {};
  const QByteArray name = core::StringToAnsi(path);
  if (::lstat(name.constData(), &st) != 0 || S_ISREG(st.st_mode)) return QString();
  // A link to a regular file is read through; anything else cannot be a data file.
  if (S_ISLNK(st.st_mode) && StampOf(path).Valid) return QString();
  const QString target = FreeKeepName(path, QStringLiteral("damaged"));
  if (!RenameFile(path, target)) return QString();
  SyncFolderOf(target);
  return target;
}

void TDataFileKeeper::MakeBak(const QString& fileName) {
  // The old ".bak" is replaced in one rename, so that there is always one.
  const QString bak = BakName(fileName);
  const QString fresh = bak + QStringLiteral(".new");
  ::unlink(core::StringToAnsi(fresh).constData());
  if (!LinkOrCopyFile(fileName, fresh)) return;  // a missing ".bak" is no reason not to save
  DataFileCrashStep();
  if (!RenameFile(fresh, bak)) ::unlink(core::StringToAnsi(fresh).constData());
  DataFileCrashStep();
}

void TDataFileKeeper::PrepareReplace(const QString& fileName) {
  std::lock_guard guard(FLock);
  const TFileStamp present = StampOf(fileName);
  if (!present.Valid) return;
  TEntry& entry = EntryOf(fileName);
  if (entry.Good == present) {
    MakeBak(fileName);
    return;
  }
  if (std::find(entry.SetAside.begin(), entry.SetAside.end(), present) != entry.SetAside.end())
    return;  // kept beside when it was loaded; the ".bak" stays the last good version
  if (ProbeDataFile(fileName).Usable()) {
    MakeBak(fileName);
    return;
  }
  const QString kept = SetAside(fileName, fileName, QStringLiteral("damaged"));
  if (kept.isEmpty())
    throw core::EWriteError(
        QStringLiteral("%1 does not load and could not be kept; it is not overwritten")
            .arg(fileName));
  core::WriteLogTagged(
      kLogTag, QStringLiteral("%1 is no data file; kept as %2 before saving").arg(fileName, kept));
}

}  // namespace marlo::engine
