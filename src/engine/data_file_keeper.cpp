/*
 * Keeps earlier versions of data files from being lost when a save replaces them. A stamp (device,
 * inode, size and nanosecond write time) identifies one version. For each data file the keeper
 * records the stamp noted good and the stamps set aside, and it also records every keep it made
 * this session. PrepareReplace runs just before the writer's rename and compares the present
 * file's stamp with these records to choose one of three outcomes: make the ".bak" through
 * MakeBak, leave the ".bak" alone, or keep the file aside as damaged. The free helpers link or
 * copy files, rename them and sync folders, and report each call to the data file call observer.
 */
#include "engine/data_file_keeper.h"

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
#include "platform/file_system.h"

namespace marlo::engine {

namespace {

const QString kLogTag = QStringLiteral("NorkaEngine");

// The facts are taken without following links, so a link whose target is gone still counts as
// taken.
bool Exists(const QString& path) {
  platform::TFileFacts facts;
  return platform::FactsOfPath(core::StringToAnsi(path), facts, false);
}

// A free name "<path>.<reason>-yyyyMMddhhmmss", with "-n" added while that is taken.
QString FreeKeepName(const QString& path, const QString& reason) {
  const QString base =
      QStringLiteral("%1.%2-%3")
          .arg(path, reason,
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
  QString name = base;
  // The time has only second resolution, so two keeps within one second share a base. If base and
  // base-1 both exist, the loop settles on base-2.
  for (int n = 1; Exists(name); ++n) name = QStringLiteral("%1-%2").arg(base).arg(n);
  return name;
}

// The target is opened with exclusive create, so an existing name is never overwritten. The copy
// goes in 1 MiB pieces and counts only once it is flushed to disk.
bool CopyFileSynced(const QString& path, const QString& target) {
  platform::TFileHandle in = core::OpenRegularFile(path, platform::ofRead);
  if (!in.Valid()) return false;
  platform::TFileHandle out =
      platform::OpenPath(core::StringToAnsi(target),
                         platform::ofWrite | platform::ofCreate | platform::ofExclusive, 0666);
  if (!out.Valid()) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const int64_t n = platform::ReadSome(in, buffer.data(), int64_t(buffer.size()));
    // ReadSome gives 0 at the end of the file and a negative value on error; only the end of the
    // file makes the copy succeed.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // WriteSome may take fewer bytes than asked, so the loop resumes at done until the whole piece
    // is out.
    for (int64_t done = 0; ok && done < n;) {
      const int64_t w = platform::WriteSome(out, buffer.data() + done, n - done);
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    if (!ok) break;
  }
  ok = ok && platform::FlushToDisk(out);
  in = platform::TFileHandle();
  // out.Close() is evaluated even when ok is already false, so the target is closed before a
  // failed copy is removed.
  ok = out.Close() && ok;
  if (!ok) platform::RemovePath(core::StringToAnsi(target));
  return ok;
}

// A name beside path under which an earlier run already keeps this very version (a hard link
// to it), so that a program that stops again before saving does not keep it twice.
QString KeptEarlier(const QString& path, const TFileStamp& stamp) {
  // A hard link shares its device and inode with path, so an equal stamp finds a keep left by an
  // earlier run. A copy has its own inode and never matches.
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

// Links are followed and only regular files count. Anything else gives the default invalid stamp,
// and all invalid stamps compare equal to each other.
TFileStamp StampOf(const QString& path) {
  platform::TFileFacts facts;
  TFileStamp stamp;
  if (!platform::FactsOfPath(core::StringToAnsi(path), facts, true) || !facts.IsFile())
    return stamp;
  stamp.Valid = true;
  stamp.Device = facts.Device;
  stamp.Inode = facts.Inode;
  stamp.Size = facts.Size;
  // For example, 12 s and 500 ns gives 12000000500.
  stamp.ModifiedNs = facts.WriteTime.Seconds * 1000000000 + facts.WriteTime.Nanoseconds;
  return stamp;
}

// A hard link costs no space and shares the inode, which KeptEarlier relies on to find it later.
// The synced copy is the fallback.
bool LinkOrCopyFile(const QString& path, const QString& target) {
  if (platform::LinkPath(core::StringToAnsi(path), core::StringToAnsi(target))) return true;
  return CopyFileSynced(path, target);
}

bool RenameFile(const QString& path, const QString& target) {
  NoteDataFileCall(QStringLiteral("rename %1 -> %2").arg(path, target));
  return platform::RenamePath(core::StringToAnsi(path), core::StringToAnsi(target));
}

bool SyncHandle(const platform::TFileHandle& file, const QString& call) {
  NoteDataFileCall(call);
  return platform::FlushToDisk(file);
}

void SyncFolderOf(const QString& path) {
  QByteArray folder = core::StringToAnsi(path);
  const qsizetype slash = folder.lastIndexOf('/');
  // "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
  folder = slash > 0 ? folder.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
  const platform::TFileHandle handle = platform::OpenPath(folder, platform::ofFolder);
  if (!handle.Valid()) return;
  SyncHandle(handle, QStringLiteral("fsync-folder ") + core::AnsiToString(folder));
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

// Callers hold FLock. push_back may reallocate, so a returned reference must not be kept across
// another EntryOf.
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
  // A keep counts only while its name still exists.
  for (const TKept& kept : FKept)
    if (kept.Stamp == stamp && Exists(kept.KeptAs)) keptAs = kept.KeptAs;
  // The order is: a keep from this session, then a link left by an earlier run, and only then a
  // new keep. This way one version is kept once, however often it is set aside.
  if (keptAs.isEmpty()) keptAs = KeptEarlier(path, stamp);
  if (keptAs.isEmpty()) {
    const QString target = FreeKeepName(path, reason);
    if (!LinkOrCopyFile(path, target)) return QString();
    SyncFolderOf(target);
    FKept.push_back({path, stamp, target});
    keptAs = target;
  }
  // Only a version of the data file itself changes what PrepareReplace does. Keeping any other
  // path leaves the entry untouched.
  if (path == fileName) {
    // Kept: the next save may replace this version without making it the ".bak".
    TEntry& entry = EntryOf(fileName);
    if (entry.Good == stamp) entry.Good = TFileStamp();
    entry.SetAside.push_back(stamp);
  }
  return keptAs;
}

QString TDataFileKeeper::MoveAsideNonFile(const QString& path) {
  platform::TFileFacts facts;
  const QByteArray name = core::StringToAnsi(path);
  if (!platform::FactsOfPath(name, facts, false) || facts.IsFile()) return QString();
  // A link to a regular file is read through; anything else cannot be a data file.
  if (facts.IsLink() && StampOf(path).Valid) return QString();
  const QString target = FreeKeepName(path, QStringLiteral("damaged"));
  if (!RenameFile(path, target)) return QString();
  SyncFolderOf(target);
  return target;
}

void TDataFileKeeper::MakeBak(const QString& fileName) {
  // The old ".bak" is replaced in one rename, so that there is always one.
  const QString bak = BakName(fileName);
  // LinkOrCopyFile needs a free target, so a leftover ".new" is removed first. Each
  // DataFileCrashStep marks a point where the crash test may stop the process.
  const QString fresh = bak + QStringLiteral(".new");
  platform::RemovePath(core::StringToAnsi(fresh));
  if (!LinkOrCopyFile(fileName, fresh)) return;  // a missing ".bak" is no reason not to save
  DataFileCrashStep();
  // If the rename fails, the old ".bak" stays and only the leftover is removed.
  if (!RenameFile(fresh, bak)) platform::RemovePath(core::StringToAnsi(fresh));
  DataFileCrashStep();
}

void TDataFileKeeper::PrepareReplace(const QString& fileName) {
  std::lock_guard guard(FLock);
  const TFileStamp present = StampOf(fileName);
  if (!present.Valid) return;
  TEntry& entry = EntryOf(fileName);
  // This exact version was loaded or written this session.
  if (entry.Good == present) {
    MakeBak(fileName);
    return;
  }
  if (std::find(entry.SetAside.begin(), entry.SetAside.end(), present) != entry.SetAside.end())
    return;  // kept beside when it was loaded; the ".bak" stays the last good version
  // The version has not been seen this session, so its header decides. A file that starts with the
  // marker becomes the ".bak". A 10-byte file cannot fill the 24-byte header and is kept as
  // damaged.
  if (ProbeDataFile(fileName).Usable()) {
    MakeBak(fileName);
    return;
  }
  // SetAside locks FLock again from within this call, which the recursive mutex allows on the same
  // thread. When this throws, Commit stops before its rename.
  const QString kept = SetAside(fileName, fileName, QStringLiteral("damaged"));
  if (kept.isEmpty())
    throw core::EWriteError(
        QStringLiteral("%1 does not load and could not be kept; it is not overwritten")
            .arg(fileName));
  core::WriteLogTagged(
      kLogTag, QStringLiteral("%1 is no data file; kept as %2 before saving").arg(fileName, kept));
}

}  // namespace marlo::engine
