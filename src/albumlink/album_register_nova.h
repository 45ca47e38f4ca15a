#pragma once

#include "albumlink/custom_album_register.h"
#include "qorvix.h"

namespace marlo::albumlink {

// Registration with the current edition: the photos go into a "RegistAlbumData" request file
// that the bridge library's RegistAlbum carries out (blocking this worker until it ends); the
// bridge's progress arrives on its own thread and is forwarded to the progress event.
class TAlbumRegisterNova : public TCustomAlbumRegister {
 public:
  QString ClassName() const override { return QStringLiteral("TAlbumRegisterNova"); }

  // The request document for the photos (UTF-8, XML 1.0); with a result path the bridge writes
  // the photos the album application refused there. Pure; any thread.
  static QByteArray RequestXml(const QString& sourceName, int32_t koujiId, const TBksItem* bks,
                               const QStringList& kaisou, const TPhotoItemList& photos,
                               const QString& resultPath = QString());
  // The refused photos of the bridge's result document, as the photos' own paths (the path the
  // bridge names when its index fits no photo). Empty for a missing or unreadable document.
  static QStringList ReadRefusedPhotos(const QString& resultPath, const TPhotoItemList& photos);

 protected:
  void Regist(const QStringList& kaisou, TPhotoItemList& photos) override;
  // Hands the request file to the bridge (TTesmaroNovaUtils::RegistAlbum); tests replace it.
  virtual int32_t CallRegistAlbum(const QString& requestPath, TRegistAlbumCounts& counts);

 private:
  static bool ProgressCallback(int32_t progress, void* data);
};

}  // namespace marlo::albumlink
