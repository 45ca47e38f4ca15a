#include "albumlink/album_register_classic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <cmath>
#include <thread>

#include "albumlink/classic_album_files.h"
#include "albumlink/mm_album_builder.h"
#include "albumlink/tesmaro_book_shelf.h"
#include "core/file_functions.h"
#include "engine/custom_folder.h"
#include "platform/file_system.h"

namespace marlo::albumlink {

namespace {

constexpr int kMaxRetries = 100;
constexpr int kMaxNameCounter = 100000;

// Hidden, and with an extension the album application does not read.
const char* const kPendingListName = ".marlo-pending";
// The line the list gets just before the builder is started. It holds a "/", so no copy's name
// can be it.
const char* const kHandedLine = "/handed to the album builder";
// Every extension a registered photo's files may have in an album folder.
const char* const kAlbumExtensions[] = {".jpg", ".jpeg", ".jpe", ".xml", ".txt"};

// The builder's list is one line of comma-separated names: a copy's name holds neither a comma
// nor a line break (the full-width comma and "_" stand for them).
QString ListSafeName(QString name) {
  name.replace(QLatin1Char(','), QChar(0xFF0C));
  name.replace(QLatin1Char('\r'), QLatin1Char('_'));
  name.replace(QLatin1Char('\n'), QLatin1Char('_'));
  return name;
}

void RemoveCopy(const QString& albumFolder, const QString& name) {
  const QString path = albumFolder + QLatin1Char('/') + name;
  QFile::remove(path);
  QFile::remove(ChangeFileExt(path, QStringLiteral(".xml")));
  QFile::remove(ChangeFileExt(path, QStringLiteral(".txt")));
}

void AppendPending(const QString& listPath, const QString& name) {
  QFile file(listPath);
  if (!file.open(QIODevice::Append) || file.write((name + QLatin1Char('\n')).toUtf8()) < 0 ||
      !file.flush() || !platform::FlushToDisk(file))
    throw TCustomAlbumRegister::EInnerError(
        QStringLiteral("写真のコピーに失敗しました。(%1 : %2)").arg(listPath, file.errorString()));
}

// Until committed, removes what the registration copied into the album folder, so that a run
// that fails or is stopped before the builder took the copies leaves nothing that a later run
// would count as registered. A builder that reported failure took none of them either.
class TCopiesGuard {
 public:
  explicit TCopiesGuard(const QString& albumFolder) : FFolder(albumFolder) {}
  ~TCopiesGuard() {
    if (!FCommitted) TAlbumRegisterClassic::RemoveUnfinishedCopies(FFolder, true);
  }
  void Commit() {
    FCommitted = true;
    QFile::remove(TAlbumRegisterClassic::PendingListPath(FFolder));
  }

 private:
  QString FFolder;
  bool FCommitted = false;
};

}  // namespace

QString TAlbumRegisterClassic::PendingListPath(const QString& albumFolder) {
  return albumFolder + QLatin1Char('/') + QLatin1String(kPendingListName);
}

void TAlbumRegisterClassic::NoteHandedToBuilder(const QString& albumFolder) {
  AppendPending(PendingListPath(albumFolder), QLatin1String(kHandedLine));
}

int TAlbumRegisterClassic::RemoveUnfinishedCopies(const QString& albumFolder, bool builderRefused) {
  const QString listPath = PendingListPath(albumFolder);
  QFile file(listPath);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QStringList names = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  file.close();
  // The run ended while the builder had the copies (it goes on without us, and may well have
  // taken them): the album may hold them now, and removing them would leave it pointing at
  // nothing. They stay, as registered photos.
  if (!builderRefused && names.contains(QLatin1String(kHandedLine))) {
    QFile::remove(listPath);
    return 0;
  }
  int removed = 0;
  for (const QString& name : names) {
    // Only plain names of this folder (the list is ours, but it lies in a shared folder).
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
      continue;
    if (QFileInfo::exists(albumFolder + QLatin1Char('/') + name)) ++removed;
    RemoveCopy(albumFolder, name);
  }
  QFile::remove(listPath);
  return removed;
}

bool TAlbumRegisterClassic::PendingListHanded(const QString& albumFolder) {
  QFile file(PendingListPath(albumFolder));
  return file.open(QIODevice::ReadOnly) &&
         QString::fromUtf8(file.readAll()).split(u'\n').contains(QLatin1String(kHandedLine));
}

QString TAlbumRegisterClassic::FreeAlbumFileName(const QString& albumFolder,
                                                 const QString& fileName) {
  QSet<QString> taken;
  for (const QString& entry :
       QDir(albumFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
    taken.insert(entry.toLower());
  const QString name = ListSafeName(fileName);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString extension = dot < 0 ? QString() : name.mid(dot);
  const auto free = [&](const QString& candidateStem) {
    const QString lower = candidateStem.toLower();
    if (taken.contains(lower + extension.toLower())) return false;
    for (const char* own : kAlbumExtensions)
      if (taken.contains(lower + QLatin1String(own))) return false;
    return true;
  };
  if (free(stem)) return name;
  for (int counter = 1; counter < kMaxNameCounter; ++counter) {
    const QString candidate = QStringLiteral("%1(%2)").arg(stem).arg(counter);
    if (free(candidate)) return candidate + extension;
  }
  return QString();
}

QString TAlbumRegisterClassic::FindAlbumFolder(const QStringList& kaisou) {
  const QString rootName = RootFolder() ? RootFolder()->GetDisplayName() : QString();
  TTesmaroBookShelf shelf(FKouji.DataDir);
  shelf.LoadData();
  const QString found = kaisou.isEmpty() ? shelf.FindAlbumPath(rootName, {})
                                         : shelf.FindAlbumPath(std::nullopt, kaisou);
  if (!found.isEmpty()) return found;

  const QString albumName = kaisou.isEmpty() ? rootName : kaisou.last();
  const int code = TMMAlbumBuilder::MakeAlbum(FKouji.DataDir, albumName);
  if (code != 0)
    throw EInnerError(QStringLiteral("アルバムの作成に失敗しました。(errorCode=%1)").arg(code));
  QString created = shelf.FindLastAlbumPath(albumName, {});
  for (int attempt = 1; created.isEmpty() && attempt <= kMaxRetries; ++attempt) {
    Log(QStringLiteral("Retry AlbumExists: %1 : %2").arg(attempt).arg(albumName));
    std::this_thread::sleep_for(std::chrono::milliseconds(FRetryDelayMs));
    created = shelf.FindLastAlbumPath(albumName, {});
  }
  if (created.isEmpty())
    throw EInnerError(QStringLiteral("作成したアルバムの確認に失敗しました。(%1)").arg(albumName));
  WriteAlbumKaisou(created, kaisou);
  return created;
}

QString TAlbumRegisterClassic::CopyIntoAlbum(const TPhotoItem& photo, const QString& albumFolder) {
  const QString name = FreeAlbumFileName(albumFolder, QFileInfo(photo.Path).fileName());
  const QString target = albumFolder + QLatin1Char('/') + name;
  if (!name.isEmpty()) AppendPending(PendingListPath(albumFolder), name);
  if (name.isEmpty() || !QFile::copy(photo.Path, target))
    throw EInnerError(
        QStringLiteral("写真のコピーに失敗しました。(%1 → %2)").arg(photo.Path, target));
  // Keep the photo's time: the next registration recognises the copy by size, date and content.
  QFile file(target);
  if (file.open(QIODevice::ReadWrite))
    file.setFileTime(QFileInfo(photo.Path).lastModified(), QFileDevice::FileModificationTime);
  file.close();
  for (int attempt = 1; !QFileInfo::exists(target); ++attempt) {
    if (attempt > kMaxRetries)
      throw EInnerError(QStringLiteral("写真のコピーが確認できません。(%1)").arg(target));
    Log(QStringLiteral("Retry FileExists: %1 : %2").arg(attempt).arg(target));
    std::this_thread::sleep_for(std::chrono::milliseconds(FRetryDelayMs));
  }
  return target;
}

void TAlbumRegisterClassic::Regist(const QStringList& kaisou, TPhotoItemList& photos) {
  ReportStatus(rsProgress, 10);
  QString albumFolder = FindAlbumFolder(kaisou);

  // Copies a failed or stopped run left behind never reached the album: they go before the
  // duplicate check, so that their photos are registered now. Copies a run had handed to the
  // builder when it ended stay (the album may hold them).
  const bool handed = PendingListHanded(albumFolder);
  const int leftovers = RemoveUnfinishedCopies(albumFolder, false);
  if (leftovers > 0)
    Log(QStringLiteral("removed %1 unfinished copies in %2").arg(leftovers).arg(albumFolder));
  if (handed)
    Log(QStringLiteral("kept the copies an ended run had handed to the album builder in %1")
            .arg(albumFolder));

  ReportStatus(rsProgress, 20);
  TPhotoInfoUtils(albumFolder).MarkRegistered(photos);

  ReportStatus(rsProgress, 30);
  const QString trash = FindTrashAlbumPath(FKouji.DataDir);
  if (!trash.isEmpty()) TPhotoInfoUtils(trash).MarkRegistered(photos);

  ReportStatus(rsProgress, 40);
  // The builder wants a path without long names; this platform has none, so this is the
  // folder's absolute clean form.
  const QString shortForm = core::GetShortPath(albumFolder);
  if (!shortForm.isEmpty()) albumFolder = shortForm;

  const int all = static_cast<int>(photos.size());
  FAllCount = all;
  QStringList copied, copiedSources;
  TCopiesGuard guard(albumFolder);
  for (int i = 0; i < all; ++i) {
    if (Terminated()) {
      FAborted = true;
      return;
    }
    const TPhotoItem& photo = *photos[static_cast<size_t>(i)];
    if (photo.AlreadyRegistered) {
      ++FAlreadyRegistedCount;
    } else {
      const QString target = CopyIntoAlbum(photo, albumFolder);
      WritePhotoInfoFile(target, photo.Infos);
      WriteCommentFile(target, photo.Comment);
      copied.append(QFileInfo(target).fileName());
      copiedSources.append(photo.SourcePath);
    }
    ReportStatus(rsProgress, 40 + static_cast<int>(std::trunc((i + 1) * 50.0 / all + 0.5)));
  }

  ReportStatus(rsProgress, 90);
  if (!copied.isEmpty()) {
    // Noted first: from here on a run that ends unexpectedly leaves copies the album may hold.
    NoteHandedToBuilder(albumFolder);
    const int code = TMMAlbumBuilder::AddPhotos(albumFolder, copied);
    if (code != 0) {
      FFailedCount = static_cast<int32_t>(copied.size());
      NoteFailedPhotos(copiedSources);
      throw EInnerError(QStringLiteral("写真の登録に失敗しました。(errorCode=%1)").arg(code));
    }
    FRegistCount = static_cast<int32_t>(copied.size());
  }
  guard.Commit();
  ReportStatus(rsProgress, 100);
}

}  // namespace marlo::albumlink
