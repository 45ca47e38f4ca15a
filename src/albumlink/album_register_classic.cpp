#include "albumlink/album_register_classic.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <thread>

#include "albumlink/classic_album_files.h"
#include "albumlink/mm_album_builder.h"
#include "albumlink/tesmaro_book_shelf.h"
#include "core/file_functions.h"
#include "engine/custom_folder.h"

namespace marlo::albumlink {

namespace {

constexpr int kMaxRetries = 100;

}  // namespace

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
  const QString name =
      FreeFileName(albumFolder, QFileInfo(photo.Path).fileName(), QStringLiteral("%1(%2)%3"));
  const QString target = albumFolder + QLatin1Char('/') + name;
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
  QStringList copied;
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
    }
    ReportStatus(rsProgress, 40 + static_cast<int>(std::trunc((i + 1) * 50.0 / all + 0.5)));
  }

  ReportStatus(rsProgress, 90);
  if (!copied.isEmpty()) {
    const int code = TMMAlbumBuilder::AddPhotos(albumFolder, copied);
    if (code != 0) {
      FFailedCount = static_cast<int32_t>(copied.size());
      throw EInnerError(QStringLiteral("写真の登録に失敗しました。(errorCode=%1)").arg(code));
    }
    FRegistCount = static_cast<int32_t>(copied.size());
  }
  ReportStatus(rsProgress, 100);
}

}  // namespace marlo::albumlink
