// The project list file: atomic replacement, the ".bak" of the previous version, and what
// happens to a file that does not load.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "core/ansi.h"
#include "core/file_access.h"
#include "core/log_file.h"
#include "engine/data_file_keeper.h"
#include "engine/data_file_report.h"
#include "engine/kouji_guard.h"
#include "engine/kouji_items.h"
#include "platform/checked_file_write.h"

namespace marlo::engine {

namespace {

const QString kClassName = QStringLiteral("TKoujiItems");

template <class F>
auto Guarded(const QString& operation, F&& body) {
  return KoujiGuarded<EKoujiItemsError>(kClassName, operation, std::forward<F>(body));
}

QString BakName(const QString& fileName) {
  return fileName + QStringLiteral(".bak");
}

// The whole file, read through the exact-name file stream. A file above the size limit raises
// EKoujiItemsError without being read; open failures raise the stream's own errors.
QByteArray ReadListFile(const QString& fileName) {
  core::TFileStream file(fileName, core::fmOpenRead | core::fmShareDenyNone);
  const int64_t size = file.Size();
  if (size > TKoujiItems::kMaxFileSize)
    throw EKoujiItemsError(QStringLiteral("File too large( %1 bytes )").arg(size));
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  file.ReadBuffer(bytes.data(), size);
  return bytes;
}

// Loads a file into a scratch list; false for a missing, unreadable or damaged file.
bool IsGoodList(const QByteArray& bytes) {
  TKoujiItems probe;
  core::TMemoryStream memory(bytes);
  try {
    probe.LoadFromStream(&memory);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A free name beside the file: "<file>.damaged-yyyyMMddhhmmss", with "-n" added when taken.
QString DamagedName(const QString& fileName) {
  const QString base = fileName + QStringLiteral(".damaged-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
  QString name = base;
  for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
    name = QStringLiteral("%1-%2").arg(base).arg(n);
  return name;
}

// Keeps a copy of the file beside it; with move, the file itself is moved there (for a file that
// cannot even be read). Returns the kept name, empty when nothing could be kept.
QString KeepBeside(const QString& fileName, bool move) {
  const QString target = DamagedName(fileName);
  const bool done = move ? QFile::rename(fileName, target) : QFile::copy(fileName, target);
  return done ? target : QString();
}

void WriteWholeFileAtomically(const QString& fileName, const QByteArray& bytes) {
  try {
    platform::WriteFileChecked(core::StringToAnsi(fileName), bytes);
  } catch (const platform::ECheckedWriteError& e) {
    throw core::EWriteError(
        QStringLiteral("ファイル \"%1\" の書き込みに失敗しました。%2").arg(fileName, e.Message()));
  }
}

QString FileStamp(const QString& fileName) {
  const QFileInfo info(fileName);
  return QStringLiteral("%1|%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

bool TKoujiItems::TryLoadAside(const QString& fileName, TKoujiItems& into) {
  try {
    if (!QFileInfo::exists(fileName)) return false;
    core::TMemoryStream memory(ReadListFile(fileName));
    into.ReadListStream(&memory, false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TKoujiItems::PreserveBeforeSave(const QString& fileName) const {
  if (!QFileInfo::exists(fileName)) return;
  std::optional<QByteArray> bytes;
  try {
    bytes = ReadListFile(fileName);
  } catch (const std::exception&) {
    // unreadable or far too large: not a list we could keep as ".bak"
  }
  if (bytes && IsGoodList(*bytes)) {
    // The previous good version becomes the ".bak"; failing that is no reason not to save.
    try {
      WriteWholeFileAtomically(BakName(fileName), *bytes);
    } catch (const std::exception&) {
    }
    return;
  }
  // A file that does not load never goes into ".bak" (that would lose the last good one) and is
  // never simply overwritten: it stays beside, unless LoadFromFile kept these very bytes already.
  if (fileName == FDamagedFileName && FileStamp(fileName) == FDamagedStamp) return;
  const QString kept = KeepBeside(fileName, !bytes.has_value());
  if (kept.isEmpty())
    throw EKoujiItemsError(
        QStringLiteral("The damaged file %1 could not be kept; it is not overwritten")
            .arg(fileName));
  core::WriteLogTagged(
      kClassName, QStringLiteral("%1 does not load; kept as %2 before saving").arg(fileName, kept));
}

void TKoujiItems::SaveToFile(const QString& fileName) const {
  Guarded(QStringLiteral("SaveToFile"), [&] {
    core::TMemoryStream memory;
    SaveToStream(&memory);
    PreserveBeforeSave(fileName);
    WriteWholeFileAtomically(fileName, memory.Data());
    FDamagedFileName.clear();
    FDamagedStamp.clear();
  });
}

void TKoujiItems::LoadFromFile(const QString& fileName) {
  Guarded(QStringLiteral("LoadFromFile"), [&] {
    const QString bak = BakName(fileName);
    TDataFileLoadReport& report = TDataFileLoadReport::Instance();
    // A folder, FIFO or broken link in the file's place is moved out of the way: the list is
    // written there again at the next save.
    for (const QString& path : {fileName, bak}) {
      const QString moved = TDataFileKeeper::MoveAsideNonFile(path);
      if (moved.isEmpty()) continue;
      report.Add(TLoadEventKind::lekSetAside, fileName, moved);
      core::WriteLogTagged(kClassName,
                           QStringLiteral("%1 is no file; moved to %2").arg(path, moved));
    }
    const bool present = core::IsRegularFile(fileName);
    if (!present && !core::IsRegularFile(bak)) return;

    TKoujiItems staging;
    std::optional<QString> failure;
    bool unreadable = false;
    if (present) {
      try {
        core::TMemoryStream memory(ReadListFile(fileName));
        staging.ReadListStream(&memory, false);
      } catch (const EKoujiItemsError& e) {
        failure = e.Message();  // damaged: handled below
      } catch (const ENorkaException& e) {
        failure = e.Message();  // cannot even be read (permissions, I/O error)
        unreadable = true;
      }
      if (!failure) {
        Adopt(staging, true);
        return;
      }
      const QString stamp = FileStamp(fileName);
      // A copy keeps the file in place for the save to put aside; one that cannot be read is
      // moved aside instead.
      QString kept = KeepBeside(fileName, false);
      if (kept.isEmpty()) kept = KeepBeside(fileName, true);
      if (!kept.isEmpty()) {
        FDamagedFileName = fileName;
        FDamagedStamp = stamp;
        report.Add(TLoadEventKind::lekSetAside, fileName, kept);
      }
      core::WriteLogTagged(
          kClassName,
          QStringLiteral("%1 does not load (%2); kept as %3")
              .arg(fileName, *failure, kept.isEmpty() ? QStringLiteral("(not kept)") : kept));
    }

    TKoujiItems fallback;
    if (TryLoadAside(bak, fallback)) {
      Adopt(fallback, true);
      report.Add(TLoadEventKind::lekRestoredFromBak, fileName, bak);
      core::WriteLogTagged(kClassName,
                           QStringLiteral("loaded %1 instead of %2").arg(bak, fileName));
      return;
    }
    if (core::IsRegularFile(bak)) {
      // The ".bak" does not load either: it is kept beside before a later save replaces it.
      const QString keptBak = KeepBeside(bak, false);
      if (!keptBak.isEmpty()) report.Add(TLoadEventKind::lekSetAside, fileName, keptBak);
      core::WriteLogTagged(
          kClassName, QStringLiteral("%1 does not load either; kept as %2")
                          .arg(bak, keptBak.isEmpty() ? QStringLiteral("(not kept)") : keptBak));
    }
    if (unreadable || !present) {
      report.Add(TLoadEventKind::lekNotLoaded, fileName);
      if (failure) throw EKoujiItemsError(*failure);
      return;
    }
    report.Add(staging.Count() > 0 ? TLoadEventKind::lekLoadedInPart : TLoadEventKind::lekNotLoaded,
               fileName, fileName);
    Adopt(staging, false);  // the records read before the damage stay
    throw EKoujiItemsError(*failure);
  });
}

}  // namespace marlo::engine
