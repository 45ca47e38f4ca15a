#include "bridge/bridge_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <QXmlStreamWriter>

#include "common/test_support.h"
#include "platform/registry.h"

namespace qorvix::test {

namespace {
// InstallStandin writes InstallPath under this key and UninstallStandin removes it.
const char* const kNovaKey = "SOFTWARE\\Norvale\\TESM\\Nova";

void WriteJson(const QString& path, const QJsonDocument& document) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  marlo::test::WriteWholeFile(path, document.toJson());
}
}  // namespace

QString TStandin::DataFile(const QString& name) const {
  return Folder + QStringLiteral("/TesmData/") + name;
}

void TStandin::WriteStore(const QJsonArray& constructions) const {
  WriteJson(DataFile(QStringLiteral("store.json")),
            QJsonDocument(QJsonObject{{QStringLiteral("constructions"), constructions}}));
}

void TStandin::WriteControl(const QJsonObject& control) const {
  WriteJson(DataFile(QStringLiteral("control.json")), QJsonDocument(control));
}

QStringList TStandin::Commands() const {
  const QString text =
      QString::fromUtf8(marlo::test::ReadWholeFile(DataFile(QStringLiteral("commands.log"))));
  // A log ending in a newline splits into a trailing empty string, which is dropped here. For
  // "a\n\n" the split gives "a", "", "" and the result is "a", "". So an empty command survives as
  // its own line, and empty text gives an empty list.
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QJsonObject TStandin::Store() const {
  // Text that is not a JSON object comes back as an empty object.
  return QJsonDocument::fromJson(marlo::test::ReadWholeFile(DataFile(QStringLiteral("store.json"))))
      .object();
}

TStandin InstallStandin() {
  TStandin standin{marlo::test::MakeTempFolder(QStringLiteral("tesm"))};
  QFile::copy(QStringLiteral(TESM_STANDIN_PATH), standin.Exe());
  // Adds the owner's execute bit to the copied file's permissions.
  QFile::setPermissions(standin.Exe(), QFile::permissions(standin.Exe()) | QFileDevice::ExeOwner);
  marlo::platform::TRegistry registry(marlo::platform::TRootKey::HKEY_LOCAL_MACHINE);
  // Opened with create set, so the key exists even on a clean registry.
  registry.OpenKey(QLatin1String(kNovaKey), true);
  registry.WriteString(QStringLiteral("InstallPath"), standin.Folder);
  registry.CloseKey();
  return standin;
}

void UninstallStandin() {
  marlo::platform::TRegistry registry(marlo::platform::TRootKey::HKEY_LOCAL_MACHINE);
  // Opened without create, so uninstalling never makes the key. The value is deleted only when the
  // key is there.
  if (registry.OpenKey(QLatin1String(kNovaKey), false))
    registry.DeleteValue(QStringLiteral("InstallPath"));
  registry.CloseKey();
}

void KillResident(const TStandin& standin) {
  const qint64 pid = marlo::test::ReadWholeFile(standin.DataFile(QStringLiteral("resident.pid")))
                         .trimmed()
                         .toLongLong();
  // A missing or non-numeric pid file reads as 0, and then nothing is killed.
  if (pid > 0) KillProcessNow(pid);
  // The pid file is removed either way, so a later call cannot kill the same pid again.
  QFile::remove(standin.DataFile(QStringLiteral("resident.pid")));
}

QJsonObject Construction(int id, const QString& name, const QJsonArray& bookrackItems) {
  return QJsonObject{{QStringLiteral("constructionId"), id},
                     {QStringLiteral("constructionName"), name},
                     {QStringLiteral("bookrackItems"), bookrackItems}};
}

QJsonObject Bookrack(const QString& id, const QString& name, const QString& kind,
                     const QJsonArray& children) {
  QJsonObject item{{QStringLiteral("bookrackItemId"), id},
                   {QStringLiteral("bookrackItemName"), name},
                   {QStringLiteral("bookrackItemType"), QStringLiteral("BOOKRACK")},
                   {QStringLiteral("bookrackItems"), children}};
  // Ordinary bookracks carry no bookrackKind key at all, only those given a kind such as SYSTEM.
  if (!kind.isEmpty()) item.insert(QStringLiteral("bookrackKind"), kind);
  return item;
}

QJsonObject Album(const QString& id, const QString& name, const QStringList& levels,
                  const QJsonArray& children) {
  static const char* const keys[] = {"largeClassification", "photoClassification",
                                     "constructionType", "middleClassification",
                                     "smallClassification"};
  QJsonObject organize;
  // Levels fill the five keys in order, and levels past the fifth are dropped. For {"基礎工"} only
  // largeClassification is set.
  for (int i = 0; i < 5 && i < levels.size(); ++i)
    organize.insert(QLatin1String(keys[i]), levels[i]);
  return QJsonObject{
      {QStringLiteral("bookrackItemId"), id},
      {QStringLiteral("bookrackItemName"), name},
      {QStringLiteral("bookrackItemType"), QStringLiteral("ALBUM")},
      {QStringLiteral("albumInformation"), QJsonObject{{QStringLiteral("frameTotalCount"), 0},
                                                       {QStringLiteral("photoTotalCount"), 0},
                                                       {QStringLiteral("organizeInfo"), organize}}},
      {QStringLiteral("bookrackItems"), children}};
}

QByteArray RegistRequestXml(int koujiId, const QString& bksId, const QString& bksName,
                            const QStringList& albumInfos, const QList<TRequestPhoto>& photos,
                            const QString& sourceName) {
  // The request has SourceKoujiInfo with the source name, then AlbumInfo with the id, bookrack and
  // indexed Infos. Last comes Photos, where each photo repeats the same album Infos under its own
  // index, counted from 0.
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("RegistAlbumData"));
  xml.writeStartElement(QStringLiteral("SourceKoujiInfo"));
  xml.writeAttribute(QStringLiteral("Name"), sourceName);
  xml.writeEndElement();
  const auto writeInfos = [&](const QStringList& infos) {
    xml.writeStartElement(QStringLiteral("Infos"));
    for (int i = 0; i < infos.size(); ++i) {
      xml.writeStartElement(QStringLiteral("_"));
      xml.writeAttribute(QStringLiteral("Index"), QString::number(i));
      xml.writeAttribute(QStringLiteral("Info"), infos[i]);
      xml.writeEndElement();
    }
    xml.writeEndElement();
  };
  xml.writeStartElement(QStringLiteral("AlbumInfo"));
  xml.writeAttribute(QStringLiteral("KoujiId"), QString::number(koujiId));
  xml.writeAttribute(QStringLiteral("BksId"), bksId);
  xml.writeAttribute(QStringLiteral("BksName"), bksName);
  writeInfos(albumInfos);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("Photos"));
  for (int i = 0; i < photos.size(); ++i) {
    xml.writeStartElement(QStringLiteral("_"));
    xml.writeAttribute(QStringLiteral("Index"), QString::number(i));
    xml.writeAttribute(QStringLiteral("Path"), photos[i].Path);
    xml.writeAttribute(QStringLiteral("Size"), QString::number(photos[i].Size));
    xml.writeAttribute(QStringLiteral("Date"), QString::number(photos[i].Date));
    xml.writeAttribute(QStringLiteral("comment"), photos[i].Comment);
    writeInfos(albumInfos);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

TQorvixLibrary::TQorvixLibrary() {
  // Every symbol resolved at once and none shared with later loads, as the program loads it.
  FLibrary.setFileName(QStringLiteral(QORVIX_LIBRARY_PATH));
  FLibrary.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  // If the library does not load, no entry point is bound.
  if (!FLibrary.load()) return;
  const auto bind = [this](auto& function, const char* name) {
    // Casts each resolved address to the exact type of the member it is stored in. A symbol the
    // library lacks gets resolve()'s null.
    function =
        reinterpret_cast<std::remove_reference_t<decltype(function)>>(FLibrary.resolve(name));
  };
  bind(CreateKoujiInfoXml, "CreateKoujiInfoXml");
  bind(CreateBksInfoXml, "CreateBksInfoXml");
  bind(AlbumExists, "AlbumExists");
  bind(RegistAlbum, "RegistAlbum");
  bind(BootTesmKouji, "BootTesmKouji");
  bind(BootTesmBookShelf, "BootTesmBookShelf");
}

TQorvixLibrary::~TQorvixLibrary() {
  Unload();
}

void TQorvixLibrary::Unload() {
  // Safe to call twice: the library is unloaded only while loaded, and the destructor calls this
  // again.
  if (FLibrary.isLoaded()) FLibrary.unload();
}

QString QorvixLogFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Norvale/Qorvix/LOG");
}

QString QorvixJsonFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Norvale/Qorvix/JSON");
}

QString NewestQorvixLog() {
  const QFileInfoList files =
      QDir(QorvixLogFolder()).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
  if (files.isEmpty()) return QString();
  const QByteArray bytes = marlo::test::ReadWholeFile(files.first().absoluteFilePath());
  // Only UTF-16LE files with a byte order mark are read; anything else gives an empty string.
  if (!bytes.startsWith("\xFF\xFE")) return QString();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                            (bytes.size() - 2) / 2);
}

}  // namespace qorvix::test

// Last in this file: the system header's macros would clash with the registry key names above.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

namespace qorvix::test {

void KillProcessNow(qint64 pid) {
#ifdef _WIN32
  // If the process cannot be opened, nothing happens. Otherwise it ends with exit code 1, and the
  // handle is closed. Elsewhere SIGKILL is sent unchecked.
  if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
    ::TerminateProcess(process, 1);
    ::CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

}  // namespace qorvix::test
