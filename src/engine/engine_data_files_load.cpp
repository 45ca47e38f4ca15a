// Loading the engine data files: damaged files, the ".bak" fallback and the pairing of the
// folder file with the album file of the same save.
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <vector>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "core/log_file.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/data_file_header.h"
#include "engine/data_file_keeper.h"
#include "engine/data_file_reader.h"
#include "engine/data_file_report.h"
#include "engine/engine_data_files.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/image_cache_ex.h"
#include "engine/item_stream_io.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"

namespace marlo::engine {

namespace {

const QString kFolders = QStringLiteral("NorkaFolders");
const QString kAlbums = QStringLiteral("NorkaAlbums");
const QString kHistorys = QStringLiteral("NorkaHistorys");
// The album and history files are read whole; no real one comes near these sizes.
constexpr int64_t kMaxAlbumFileSize = int64_t(512) << 20;
constexpr int64_t kMaxHistoryFileSize = int64_t(64) << 20;
// Files of earlier programs stamped the album file a moment after the folder file (the time the
// folder file took to write). This program stamps both with one time, so such a pair is only
// looked for where no exact one exists, and the window is kept short: two saves of this program
// that close together, with the exact pairs of both lost, would be taken for one.
constexpr double kLegacyPairWindow = 5.0 / (24.0 * 60.0);

enum class TOutcome { loUntried, loComplete, loPartial, loBadMarker, loUnreadable };

// One version of a data file that a load may use: the file itself or its ".bak".
struct TCandidate {
  QString Path;
  TDataFileProbe Probe;
  TOutcome Outcome = TOutcome::loUntried;
  std::exception_ptr Error;  // what made it unreadable
  TDataFileHeader Header;
  QByteArray Bytes;  // the whole file, for the files read into memory
};

// What the folder load leaves for the album load and the linking.
struct TPairState {
  bool FolderLoaded = false;
  bool FolderPartial = false;  // loaded only up to damage: later item IDs are missing
  TDataFileHeader FolderHeader;
  bool AlbumsLinkable = true;
  // The album file versions the folder load read and checked already, for the album load.
  std::vector<TCandidate> CheckedAlbums;
};

TPairState& PairState() {
  static TPairState state;
  return state;
}

// 0: written by one save of this program (equal times); 1: an earlier program's pair (the
// album file stamped a little later); -1: the files do not belong together.
int PairQuality(const TDataFileProbe& folder, const TDataFileProbe& album) {
  if (!folder.Usable() || !album.Usable()) return -1;
  const double f = folder.Header.SaveTime, a = album.Header.SaveTime;
  if (a == f) return 0;
  if (a > f && a - f <= kLegacyPairWindow) return 1;
  return -1;
}

QString Label(const QString& path) {
  return QFileInfo(path).fileName();
}

// The log note for a file that was loaded instead of the complete main file.
QString LoadedNote(const QString& path, TOutcome outcome) {
  return QStringLiteral("loaded %1%2")
      .arg(Label(path),
           outcome == TOutcome::loComplete ? QString() : QStringLiteral(" up to the damage"));
}

QString OutcomeText(const TCandidate& c) {
  switch (c.Outcome) {
    case TOutcome::loPartial:
      return QStringLiteral("damaged data");
    case TOutcome::loBadMarker:
      return QStringLiteral("wrong marker");
    case TOutcome::loUnreadable:
      try {
        if (c.Error) std::rethrow_exception(c.Error);
      } catch (const ENorkaException& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
      } catch (...) {
      }
      return QStringLiteral("unreadable");
    default:
      return QString();
  }
}

TDataFileLoadReport& Report() {
  return TDataFileLoadReport::Instance();
}

// A folder, FIFO or broken link where the file or its ".bak" should be is no version of it:
// it is moved out of the way, so that the save can put the file there again.
void MoveAsideNonFiles(const QString& fileName, QStringList& notes) {
  for (const QString& path : {fileName, TDataFileKeeper::BakName(fileName)}) {
    const QString moved = TDataFileKeeper::MoveAsideNonFile(path);
    if (moved.isEmpty()) continue;
    notes << QStringLiteral("%1 is no file; moved to %2").arg(Label(path), Label(moved));
    Report().Add(TLoadEventKind::lekSetAside, fileName, moved);
  }
}

std::vector<TCandidate> Candidates(const QString& fileName) {
  std::vector<TCandidate> list(2);
  list[0].Path = fileName;
  list[1].Path = TDataFileKeeper::BakName(fileName);
  for (TCandidate& c : list) c.Probe = ProbeDataFile(c.Path);
  return list;
}

// Keeps a candidate that failed beside the data files and notes it.
void SetAsideFailed(const QString& fileName, TCandidate& c, QStringList& notes) {
  const QString kept =
      TDataFileKeeper::Instance().SetAside(fileName, c.Path, QStringLiteral("damaged"));
  notes << QStringLiteral("%1 does not load (%2); kept as %3")
               .arg(Label(c.Path), OutcomeText(c),
                    kept.isEmpty() ? QStringLiteral("(could not be kept)") : Label(kept));
  if (!kept.isEmpty()) Report().Add(TLoadEventKind::lekSetAside, fileName, kept);
}

// Keeps a version (the file or its ".bak") whose contents this session does not carry on in
// full, so that the saves to come cannot rotate it away.
void SetAsideUnused(const QString& fileName, const QString& path, const QString& why,
                    QStringList& notes) {
  const QString kept =
      TDataFileKeeper::Instance().SetAside(fileName, path, QStringLiteral("unpaired"));
  notes << QStringLiteral("%1 %2; kept as %3")
               .arg(Label(path), why,
                    kept.isEmpty() ? QStringLiteral("(could not be kept)") : Label(kept));
  if (!kept.isEmpty()) Report().Add(TLoadEventKind::lekSetAside, fileName, kept);
}

// Tells the report which version was loaded when it was not the complete file itself.
void ReportLoaded(const QString& fileName, const TCandidate& c, bool isBak) {
  if (isBak) Report().Add(TLoadEventKind::lekRestoredFromBak, fileName, c.Path);
  if (c.Outcome != TOutcome::loComplete)
    Report().Add(TLoadEventKind::lekLoadedInPart, fileName, c.Path);
}

// A version the load passed over because its header already shows that it cannot be loaded
// (too short, unreadable, a wrong marker) is kept aside like one that failed.
void SetAsideUnusable(const QString& fileName, std::vector<TCandidate>& files, QStringList& notes) {
  for (TCandidate& c : files) {
    if (!c.Probe.Exists || c.Outcome != TOutcome::loUntried || c.Probe.Usable()) continue;
    c.Outcome = c.Probe.HeaderRead ? TOutcome::loBadMarker : TOutcome::loUnreadable;
    SetAsideFailed(fileName, c, notes);
  }
}

// Nothing of the file could be used: the marker error for a wrong marker, else what made it
// unreadable.
void RaiseForUnloaded(const TCandidate& main, const QString& component) {
  if (main.Outcome == TOutcome::loBadMarker) RaiseMarkerError(component);
  if (main.Outcome == TOutcome::loUnreadable && main.Error) std::rethrow_exception(main.Error);
}

QByteArray ReadWholeFile(const QString& path, int64_t maxSize) {
  core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
  const int64_t size = file.Size();
  if (size > maxSize)
    throw core::EReadError(QStringLiteral("File too large( %1 bytes )").arg(size));
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  file.ReadBuffer(bytes.data(), size);
  return bytes;
}

void LoadFolderCandidate(TCandidate& c) {
  try {
    core::TFileStream file(c.Path, core::fmOpenRead | core::fmShareDenyNone);
    TDataFileReader stream(file);
    if (!ReadDataFileHeader(stream, c.Header)) {
      c.Outcome = TOutcome::loBadMarker;
      return;
    }
    // Bytes after the body are damage as well: no save leaves any.
    const bool complete = NorkaFolders()->ReadFrom(stream) && stream.Position() == file.Size();
    c.Outcome = complete ? TOutcome::loComplete : TOutcome::loPartial;
  } catch (const ENorkaException&) {
    c.Outcome = TOutcome::loUnreadable;
    c.Error = std::current_exception();
  }
}

// Whether the album list stream after the header reads exactly to the end of the file, parsed
// into albums of nobody's (the engine's list must only be filled once).
bool AlbumStreamComplete(core::TStream& stream) {
  int32_t version = 0, albumCount = 0;
  try {
    version = ReadValue<int32_t>(stream);
    albumCount = ReadValue<int32_t>(stream);
    ReadValue<double>(stream);
  } catch (const ENorkaException&) {
    return false;
  }
  if (version >= TAlbumList::kStreamVersion) {
    for (int type = 0; type < kAlbumTypeCount; ++type) {
      TAlbum root(nullptr, TFolderChangeHandler(), QString(), QString(), uint8_t(type));
      if (!root.ReadFrom(stream)) return false;
    }
    return stream.Position() == stream.Size();
  }
  for (int32_t i = 0; i < albumCount && stream.Position() < stream.Size(); ++i) {
    TAlbum album(nullptr, TFolderChangeHandler(), QString(), QString(), uint8_t(atUnknown));
    if (!album.ReadOldRecord(stream)) return false;
  }
  return stream.Position() == stream.Size();
}

// Whether both history lists (the second is optional) read to the end of the file.
bool HistoryStreamComplete(core::TStream& stream) {
  THistoryList probe;
  if (!probe.ReadFrom(stream)) return false;
  if (stream.Position() == stream.Size()) return true;
  return probe.ReadFrom(stream) && stream.Position() == stream.Size();
}

// Reads a file into memory and checks its header and body with check.
template <class TCheck>
void CheckWholeFile(TCandidate& c, int64_t maxSize, TCheck check) {
  try {
    c.Bytes = ReadWholeFile(c.Path, maxSize);
    core::TMemoryStream stream(c.Bytes);
    if (!ReadDataFileHeader(stream, c.Header)) {
      c.Outcome = TOutcome::loBadMarker;
      return;
    }
    c.Outcome = check(stream) ? TOutcome::loComplete : TOutcome::loPartial;
  } catch (const ENorkaException&) {
    c.Outcome = TOutcome::loUnreadable;
    c.Error = std::current_exception();
  }
}

// The check the folder load made of the same version of an album file, when the file is still
// the one it read (same header, same size): the album load needs no second read and parse.
bool TakeEarlierCheck(TCandidate& c) {
  for (TCandidate& earlier : PairState().CheckedAlbums) {
    if (earlier.Path != c.Path || earlier.Outcome == TOutcome::loUntried) continue;
    const TDataFileProbe& a = earlier.Probe;
    const TDataFileProbe& b = c.Probe;
    const bool same = a.Exists == b.Exists && a.HeaderRead == b.HeaderRead &&
                      a.MagicOk == b.MagicOk && a.Header.Version == b.Header.Version &&
                      a.Header.Count == b.Header.Count && a.Header.SaveTime == b.Header.SaveTime &&
                      QFileInfo(c.Path).size() == earlier.Bytes.size();
    if (!same) return false;
    c.Outcome = earlier.Outcome;
    c.Error = earlier.Error;
    c.Header = earlier.Header;
    c.Bytes = std::move(earlier.Bytes);
    earlier.Outcome = TOutcome::loUntried;
    return true;
  }
  return false;
}

void WriteNotes(const QString& component, const QStringList& notes) {
  if (!notes.isEmpty()) core::WriteLogTagged(component, notes.join(QStringLiteral("; ")));
}

THistoryResolver EngineResolver() {
  THistoryResolver resolver;
  resolver.DiskFolder = [](const core::TDriveInfoRec& volume,
                           const QString& path) -> TCustomFolder* {
    TFolderTreeListEx* folders = NorkaFolders();
    if (folders == nullptr) return nullptr;
    // The entry names its volume but not where it was mounted; a volume that is not mounted now
    // has no mount point to ask. The folder file knows the volume's root: a root of the same
    // volume that holds the path is where the folder belongs.
    core::TDriveInfoRec record = volume;
    std::vector<TFolderRoot*> roots;
    folders->GetRoots(roots);
    qsizetype best = -1;
    for (TFolderRoot* root : roots) {
      core::TDriveInfoRec known;
      root->GetVolumeRecord(known);
      const QString base = core::WithTrailingDelimiter(known.RootPath);
      const bool holds = path == known.RootPath || path.startsWith(base);
      if (known.DriveType == volume.DriveType && known.VolumeSerial == volume.VolumeSerial &&
          known.VolumeName == volume.VolumeName && holds && known.RootPath.size() > best) {
        record.RootPath = known.RootPath;
        best = known.RootPath.size();
      }
    }
    return folders->FindFolder(record, path);
  };
  resolver.Album = [](const QString& path) -> TCustomFolder* {
    return NorkaAlbums() != nullptr ? NorkaAlbums()->FindAlbumByPath(path) : nullptr;
  };
  resolver.Calendar = [](const QString& path) -> TCustomFolder* {
    return NorkaCalendars() != nullptr ? NorkaCalendars()->FindNodeByPath(path) : nullptr;
  };
  return resolver;
}

// The calendar node of a kept-day entry, created when it is not there yet: at this point of the
// start the calendar is still empty, and a look-up would put the keep flag on the root.
TCustomFolder* FindOrCreateCalendarNode(const QString& path) {
  TCalendarRoot* root = NorkaCalendars();
  if (root == nullptr) return nullptr;
  std::vector<int> numbers;
  for (qsizetype i = 0; i < path.size() && numbers.size() < 3;) {
    if (!path[i].isDigit() || path[i].unicode() > 0x7F) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (i < path.size() && path[i].unicode() >= u'0' && path[i].unicode() <= u'9') ++i;
    bool ok = false;
    numbers.push_back(path.mid(start, i - start).toInt(&ok));
    if (!ok) return nullptr;
  }
  const double date = numbers.empty()
                          ? 0
                          : EncodeCalendarDate(numbers[0], numbers.size() > 1 ? numbers[1] : 1,
                                               numbers.size() > 2 ? numbers[2] : 1);
  if (date == 0) return root->FindNodeByPath(path);
  TCalendar* node = root;
  for (size_t level = 0; level < numbers.size(); ++level) {
    TCalendar* child = node->GetOrCreateChild(date);
    if (child == nullptr) break;
    node = child;
  }
  return node;
}

// A save puts the folder file in place before the album file written with it. When it was
// stopped between the two, the new album file waits complete beside its old version: putting
// it in place now finishes that save, so that the newer pair loads.
void FinishInterruptedSave(const QString& fileName, const QString& groupName, QStringList& notes) {
  const QString waiting = groupName + QStringLiteral(".new");
  const TDataFileProbe folder = ProbeDataFile(fileName);
  TCandidate album;
  album.Path = waiting;
  album.Probe = ProbeDataFile(waiting);
  if (PairQuality(folder, album.Probe) != 0 || PairQuality(folder, ProbeDataFile(groupName)) == 0)
    return;
  CheckWholeFile(album, kMaxAlbumFileSize, AlbumStreamComplete);
  if (album.Outcome != TOutcome::loComplete) return;
  try {
    // The old album file becomes the ".bak", as the interrupted save would have made it.
    TDataFileKeeper::Instance().PrepareReplace(groupName);
  } catch (const ENorkaException&) {
    return;
  }
  if (!RenameFile(waiting, groupName)) return;
  SyncFolderOf(groupName);
  notes << QStringLiteral("%1 of the interrupted save put in place").arg(Label(groupName));
}

}  // namespace

void LoadFolders() {
  RunEngineStep(
      kFolders,
      [] {
        TPairState& pair = PairState();
        pair = TPairState();
        if (NorkaFolders() == nullptr || NorkaConfig() == nullptr) return;
        const QString fileName = NorkaConfig()->GetDataFileName();
        const QString groupName = NorkaConfig()->GetGroupFileName();
        QStringList notes;
        MoveAsideNonFiles(fileName, notes);
        FinishInterruptedSave(fileName, groupName, notes);
        std::vector<TCandidate> files = Candidates(fileName);
        // The album files are read here already: a folder file is only worth loading first
        // when its album file can give it its members.
        std::vector<TCandidate> albums = Candidates(groupName);
        for (TCandidate& album : albums)
          if (album.Probe.Usable()) CheckWholeFile(album, kMaxAlbumFileSize, AlbumStreamComplete);

        // The folder file of the best pair with an album file goes first: pairs of one save of
        // this program before an earlier program's pairs (those are taken only when there is no
        // exact pair at all), a complete album file before a damaged one, the newer files before
        // the ".bak"s.
        int first = 0, bestRank = 4;
        for (int f = 0; f < 2; ++f)
          for (const TCandidate& album : albums) {
            const int quality = PairQuality(files[size_t(f)].Probe, album.Probe);
            if (quality < 0) continue;
            const int rank = quality + (album.Outcome == TOutcome::loComplete ? 0 : 2);
            if (rank < bestRank) {
              bestRank = rank;
              first = f;
            }
          }

        int used = -1, partial = -1, inTree = -1;
        for (const int c : {first, 1 - first}) {
          TCandidate& file = files[size_t(c)];
          if (!file.Probe.Exists) continue;
          LoadFolderCandidate(file);
          if (file.Outcome == TOutcome::loComplete || file.Outcome == TOutcome::loPartial)
            inTree = c;
          if (file.Outcome == TOutcome::loComplete) {
            used = c;
            break;
          }
          if (file.Outcome == TOutcome::loPartial && partial < 0) partial = c;
          SetAsideFailed(fileName, file, notes);
        }
        if (used < 0 && partial >= 0) {
          // What the first damaged file held up to the damage is better than nothing.
          if (inTree != partial) LoadFolderCandidate(files[size_t(partial)]);
          used = partial;
        }

        SetAsideUnusable(fileName, files, notes);
        TCandidate& main = files[0];
        if (used == 0 && main.Outcome == TOutcome::loComplete)
          TDataFileKeeper::Instance().NoteGood(fileName);
        if (used == 1 && main.Outcome == TOutcome::loUntried && main.Probe.Usable())
          SetAsideUnused(fileName, fileName, QStringLiteral("was not written with the album file"),
                         notes);
        if (used >= 0) {
          pair.FolderLoaded = true;
          pair.FolderPartial = files[size_t(used)].Outcome != TOutcome::loComplete;
          pair.FolderHeader = files[size_t(used)].Header;
          if (used == 1 || files[size_t(used)].Outcome != TOutcome::loComplete)
            notes << LoadedNote(files[size_t(used)].Path, files[size_t(used)].Outcome);
          ReportLoaded(fileName, files[size_t(used)], used == 1);
        } else if (!notes.isEmpty()) {
          notes << QStringLiteral("starting without folder data");
          Report().Add(TLoadEventKind::lekNotLoaded, fileName);
        }
        // Kept for the album load, which looks at the same versions.
        pair.CheckedAlbums = std::move(albums);
        WriteNotes(kFolders, notes);
        if (used < 0) RaiseForUnloaded(main, kFolders);
      },
      RaiseLoadError);
}

void LoadAlbums() {
  RunEngineStep(
      kAlbums,
      [] {
        TPairState& pair = PairState();
        pair.AlbumsLinkable = false;
        // The folder load's checks are of no use after this load, whatever happens in it.
        struct TForgetChecks {
          ~TForgetChecks() { PairState().CheckedAlbums.clear(); }
        } forgetChecks;
        TAlbumList* albums = NorkaAlbums();
        if (albums == nullptr || NorkaConfig() == nullptr) return;
        const QString fileName = NorkaConfig()->GetGroupFileName();
        QStringList notes;
        MoveAsideNonFiles(fileName, notes);
        std::vector<TCandidate> files = Candidates(fileName);
        TDataFileProbe folder;
        folder.Exists = folder.HeaderRead = folder.MagicOk = pair.FolderLoaded;
        folder.Header = pair.FolderHeader;
        int quality[2];
        for (int c = 0; c < 2; ++c) quality[c] = PairQuality(folder, files[size_t(c)].Probe);
        // The files of the same save first, then an earlier program's pair, then the rest; the
        // newer before the ".bak".
        const auto rank = [&](int c) { return quality[c] < 0 ? 2 : quality[c]; };
        std::vector<int> order = {0, 1};
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rank(a) < rank(b); });

        int chosen = -1, partial = -1;
        for (const int c : order) {
          TCandidate& file = files[size_t(c)];
          if (!file.Probe.Exists) continue;
          if (!TakeEarlierCheck(file)) CheckWholeFile(file, kMaxAlbumFileSize, AlbumStreamComplete);
          if (file.Outcome == TOutcome::loComplete) {
            chosen = c;
            break;
          }
          if (file.Outcome == TOutcome::loPartial && partial < 0) partial = c;
          SetAsideFailed(fileName, file, notes);
        }
        if (chosen < 0) chosen = partial;
        SetAsideUnusable(fileName, files, notes);

        TCandidate& main = files[0];
        if (chosen >= 0) {
          TCandidate& file = files[size_t(chosen)];
          core::TMemoryStream stream(file.Bytes);
          stream.SetPosition(TDataFileHeader::kSize);
          albums->ReadFrom(stream);
          pair.AlbumsLinkable = quality[chosen] >= 0;
          const bool mainComplete = main.Outcome == TOutcome::loComplete;
          // Members whose photos the folder file did not give (it was read only up to its
          // damage) are dropped: the album file that still has them is kept as it is.
          const bool membersLost = !pair.AlbumsLinkable || pair.FolderPartial;
          if (chosen == 0 && mainComplete && !membersLost)
            TDataFileKeeper::Instance().NoteGood(fileName);
          // A good album file whose members are dropped this session is kept as it is.
          const bool mainUnused = chosen != 0 || membersLost;
          if (mainUnused &&
              (mainComplete || (main.Outcome == TOutcome::loUntried && main.Probe.Usable())))
            SetAsideUnused(fileName, fileName,
                           pair.AlbumsLinkable
                               ? QStringLiteral("lost members with the damaged folder file")
                               : QStringLiteral("was not written with the folder file"),
                           notes);
          // So is a ".bak" that loses its members: the saves to come would replace it.
          if (chosen == 1 && membersLost && file.Outcome == TOutcome::loComplete)
            SetAsideUnused(fileName, file.Path, QStringLiteral("loses its members"), notes);
          if (chosen != 0 || file.Outcome != TOutcome::loComplete)
            notes << LoadedNote(file.Path, file.Outcome);
          ReportLoaded(fileName, file, chosen == 1);
          if (!pair.AlbumsLinkable)
            notes << QStringLiteral(
                "its members are not linked: no album file was written with the loaded folder "
                "file");
        } else if (!notes.isEmpty()) {
          notes << QStringLiteral("starting without albums");
          Report().Add(TLoadEventKind::lekNotLoaded, fileName);
        }
        WriteNotes(kAlbums, notes);
        if (chosen < 0) RaiseForUnloaded(main, kAlbums);
      },
      RaiseLoadError);
}

void LoadSubData() {
  RunEngineStep(
      QStringLiteral("LoadNorkaSubData"),
      [] {
        if (NorkaSubData() == nullptr || NorkaConfig() == nullptr) return;
        NorkaSubData()->LoadFromFile(NorkaConfig()->GetSubDataFileName());
      },
      RaiseLoadError);
}

void LoadHistory() {
  RunEngineStep(
      kHistorys,
      [] {
        THistoryList* history = NorkaHistorys();
        if (history == nullptr || NorkaConfig() == nullptr) return;
        const QString fileName = NorkaConfig()->GetHistoryFileName();
        QStringList notes;
        MoveAsideNonFiles(fileName, notes);
        std::vector<TCandidate> files = Candidates(fileName);
        int chosen = -1, partial = -1;
        for (int c = 0; c < 2; ++c) {
          TCandidate& file = files[size_t(c)];
          if (!file.Probe.Exists) continue;
          CheckWholeFile(file, kMaxHistoryFileSize, HistoryStreamComplete);
          if (file.Outcome == TOutcome::loComplete) {
            chosen = c;
            break;
          }
          if (file.Outcome == TOutcome::loPartial && partial < 0) partial = c;
          SetAsideFailed(fileName, file, notes);
        }
        if (chosen < 0) chosen = partial;
        if (chosen >= 0) {
          TCandidate& file = files[size_t(chosen)];
          core::TMemoryStream stream(file.Bytes);
          stream.SetPosition(TDataFileHeader::kSize);
          const THistoryResolver resolver = EngineResolver();
          history->LoadAndResolve(stream, resolver);
          THistoryList kept;
          THistoryResolver keptResolver = resolver;
          keptResolver.Calendar = FindOrCreateCalendarNode;
          kept.LoadAndResolve(stream, keptResolver);
          for (TCustomFolder* folder : kept.Folders())
            if (folder != nullptr && THistoryItem::KindOfFolder(folder) == hkCalendarFolder)
              folder->SetKeepFlag(true);
          if (chosen == 0 && file.Outcome == TOutcome::loComplete)
            TDataFileKeeper::Instance().NoteGood(fileName);
          if (chosen != 0 || file.Outcome != TOutcome::loComplete)
            notes << LoadedNote(file.Path, file.Outcome);
          ReportLoaded(fileName, file, chosen == 1);
        } else if (!notes.isEmpty()) {
          notes << QStringLiteral("starting without history");
          Report().Add(TLoadEventKind::lekNotLoaded, fileName);
        }
        WriteNotes(kHistorys, notes);
        if (chosen < 0) RaiseForUnloaded(files[0], kHistorys);
      },
      RaiseLoadError);
}

void LinkItems() {
  TFolderTreeListEx* folders = NorkaFolders();
  if (folders == nullptr) return;
  std::unique_ptr<TItemArray> array = folders->BuildItemArray();
  if (!array) return;
  RunEngineStep(
      kAlbums,
      [&array] {
        if (NorkaAlbums() == nullptr) return;
        // Members of an album file written with another folder file would find the wrong
        // photos under their IDs: they are linked to nothing and so dropped.
        std::vector<TCatalogItem*> items;
        if (PairState().AlbumsLinkable)
          items.assign(array->Entries.begin() + 1, array->Entries.end());
        NorkaAlbums()->LinkItems(items);
      },
      RaiseSetupError);
  // The calendar is filled again by the workers.
  for (TCatalogItem* item : array->Entries)
    if (item != nullptr) item->ClearLoadedInCalendar();
  RunEngineStep(
      QStringLiteral("NorkaImageCache"),
      [&array] {
        // Positions into a cache file that had to be made anew point at nothing any more.
        if (const auto cache = NorkaImageCache(); cache && cache->AnyNewFile())
          cache->RepairCacheReferences(array->Entries);
      },
      RaiseSetupError);
  TFolderTreeList::FreeItemArray(array);
}

}  // namespace marlo::engine
