/*
 * Builds the facts used to spot photos already in an album folder: size, a date taken from Exif or
 * the file time, and an MD5 computed on demand. TPhotoInfoUtils lists an album folder's JPEGs
 * once. MarkRegistered then compares each unmarked photo against them, hashing only when size and
 * date already agree.
 */
#include "albumlink/photo_info_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/file_functions.h"
#include "imaging/image_facts.h"
#include "platform/exception.h"

namespace marlo::albumlink {

// Any engine exception while reading gives 0, so two unreadable files match on date.
double PhotoFileDate(const QString& path) {
  try {
    imaging::TImageFactsRec facts;
    imaging::ReadImageFacts(path, imaging::fkJpeg, facts);
    // A DateTaken of 0 or less counts as missing, and the file time is used instead.
    if (facts.DateTaken > 0) return facts.DateTaken;
    return core::GetFileUpdateDateTime(path);
  } catch (const ENorkaException&) {
    return 0;
  }
}

QString FileMd5Text(const QString& path) {
  QFile file(path);
  // A failed open or read gives empty text, which MarkRegistered treats as no match.
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

const QString& TPhotoItem::Md5() {
  // An empty result is not cached, so a failed read is retried on every call.
  if (FMd5.isEmpty()) FMd5 = FileMd5Text(Path);
  return FMd5;
}

TPhotoInfoItem::TPhotoInfoItem(const QString& path)
    : Path(path), Size(QFileInfo(path).size()), Date(PhotoFileDate(path)) {}

const QString& TPhotoInfoItem::Md5() {
  if (FMd5.isEmpty()) FMd5 = FileMd5Text(Path);
  return FMd5;
}

TPhotoInfoUtils::TPhotoInfoUtils(const QString& folder) {
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& file : files) {
    const QString suffix = file.suffix();
    if (suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0)
      FItems.push_back(std::make_unique<TPhotoInfoItem>(file.filePath()));
  }
}

int TPhotoInfoUtils::MarkRegistered(std::vector<std::unique_ptr<TPhotoItem>>& photos) {
  int marked = 0;
  for (const auto& photo : photos) {
    if (photo->AlreadyRegistered) continue;
    for (const auto& item : FItems) {
      // The cheap checks come first; the photo's digest, then the album file's, is computed only
      // for a candidate whose size and date match.
      if (item->Size != photo->Size || item->Date != photo->Date) continue;
      const QString& digest = photo->Md5();
      if (!digest.isEmpty() && item->Md5().compare(digest, Qt::CaseInsensitive) == 0) {
        // The break stops at the first match, so each photo is marked and counted once.
        photo->AlreadyRegistered = true;
        ++marked;
        break;
      }
    }
  }
  return marked;
}

}  // namespace marlo::albumlink
