#include "albumlink/album_register_nova.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <bit>

#include "albumlink/tesmaro_nova_utils.h"
#include "engine/custom_folder.h"

namespace marlo::albumlink {

namespace {

struct TFileRemover {
  QString Path;
  ~TFileRemover() { QFile::remove(Path); }
};

void WriteInfos(QXmlStreamWriter& xml, const QStringList& infos) {
  xml.writeStartElement(QStringLiteral("Infos"));
  for (int i = 0; i < infos.size(); ++i) {
    xml.writeStartElement(QStringLiteral("_"));
    xml.writeAttribute(QStringLiteral("Index"), QString::number(i));
    xml.writeAttribute(QStringLiteral("Info"), infos[i]);
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

}  // namespace

QByteArray TAlbumRegisterNova::RequestXml(const QString& sourceName, int32_t koujiId,
                                          const TBksItem* bks, const QStringList& kaisou,
                                          const TPhotoItemList& photos) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("RegistAlbumData"));
  xml.writeStartElement(QStringLiteral("SourceKoujiInfo"));
  xml.writeAttribute(QStringLiteral("Name"), sourceName);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("AlbumInfo"));
  xml.writeAttribute(QStringLiteral("KoujiId"), QString::number(koujiId));
  xml.writeAttribute(QStringLiteral("BksId"), bks ? bks->ID : QString());
  xml.writeAttribute(QStringLiteral("BksName"), bks ? bks->Name : QString());
  WriteInfos(xml, kaisou);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("Photos"));
  for (size_t i = 0; i < photos.size(); ++i) {
    const TPhotoItem& photo = *photos[i];
    xml.writeStartElement(QStringLiteral("_"));
    xml.writeAttribute(QStringLiteral("Index"), QString::number(i));
    xml.writeAttribute(QStringLiteral("Path"), photo.Path);
    xml.writeAttribute(QStringLiteral("Size"), QString::number(photo.Size));
    // The date's bit pattern, so that the double crosses exactly.
    xml.writeAttribute(QStringLiteral("Date"), QString::number(std::bit_cast<int64_t>(photo.Date)));
    xml.writeAttribute(QStringLiteral("comment"), photo.Comment);
    WriteInfos(xml, photo.Infos);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

bool TAlbumRegisterNova::ProgressCallback(int32_t progress, void* data) {
  qDebug().noquote() << QString::number(progress);
  static_cast<TAlbumRegisterNova*>(data)->ReportStatus(rsProgress, progress);
  return true;
}

void TAlbumRegisterNova::Regist(const QStringList& kaisou, TPhotoItemList& photos) {
  const QString path = TTesmaroNovaUtils::NextXmlFileName();
  const TFileRemover remover{path};
  {
    QSaveFile file(path);
    const QByteArray bytes = RequestXml(RootFolder() ? RootFolder()->GetDisplayName() : QString(),
                                        FKouji.KoujiId, FBks.get(), kaisou, photos);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
      Log(QStringLiteral("request %1 not written. (%2)").arg(path, file.errorString()));
  }
  if (!QFile::exists(path)) return;
  TRegistAlbumCounts counts{};
  const int32_t code = TTesmaroNovaUtils::RegistAlbum(path, counts, &ProgressCallback, this);
  FAllCount = counts.AllPhotoCount;
  FAlreadyRegistedCount = counts.AlreadyRegistedCount;
  FRegistCount = counts.RegistPhotoCount;
  FFailedCount = counts.FailedPhotoCount;
  switch (TTesmaroNovaUtils::StatusOfResult(code)) {
    case TNovaRegistStatus::nrsNothing:
      FNoRegistPhotos = true;
      break;
    case TNovaRegistStatus::nrsAborted:
      FAborted = true;
      break;
    case TNovaRegistStatus::nrsDiskFull:
      throw EDiskSizeError(QStringLiteral("テスマロのデータフォルダの要領が不足しています。"));
    case TNovaRegistStatus::nrsFailed:
      throw EInnerError(QStringLiteral("テスマロNovaとの連携時に予期せぬエラーが発生しました。"));
    case TNovaRegistStatus::nrsCompleted:
    case TNovaRegistStatus::nrsUnknown:
      break;
  }
}

}  // namespace marlo::albumlink
