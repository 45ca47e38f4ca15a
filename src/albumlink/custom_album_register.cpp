/*
 * Runs one album registration on a worker thread. Execute makes a time-named work folder, gathers
 * the source folder's photos into it, hands them to the edition-specific Regist, and reports the
 * outcome through ReportStatus. CollectPhotos walks the folder tree depth first, with
 * shooting-date order within a folder and name order among child folders, and each photo carries
 * the classification path of the folder it came from. Photos are copied first, with corrections
 * burned in when asked, so Regist works on copies. The work folder is removed on every exit,
 * errors become rsFailed with FErrorText, and a stop or abort becomes rsAborted.
 */
#include "albumlink/custom_album_register.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "core/log_file.h"
#include "engine/catalog_item.h"
#include "engine/custom_folder.h"
#include "engine/norka_engine.h"
#include "engine/norka_sort_list.h"
#include "imaging/exif_save.h"
#include "imaging/image_correction.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/qendc_marker.h"

namespace marlo::albumlink {

namespace {

// Quality of a corrected copy: the album is the photo record, so keep it close to the original.
constexpr int kCorrectedQuality = 95;
// The last "(n)" counter FreeFileName tries before giving up with an empty name.
constexpr int kMaxNameCounter = 100000;

// Removes the work folder with everything in it, whatever ends the registration.
struct TFolderRemover {
  QString Path;
  ~TFolderRemover() {
    if (!Path.isEmpty()) QDir(Path).removeRecursively();
  }
};

QString ProgramDataFolder() {
  // Without an engine config, a default-built config's data folder is used.
  if (const core::TNorkaConfigItem* config = engine::NorkaConfig()) return config->GetDataFolder();
  return core::TNorkaConfigItem().GetDataFolder();
}

}  // namespace

TCustomAlbumRegister::TCustomAlbumRegister() = default;
TCustomAlbumRegister::~TCustomAlbumRegister() = default;

void TCustomAlbumRegister::SetBks(const TBksItem* bks) {
  // The register keeps its own clone, so the caller's bookshelf need not outlive it.
  FBks = bks ? bks->Clone() : nullptr;
}

QString TCustomAlbumRegister::StripNumbering(const QString& name) {
  // A leading one- or two-digit number followed by ")" is dropped: "3)Foundation" gives
  // "Foundation", but "123)X" does not match and stays whole.
  static const QRegularExpression numbering(QStringLiteral("^[0-9]{1,2}\\)"));
  const QRegularExpressionMatch match = numbering.match(name);
  return match.hasMatch() ? name.mid(match.capturedLength()) : name;
}

QStringList TCustomAlbumRegister::KaisouOf(const engine::TCustomFolder* folder,
                                           const engine::TCustomFolder* root) {
  QStringList path;
  // The walk stops before root, so root's own name is not in the path, and prepending gives
  // top-down order. For a folder not under root, or a null root, the walk goes to the topmost
  // parent.
  for (const engine::TCustomFolder* f = folder; f && f != root; f = f->GetParent())
    path.prepend(StripNumbering(f->GetDisplayName()));
  return path;
}

QString TCustomAlbumRegister::FreeFileName(const QString& folder, const QString& fileName,
                                           const QString& format) {
  // An unused name comes back unchanged. Otherwise format gets stem, counter and extension, so
  // "%1(%2)%3" turns "a.jpg" into "a(1).jpg", then "a(2).jpg", and so on. The result is empty once
  // the counter runs out.
  if (!QFileInfo::exists(folder + QLatin1Char('/') + fileName)) return fileName;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot < 0 ? fileName : fileName.left(dot);
  const QString extension = dot < 0 ? QString() : fileName.mid(dot);
  for (int counter = 1; counter < kMaxNameCounter; ++counter) {
    const QString candidate = format.arg(stem).arg(counter).arg(extension);
    if (!QFileInfo::exists(folder + QLatin1Char('/') + candidate)) return candidate;
  }
  return QString();
}

void TCustomAlbumRegister::ReportStatus(int status, int value) {
  FStatus = status;
  FValue = value;
  if (!FOnProgress) return;
  // FStatus and FValue are updated even when no handler is set; the handler itself is called
  // through TThread::Synchronize.
  platform::TThread::Synchronize([this, status, value] { FOnProgress(this, status, value); });
}

void TCustomAlbumRegister::Log(const QString& text) const {
  core::WriteLogTagged(ClassName(), text);
}

void TCustomAlbumRegister::NoteFailedPhotos(const QStringList& sourcePaths) {
  // Replaces any earlier list rather than adding to it.
  FFailedPhotos = sourcePaths;
  for (const QString& path : sourcePaths) Log(QStringLiteral("not registered : %1").arg(path));
}

QString TCustomAlbumRegister::CopyToWorkFolder(const engine::TCatalogItem& photo) {
  const QString source = photo.FullPath();
  const QString name =
      FreeFileName(FWorkFolder, QFileInfo(source).fileName(), QStringLiteral("%1(%2)%3"));
  // Without a free name, the photo is used in place rather than failing the run; the same happens
  // when a plain copy fails or the correction path throws.
  if (name.isEmpty()) return source;
  const QString target = FWorkFolder + QLatin1Char('/') + name;
  const imaging::TImageCorrectionRec correction =
      imaging::TImageCorrectionRec::FromBytes(photo.Correction());
  try {
    // Only photos with applied corrections are re-encoded, and only when FApplyCorrections is set;
    // all others are copied unchanged.
    if (FApplyCorrections && correction.Applied) {
      // The corrections become part of the pixels; Exif and project marker carry over.
      imaging::TBitmap24 bitmap;
      imaging::LoadImage(bitmap, imaging::fkJpeg, source, {}, 0);
      imaging::ApplyCorrectionRecord(bitmap, correction);
      imaging::SaveJpegWithExif(bitmap, kCorrectedQuality, source, target, false, false, 0);
      imaging::TQendcAppMarkerItem marker;
      // The project marker is read from the source and saved onto the new file in place.
      if (marker.LoadFromFile(source)) marker.SaveToFile(target, target);
    } else if (!QFile::copy(source, target)) {
      return source;
    }
  } catch (const ENorkaException& e) {
    Log(QStringLiteral("copy to work folder failed. (%1 : %2 : %3)")
            .arg(source, e.ClassName(), e.Message()));
    // The partly written target is removed so it does not hold a name for a later photo.
    QFile::remove(target);
    return source;
  }
  // A copy keeps the photo's time, as the system's file copy does, so that a photo without a
  // shooting date is still recognised in an album by its date.
  QFile file(target);
  // If the copy cannot be opened, only its time stays unchanged; the copy is still used.
  if (file.open(QIODevice::ReadWrite))
    file.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
  return target;
}

void TCustomAlbumRegister::CollectPhotos(const engine::TCustomFolder* folder,
                                         TPhotoItemList& photos) {
  std::vector<engine::TCatalogItem*> items;
  folder->GetItems(items);
  // Only JPEG items that are not marked deleted are registered.
  std::erase_if(
      items, [](const engine::TCatalogItem* item) { return !item->IsJpeg() || item->IsDeleted(); });
  engine::SortItems(items, engine::skShootingDate, true, false);
  const QStringList kaisou = KaisouOf(folder, FRootFolder);
  for (engine::TCatalogItem* item : items) {
    // A stop request ends the walk early, and Execute then skips Regist.
    if (Terminated()) return;
    auto photo = std::make_unique<TPhotoItem>();
    photo->SourcePath = item->FullPath();
    // Path is the work copy, or the source itself when copying failed; Size and Date are read from
    // whichever it is.
    photo->Path = CopyToWorkFolder(*item);
    photo->Size = QFileInfo(photo->Path).size();
    photo->Date = PhotoFileDate(photo->Path);
    photo->Comment = item->Comment();
    photo->Infos = kaisou;
    photos.push_back(std::move(photo));
  }
  std::vector<engine::TCustomFolder*> children;
  folder->GetChildren(children);
  // The sort is stable, so children with equal names keep GetChildren's order and the photo order
  // stays the same from run to run.
  std::stable_sort(children.begin(), children.end(),
                   [](const engine::TCustomFolder* a, const engine::TCustomFolder* b) {
                     return core::CompareText(a->GetDisplayName(), b->GetDisplayName()) < 0;
                   });
  for (const engine::TCustomFolder* child : children) CollectPhotos(child, photos);
}

void TCustomAlbumRegister::Execute() {
  platform::TThread::NameThreadForDebugging(ClassName());
  try {
    ReportStatus(rsStarted, 0);
    // A data folder set on the register takes precedence over the program's.
    const QString dataFolder = FDataFolder.isEmpty() ? ProgramDataFolder() : FDataFolder;
    // The name is the current time to the second, so two runs started in the same second under the
    // same data folder share one work folder.
    FWorkFolder = core::StripTrailingDelimiters(dataFolder) + QLatin1Char('/') +
                  QDateTime::currentDateTime().toString(QStringLiteral("'WORK_'yyMMdd_HHmmss"));
    if (!QDir().mkpath(FWorkFolder))
      throw EInnerError(QStringLiteral("create work dir failed.(%1)").arg(FWorkFolder));
    // The remover is declared only once the folder exists, so the folder is removed on every exit
    // from the try block, including exceptions.
    const TFolderRemover remover{FWorkFolder};
    TPhotoItemList photos;
    if (FSourceFolder) CollectPhotos(FSourceFolder, photos);
    // Regist is skipped when nothing was collected. It gets the source folder's own path, while
    // each photo carries its own folder's path in Infos.
    if (!photos.empty() && !Terminated()) Regist(KaisouOf(FSourceFolder, FRootFolder), photos);
  } catch (const ENorkaException& e) {
    // FWorkFolder is cleared on each exit; the folder itself was already removed as the try block
    // unwound.
    FWorkFolder.clear();
    // Only EDiskSizeError sets FDiskFull; any other exception leaves it as it was.
    FDiskFull = dynamic_cast<const EDiskSizeError*>(&e) != nullptr;
    FErrorText = QStringLiteral("%1 raised. (%2)").arg(e.ClassName(), e.Message());
    ReportStatus(rsFailed, 0);
    Log(QStringLiteral("%1 failed. (%2 raised : %3)").arg(ClassName(), e.ClassName(), e.Message()));
    return;
  } catch (const std::exception& e) {
    FWorkFolder.clear();
    // Exceptions outside ENorkaException are reported by their what() text.
    FErrorText = QStringLiteral("Exception raised. (%1)").arg(QString::fromUtf8(e.what()));
    ReportStatus(rsFailed, 0);
    Log(QStringLiteral("%1 failed. (Exception raised : %2)")
            .arg(ClassName(), QString::fromUtf8(e.what())));
    return;
  }
  FWorkFolder.clear();
  // A stop request, or a Regist that set FAborted, reports rsAborted instead of rsFinished.
  if (Terminated() || FAborted) {
    ReportStatus(rsAborted, 0);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ReportStatus(rsFinished, 0);
}

}  // namespace marlo::albumlink
