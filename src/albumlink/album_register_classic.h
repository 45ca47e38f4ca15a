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

  // Pause between two looks for a file or album the builder or the file system is still
  // making (100 ms; tests may shorten it).
  void SetRetryDelayMs(int value) { FRetryDelayMs = value; }

 protected:
  void Regist(const QStringList& kaisou, TPhotoItemList& photos) override;

 private:
  QString FindAlbumFolder(const QStringList& kaisou);
  // Copies one photo into the album folder under a free name and waits until it is visible.
  QString CopyIntoAlbum(const TPhotoItem& photo, const QString& albumFolder);
  int FRetryDelayMs = 100;
};

}  // namespace marlo::albumlink
