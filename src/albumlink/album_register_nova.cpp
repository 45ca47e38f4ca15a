/*
 * Builds the request document for a registration, runs the bridge library on it, and maps the
 * outcome onto the register's counts and status. Regist writes RequestXml's output to one
 * temporary file, passes it to CallRegistAlbum, copies the four counts the bridge fills in, reads
 * refused photos from a second temporary result file with ReadRefusedPhotos, and then turns the
 * bridge's code into a flag or an exception. Both temporary files are removed on every way out of
 * Regist. Bridge progress reaches ReportStatus through the static ProgressCallback, which gets the
 * register back from its data pointer.
 */
#include "albumlink/album_register_nova.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <bit>

#include "albumlink/qorvix_library.h"
#include "albumlink/tesmaro_nova_utils.h"
#include "engine/custom_folder.h"
#include "platform/checked_file_write.h"

namespace marlo::albumlink {

namespace {

// Deletes the file at Path when it goes out of scope, whether the scope ends normally or by an
// exception.
struct TFileRemover {
  QString Path;
  ~TFileRemover() { QFile::remove(Path); }
};

// Writes an Infos element with one "_" child per string, each holding its position as Index and
// the text as Info; an empty list gives an empty Infos element. It is used both for the album's
// classification path and for each photo's.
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
                                          const TPhotoItemList& photos, const QString& resultPath) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("RegistAlbumData"));
  // The attribute is left out for an empty result path; Regist always passes one.
  if (!resultPath.isEmpty()) xml.writeAttribute(QStringLiteral("ResultPath"), resultPath);
  xml.writeStartElement(QStringLiteral("SourceKoujiInfo"));
  xml.writeAttribute(QStringLiteral("Name"), sourceName);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("AlbumInfo"));
  xml.writeAttribute(QStringLiteral("KoujiId"), QString::number(koujiId));
  // A null bookshelf still writes both attributes, as empty strings.
  xml.writeAttribute(QStringLiteral("BksId"), bks ? bks->ID : QString());
  xml.writeAttribute(QStringLiteral("BksName"), bks ? bks->Name : QString());
  WriteInfos(xml, kaisou);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("Photos"));
  for (size_t i = 0; i < photos.size(); ++i) {
    const TPhotoItem& photo = *photos[i];
    xml.writeStartElement(QStringLiteral("_"));
    // Index is the photo's position in photos, and ReadRefusedPhotos maps it back to that photo's
    // SourcePath, so both must be given the same list in the same order.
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

QStringList TAlbumRegisterNova::ReadRefusedPhotos(const QString& resultPath,
                                                  const TPhotoItemList& photos) {
  QStringList refused;
  QFile file(resultPath);
  if (!file.open(QIODevice::ReadOnly)) return refused;
  QXmlStreamReader xml(&file);
  // A file whose root is not RegistAlbumResult, including an empty or malformed one, gives an
  // empty list rather than an error.
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("RegistAlbumResult"))
    return refused;
  // Only the root's direct children are visited: skipCurrentElement moves past each child's
  // subtree, so an element other than "_" is ignored along with everything inside it.
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("_")) {
      const QXmlStreamAttributes attributes = xml.attributes();
      bool ok = false;
      const int index = attributes.value(QStringLiteral("Index")).toInt(&ok);
      // An Index that does not parse or falls outside the list makes the entry use the Path
      // attribute instead. For example, with three photos, Index 1 gives photos[1]'s SourcePath,
      // while Index 3 gives the written Path.
      if (ok && index >= 0 && index < static_cast<int>(photos.size()))
        refused << photos[static_cast<size_t>(index)]->SourcePath;
      else
        refused << attributes.value(QStringLiteral("Path")).toString();
    }
    xml.skipCurrentElement();
  }
  return refused;
}

// Called by the bridge; data is the register that CallRegistAlbum passed as this.
bool TAlbumRegisterNova::ProgressCallback(int32_t progress, void* data) {
  qDebug().noquote() << QString::number(progress);
  static_cast<TAlbumRegisterNova*>(data)->ReportStatus(rsProgress, progress);
  return true;
}

void TAlbumRegisterNova::Regist(const QStringList& kaisou, TPhotoItemList& photos) {
  // Require comes first, before any temporary file is named or written.
  TQorvixLibrary::Instance().Require();
  const QString path = TTesmaroNovaUtils::NextXmlFileName();
  const QString resultPath = TTesmaroNovaUtils::NextXmlFileName();
  // Both removers exist before anything is written, so the request and result files go whether
  // Regist returns or throws.
  const TFileRemover remover{path}, resultRemover{resultPath};
  try {
    platform::WriteFileChecked(
        path, RequestXml(RootFolder() ? RootFolder()->GetDisplayName() : QString(), FKouji.KoujiId,
                         FBks.get(), kaisou, photos, resultPath));
  } catch (const platform::ECheckedWriteError& e) {
    throw EInnerError(QStringLiteral("登録内容のファイルを書き込めませんでした。(%1 : %2)")
                          .arg(path, e.Message()));
  }
  // A write that reported success is still checked for the file's presence before the bridge is
  // called.
  if (!QFile::exists(path))
    throw EInnerError(QStringLiteral("登録内容のファイルを書き込めませんでした。(%1)").arg(path));
  TRegistAlbumCounts counts{};
  const int32_t code = CallRegistAlbum(path, counts);
  // The counts are taken whatever the code, so a failed or aborted run still reports them; counts
  // starts zeroed in case the bridge fills none.
  FAllCount = counts.AllPhotoCount;
  FAlreadyRegistedCount = counts.AlreadyRegistedCount;
  FRegistCount = counts.RegistPhotoCount;
  FFailedCount = counts.FailedPhotoCount;
  // Refused photos are noted before the code is judged, so they are kept even when the switch
  // below throws.
  NoteFailedPhotos(ReadRefusedPhotos(resultPath, photos));
  // Nothing and aborted only set flags and return normally, and FAborted makes Execute report
  // rsAborted. Disk full throws EDiskSizeError, which Execute turns into FDiskFull. Failed and
  // unknown throw EInnerError.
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
      break;
    case TNovaRegistStatus::nrsUnknown:
      // Nothing says what became of the photos: not a success.
      throw EInnerError(
          QStringLiteral("テスマロNovaから不明な結果が返されました。(code=%1)").arg(code));
  }
}

int32_t TAlbumRegisterNova::CallRegistAlbum(const QString& requestPath,
                                            TRegistAlbumCounts& counts) {
  // ProgressCallback receives this as its data pointer.
  return TTesmaroNovaUtils::RegistAlbum(requestPath, counts, &ProgressCallback, this);
}

}  // namespace marlo::albumlink
