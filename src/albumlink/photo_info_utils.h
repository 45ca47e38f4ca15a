#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlo::albumlink {

// The shooting date of a photo file when its Exif has one, else its last-write time (days
// since 1899-12-30); 0 when the file cannot be read. Any thread.
double PhotoFileDate(const QString& path);
// The MD5 digest of a file's bytes as lower-case hexadecimal; empty when it cannot be read.
QString FileMd5Text(const QString& path);

// One photo to register, made by the registration worker and owned by its photo list.
struct TPhotoItem {
  QString Path;        // the copy in the work folder, or the photo itself when copying failed
  QString SourcePath;  // the photo itself
  int64_t Size = 0;
  double Date = 0;  // PhotoFileDate of Path
  QString Comment;
  QStringList Infos;  // classification path of the folder the photo was found in
  bool AlreadyRegistered = false;

  // The digest of Path, computed on first use.
  const QString& Md5();

 private:
  QString FMd5;
};

// A photo already in an album folder, for the duplicate checks.
class TPhotoInfoItem {
 public:
  explicit TPhotoInfoItem(const QString& path);
  QString Path;
  int64_t Size = 0;
  double Date = 0;
  // Computed on first use.
  const QString& Md5();

 private:
  QString FMd5;
};

// The JPEG files (".jpg", ".jpeg", any case) directly in one folder. One thread.
class TPhotoInfoUtils {
 public:
  explicit TPhotoInfoUtils(const QString& folder);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Marks as already registered every unmarked photo that has a file here with the same size,
  // exactly the same date and the same digest (compared only when size and date agree).
  // Returns how many it marked.
  int MarkRegistered(std::vector<std::unique_ptr<TPhotoItem>>& photos);

 private:
  std::vector<std::unique_ptr<TPhotoInfoItem>> FItems;
};

}  // namespace marlo::albumlink
