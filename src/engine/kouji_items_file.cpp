// The project list file: atomic replacement, the ".bak" of the previous version, and what
// happens to a file that does not load.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "core/ansi.h"
#include "core/log_file.h"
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
    if (!QFileInfo::exists(fileName)) return;
    TKoujiItems staging;
    std::optional<EKoujiItemsError> failure;
    try {
      core::TMemoryStream memory(ReadListFile(fileName));
      staging.ReadListStream(&memory, false);
    } catch (const EKoujiItemsError& e) {
      failure = e;  // damaged: handled below
    }
    if (!failure) {
      Adopt(staging, true);
      return;
    }

    const QString stamp = FileStamp(fileName);
    const QString kept = KeepBeside(fileName, false);
    if (!kept.isEmpty()) {
      FDamagedFileName = fileName;
      FDamagedStamp = stamp;
    }
    const QString keptText = kept.isEmpty() ? QStringLiteral("(could not be kept)") : kept;
    TKoujiItems fallback;
    if (TryLoadAside(BakName(fileName), fallback)) {
      Adopt(fallback, true);
      core::WriteLogTagged(kClassName,
                           QStringLiteral("%1 does not load; kept as %2; loaded %3 instead (%4)")
                               .arg(fileName, keptText, BakName(fileName), failure->Message()));
      return;
    }
    core::WriteLogTagged(kClassName,
                         QStringLiteral("%1 does not load; kept as %2; no usable .bak (%3)")
                             .arg(fileName, keptText, failure->Message()));
    Adopt(staging, false);  // the records read before the damage stay
    throw *failure;
  });
}

}  // namespace marlo::engine
