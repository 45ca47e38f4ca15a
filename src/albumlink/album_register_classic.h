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
  // removed before the next registration looks for the photos already registered. Just before
  // the builder is started the list notes that the copies were handed to it: a run that ends
  // then (killed while the builder runs on, or before the list is removed) may leave copies the
  // album holds, and those are never removed.
  static QString PendingListPath(const QString& albumFolder);
  // Removes the copies (with their information and comment files) that a registration left
  // unfinished in the album folder, then the list itself. Copies handed to the builder are
  // removed only when builderRefused (the builder reported that it did not take them); else
  // they stay and only the list goes. Returns how many copies it removed.
  static int RemoveUnfinishedCopies(const QString& albumFolder, bool builderRefused = false);
  // True when the album folder's list notes that its copies were handed to the builder.
  static bool PendingListHanded(const QString& albumFolder);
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
  // Notes in the pending list (flushed) that its copies go to the builder now.
  static void NoteHandedToBuilder(const QString& albumFolder);
  int FRetryDelayMs = 100;
};

}  // namespace marlo::albumlink
