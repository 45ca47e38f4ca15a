#include "core/file_access.h"

#include <cerrno>

#include "core/ansi.h"
#include "core/long_path_stream.h"

namespace marlo::core {

namespace {

using platform::TEntryType;
using platform::TFileFacts;

bool StatPath(const QString& path, TFileFacts& facts) {
  const QByteArray bytes = StringToAnsi(path);
  if (bytes.isEmpty()) return false;
  if (platform::FactsOfPath(bytes, facts, true)) return true;
  if (errno != ENAMETOOLONG) return false;
  const platform::TFileHandle entry = longpath::OpenLongPath(path, platform::ofPathOnly);
  return entry.Valid() && platform::FactsOf(entry, facts);
}

TEntryKind KindOf(const TFileFacts& facts) {
  if (facts.IsFile()) return TEntryKind::ekFile;
  if (facts.IsFolder()) return TEntryKind::ekFolder;
  return TEntryKind::ekOther;
}

}  // namespace

bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries) {
  return ListFolder(folder, entries, nullptr, nullptr);
}

bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries,
                TFolderEntryFilter filter, void* context) {
  entries.clear();
  platform::TFolderReader reader(
      longpath::OpenLongPath(folder, platform::ofFolder | platform::ofNonBlocking));
  if (!reader.Valid()) return false;
  platform::TFolderReader::TItem entry;
  while (reader.Next(entry)) {
    const QByteArray& name = entry.Name;
    const bool unknown = entry.Type == TEntryType::etLink || entry.Type == TEntryType::etUnknown;
    if (filter != nullptr) {
      const int isFolder = entry.Type == TEntryType::etFolder ? 1 : (unknown ? -1 : 0);
      if (!filter(context, name.constData(), isFolder)) continue;
    }
    TFolderEntry item;
    // Only a link (or an entry of unknown type) needs a second look at the entry itself.
    if (unknown) {
      TFileFacts own;
      if (!platform::FactsAt(reader.Folder(), name, own, false)) continue;
      item.Link = own.IsLink();
    }
    TFileFacts facts;
    if (!platform::FactsAt(reader.Folder(), name, facts, true))
      continue;  // gone, dangling or looping
    item.Name = AnsiToString(name);
    item.Kind = KindOf(facts);
    item.Size = facts.Size;
    // In UTC: a local-time QDateTime looks the zone up again for every file.
    item.WriteTime = QDateTime::fromMSecsSinceEpoch(facts.WriteTime.Msecs(), Qt::UTC);
    item.OwnerWritable = facts.OwnerWritable();
    entries.push_back(std::move(item));
  }
  // A listing cut short by an I/O error must not pass for the whole folder: what it left out
  // would be taken as deleted.
  const bool complete = reader.Error() == 0;
  if (!complete) entries.clear();
  return complete;
}

bool IsFolder(const QString& path) {
  TFileFacts facts;
  return StatPath(path, facts) && facts.IsFolder();
}

bool IsRegularFile(const QString& path) {
  TFileFacts facts;
  return StatPath(path, facts) && facts.IsFile();
}

platform::TFileHandle OpenRegularFile(const QString& path, platform::TOpenFlags flags,
                                      uint32_t permissions) {
  // Non-blocking keeps the open from waiting for the other end of a FIFO; it means nothing for
  // the regular files that pass the check, and is cleared for them anyway.
  platform::TFileHandle file =
      longpath::OpenLongPath(path, flags | platform::ofNonBlocking, permissions);
  if (!file.Valid()) return file;
  TFileFacts facts;
  int error = 0;
  if (!platform::FactsOf(file, facts))
    error = errno;
  else if (facts.IsFolder())
    error = EISDIR;
  else if (!facts.IsFile())
    error = ENXIO;
  else if ((flags & platform::ofNonBlocking) == 0)
    platform::SetBlocking(file);
  if (error != 0) {
    file = platform::TFileHandle();
    errno = error;
  }
  return file;
}

}  // namespace marlo::core
