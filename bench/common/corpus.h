#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace marlo::bench {

// Layout of the generated tree: one folder of kBigFolderPhotos photos, the rest spread over the
// other folders, and kBigDayPhotos photos taken on kBigDay (the others over a year).
struct TCorpusShape {
  int Photos = 20000;
  int Folders = 200;
  int BigFolderPhotos = 5000;
  int BigDayPhotos = 2000;
  QDate BigDay = QDate(2026, 6, 15);
};

// Writes the tree below dir unless a finished tree of the same shape is there already. Each photo
// is a small real JPEG (encoded once by TurboJPEG) with an Exif segment built here by hand that
// holds the orientation and DateTimeOriginal. Returns false with a message on stderr on failure.
bool EnsureCorpus(const QString& dir, const TCorpusShape& shape);

// The JPEG with an Exif segment (orientation 1, DateTimeOriginal) put right after its SOI.
QByteArray WithExifDate(const QByteArray& jpeg, const QDateTime& when);

}  // namespace marlo::bench
