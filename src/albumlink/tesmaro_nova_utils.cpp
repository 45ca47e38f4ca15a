/*
 * Connects this program to the album application's bridge library. It names exchange files and
 * asks the library to write KoujiInfo or BksInfo XML into them. It parses that XML back into
 * TKoujiItem and TBksItem records, and it forwards existence checks, registrations and boot
 * requests. Each operation first fetches the shared library through Library, which is null when
 * loading fails, so the operation gives false, a failure code or nothing. File names come from a
 * pattern fixed once per run plus a counter under GNameLock. Each exchange file is deleted by
 * TFileRemover when its reading call returns.
 */
#include "albumlink/tesmaro_nova_utils.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <mutex>

#include "albumlink/qorvix_library.h"
#include "core/ansi.h"
#include "core/file_functions.h"

namespace marlo::albumlink {

namespace {

// The exchange files are small; a larger file is no answer of the bridge.
constexpr qint64 kMaxXmlFileSize = 64 * 1024 * 1024;

std::once_flag GInitialized;
std::mutex GNameLock;
QString GPattern;
// Counts names handed out in this run; changed only under GNameLock.
int GCounter = 0;

// Removes the exchange file whatever happens to the reader.
struct TFileRemover {
  QString Path;
  // Runs even when the bridge wrote nothing or parsing failed; removing a file that was never
  // written just returns false.
  ~TFileRemover() { QFile::remove(Path); }
};

// The attributes of each "_" child of the document's root, when the root has that name.
bool LoadChildren(const QString& path, const QString& rootName,
                  std::vector<QXmlStreamAttributes>& children) {
  QFile file(path);
  // The size is checked before parsing, so an oversized file is rejected without being read.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxXmlFileSize) return false;
  QXmlStreamReader xml(&file);
  // The root name must match; e.g. a BksInfo document given to the KoujiInfo reader is rejected.
  if (!xml.readNextStartElement() || xml.name() != rootName) return false;
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("_")) children.push_back(xml.attributes());
    // Every child is skipped whole, nested content included, so only direct "_" children of the
    // root are collected.
    xml.skipCurrentElement();
  }
  // A document cut or followed by junk is no answer of the bridge.
  while (!xml.atEnd()) xml.readNext();
  // children may already hold entries when this returns false; both callers pass a fresh vector
  // and discard it then.
  return !xml.hasError();
}

int32_t IntAttribute(const QXmlStreamAttributes& element, const QString& name) {
  bool ok = false;
  // Surrounding blanks are allowed; a missing or non-numeric attribute gives 0.
  const int32_t value = element.value(name).trimmed().toInt(&ok);
  return ok ? value : 0;
}

QString TextAttribute(const QXmlStreamAttributes& element, const char* name) {
  return element.value(QLatin1String(name)).toString();
}

double DateOf(const QXmlStreamAttributes& element, const char* prefix) {
  const QString p = QLatin1String(prefix);
  // Reads three attributes named prefix plus Y, M and D; e.g. StartDateY, StartDateM and
  // StartDateD.
  const QDate date(IntAttribute(element, p + QLatin1Char('Y')),
                   IntAttribute(element, p + QLatin1Char('M')),
                   IntAttribute(element, p + QLatin1Char('D')));
  // Missing parts read as 0, and a date of year, month and day 0 is invalid, so an absent date
  // gives 0.
  if (!date.isValid()) return 0;
  // Counts days from 1899-12-30, as KoujiDate does; e.g. 1900-01-01 gives 2.
  return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

TQorvixLibrary* Library() {
  TQorvixLibrary& library = TQorvixLibrary::Instance();
  // Load is asked on every call; null tells callers the library is unavailable.
  return library.Load() ? &library : nullptr;
}

}  // namespace

void TTesmaroNovaUtils::Initialize() {
  std::call_once(GInitialized, [] {
    std::lock_guard guard(GNameLock);
    // The pattern keeps "%1" for NextXmlFileName to fill with the counter.
    GPattern = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) +
               QStringLiteral("_%1.xml");
  });
  // Runs on every call, not only the first, so a folder removed while running is made again.
  QDir().mkpath(XmlFolder());
}

QString TTesmaroNovaUtils::XmlFolder() {
  return core::GetSpecialFolder(platform::CSIDL_APPDATA) + QStringLiteral("/Norvale/Marlo/xml");
}

QString TTesmaroNovaUtils::NextXmlFileName() {
  Initialize();
  std::lock_guard guard(GNameLock);
  // Starts at 1 and is never reused within the run, even across threads.
  ++GCounter;
  return XmlFolder() + QLatin1Char('/') + GPattern.arg(GCounter);
}

bool TTesmaroNovaUtils::LoadKoujiInfoXml(const QString& path,
                                         std::vector<std::unique_ptr<TKoujiItem>>& items) {
  std::vector<QXmlStreamAttributes> children;
  if (!LoadChildren(path, QStringLiteral("KoujiInfo"), children)) return false;
  for (const QXmlStreamAttributes& e : children) {
    auto item = std::make_unique<TKoujiItem>();
    // Source 1 marks records of the current edition; the older edition's list uses 0.
    item->Source = 1;
    item->KoujiId = IntAttribute(e, QStringLiteral("KoujiId"));
    item->KoujiName = TextAttribute(e, "KoujiName");
    item->Nendo = IntAttribute(e, QStringLiteral("Nendo"));
    item->Number = TextAttribute(e, "Number");
    item->Order = TextAttribute(e, "Order");
    item->KijunNo = IntAttribute(e, QStringLiteral("KijunNo"));
    item->KijunName = TextAttribute(e, "KijunName");
    item->DataDir = TextAttribute(e, "DataDir");
    item->StartDate = DateOf(e, "StartDate");
    item->EndDate = DateOf(e, "EndDate");
    items.push_back(std::move(item));
  }
  return true;
}

bool TTesmaroNovaUtils::LoadBksInfoXml(const QString& path,
                                       std::vector<std::unique_ptr<TBksItem>>& items) {
  std::vector<QXmlStreamAttributes> children;
  if (!LoadChildren(path, QStringLiteral("BksInfo"), children)) return false;
  // Each "_" child becomes one bookrack from its ID and Name attributes, which are empty when
  // absent.
  for (const QXmlStreamAttributes& e : children)
    items.push_back(std::make_unique<TBksItem>(TextAttribute(e, "ID"), TextAttribute(e, "Name")));
  return true;
}

bool TTesmaroNovaUtils::ReadKoujiItems(std::vector<std::unique_ptr<TKoujiItem>>& items) {
  TQorvixLibrary* library = Library();
  if (!library) return false;
  const QString path = NextXmlFileName();
  const TFileRemover remover{path};
  // A zero result counts as failure even if a file was written.
  if (library->CreateKoujiInfoXml(core::StringToAnsi(path).constData()) == 0) return false;
  // A success code with no file on disk still gives false.
  if (!QFile::exists(path)) return false;
  return LoadKoujiInfoXml(path, items);
}

bool TTesmaroNovaUtils::ReadBksItems(int32_t koujiId,
                                     std::vector<std::unique_ptr<TBksItem>>& items) {
  TQorvixLibrary* library = Library();
  if (!library) return false;
  const QString path = NextXmlFileName();
  const TFileRemover remover{path};
  if (library->CreateBksInfoXml(koujiId, core::StringToAnsi(path).constData()) == 0) return false;
  if (!QFile::exists(path)) return false;
  return LoadBksInfoXml(path, items);
}

bool TTesmaroNovaUtils::AlbumExists(int32_t koujiId, const QString& bksName,
                                    const QString& albumName, const QStringList& infos) {
  TQorvixLibrary* library = Library();
  if (!library) return false;
  // The classification levels travel as one ANSI string, each line ended by CR LF.
  return library->AlbumExists(koujiId, core::StringToAnsi(bksName).constData(),
                              core::StringToAnsi(albumName).constData(),
                              core::StringToAnsi(JoinKaisou(infos)).constData());
}

int32_t TTesmaroNovaUtils::RegistAlbum(const QString& xmlPath, TRegistAlbumCounts& counts,
                                       TRegistAlbumCallback callback, void* callbackData) {
  TQorvixLibrary* library = Library();
  // StatusOfResult maps this code to nrsFailed.
  if (!library) return QORVIX_REGIST_FAILED;
  return library->RegistAlbum(core::StringToAnsi(xmlPath).constData(), &counts, callback,
                              callbackData);
}

void TTesmaroNovaUtils::BootTesmKouji(int32_t koujiId) {
  // Does nothing when the library cannot be loaded.
  if (TQorvixLibrary* library = Library()) library->BootTesmKouji(koujiId);
}

void TTesmaroNovaUtils::BootTesmBookShelf(const QString& bksId) {
  if (TQorvixLibrary* library = Library())
    library->BootTesmBookShelf(core::StringToAnsi(bksId).constData());
}

TNovaRegistStatus TTesmaroNovaUtils::StatusOfResult(int32_t code) {
  switch (code) {
    case QORVIX_REGIST_COMPLETED:
      return TNovaRegistStatus::nrsCompleted;
    case QORVIX_REGIST_NOTHING_TO_REGIST:
      return TNovaRegistStatus::nrsNothing;
    case QORVIX_REGIST_DISK_FULL:
      return TNovaRegistStatus::nrsDiskFull;
    case QORVIX_REGIST_FAILED:
      return TNovaRegistStatus::nrsFailed;
    case QORVIX_REGIST_ABORTED:
      return TNovaRegistStatus::nrsAborted;
    default:
      // Any code not listed, including the status a caller may not yet know, maps here.
      return TNovaRegistStatus::nrsUnknown;
  }
}

QString TTesmaroNovaUtils::JoinKaisou(const QStringList& infos) {
  QString text;
  // e.g. {"A","B"} gives "A\r\nB\r\n"; an empty list gives an empty string.
  for (const QString& info : infos) text += info + QStringLiteral("\r\n");
  return text;
}

}  // namespace marlo::albumlink
