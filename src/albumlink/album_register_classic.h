#pragma once

#include "albumlink/custom_album_register.h"

namespace marlo::albumlink {

// Registration with the older edition: finds or (through the album-builder program) creates
// the album folder in the construction's data folder, leaves out the photos already in that
// album or in the construction's album of deleted photos, copies the others into the album
// folder with their information and comment files, and lets the album-builder program take
// them in. The older edition's windows must be closed before it starts.
class TAlbumRegisterClassic : public TCustomAlbumRegister {
 public:
  QString ClassName() const override { return QStringLiteral("TAlbumRegisterClassic"); }

  // The file in an album folder that names the photos a registration copied there and the
  // album-builder program has not yet taken. A copy named in it is not in the album: it is
  // removed before the next registration looks for the photos already registered.
  static QString PendingListPath(const QString& albumFolder);
  // Removes the copies (with their information and comment files) that a registration left
  // unfinished in the album folder, then the list itself. Returns how many copies it removed.
  static int RemoveUnfinishedCopies(const QString& albumFolder);
  // The first name for fileName in the album folder whose photo, information and comment files
  // are all free: no file there has its stem (ignoring case) with a photo, ".xml" or ".txt"
  // extension. Empty when none is found.
  static QString FreeAlbumFileName(const QString& albumFolder, const QString& fileName);

  // Pause between two looks for a file or album the builder or the file system is still
  // making (100 ms; tests may shorten it).
  void SetRetryDelayMs(int value) { FRetryDelayMs = value; }

 protected:
  void Regist(const QStringList& kaisou, TPhotoItemList& photos) override;

 private:
  QString FindAlbumFolder(const QStringList& kaisou);
  // Copies one photo into the album folder under a free name and waits until it is visible.
  // The name is noted in the pending list before the copy is made.
  QString CopyIntoAlbum(const TPhotoItem& photo, const QString& albumFolder);
  int FRetryDelayMs = 100;
};

}  // namespace marlo::albumlink
