#pragma once

#include "albumlink/custom_album_register.h"

namespace marlo::albumlink {

// Registration with the current edition: the photos go into a "RegistAlbumData" request file
// that the bridge library's RegistAlbum carries out (blocking this worker until it ends); the
// bridge's progress arrives on its own thread and is forwarded to the progress event.
class TAlbumRegisterNova : public TCustomAlbumRegister {
 public:
  QString ClassName() const override { return QStringLiteral("TAlbumRegisterNova"); }

  // The request document for the photos (UTF-8, XML 1.0). Pure; any thread.
  static QByteArray RequestXml(const QString& sourceName, int32_t koujiId, const TBksItem* bks,
                               const QStringList& kaisou, const TPhotoItemList& photos);

 protected:
  void Regist(const QStringList& kaisou, TPhotoItemList& photos) override;

 private:
  static bool ProgressCallback(int32_t progress, void* data);
};

}  // namespace marlo::albumlink
