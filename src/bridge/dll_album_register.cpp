/*
 * Registers the photos listed in an XML request file into an album of a kouji through TNovaApi
 * commands. Execute runs the steps in order: ReadRequest parses the request; FindAlreadyRegistered
 * asks which photos are already there; DetermineAlbum finds or registers the bookrack and album;
 * SendPhotos sends the rest and records each refused photo. The commands report progress as JSON
 * lines on their output. CommandProgress scans these lines and maps "done"/"total" into the share
 * of the whole that the current step owns: 0–20, then 40–60, then 60–100, with fixed reports of 30
 * and 60 in between. The flags set by Execute decide ResultCode, and WriteResult puts the failed
 * photos into a result XML file.
 */
#include "bridge/dll_album_register.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "bridge/bridge_log.h"
#include "bridge/nova_api.h"
#include "bridge/nova_api_folder.h"
#include "platform/checked_file_write.h"

namespace qorvix {

namespace {

const QString& Tag() {
  static const QString tag = QStringLiteral("TDllAlbumRegister");
  return tag;
}

QString NewBookrackName() {
  return QStringLiteral("新しい本棚");
}

// Only a missing attribute throws; a present but empty one returns an empty string.
QString RequiredAttribute(const QDomElement& element, const QString& name) {
  if (!element.hasAttribute(name))
    throw TDllAlbumRegister::EInnerError(QStringLiteral("%1 is not implement.").arg(name));
  return element.attribute(name);
}

// The text is trimmed, parsed as 64-bit, then checked against T's range. For example, " 12 " gives
// 12, while "3000000000" for int32_t, "12a" and "" all throw EInnerError.
template <typename T>
T IntegerAttribute(const QDomElement& element, const QString& name) {
  const QString text = RequiredAttribute(element, name).trimmed();
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok || value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
    throw TDllAlbumRegister::EInnerError(
        QStringLiteral("'%1' is not a valid integer value (%2).").arg(text, name));
  return static_cast<T>(value);
}

// The "Info" texts of the children of an "Infos" element, in document order.
QStringList ReadInfos(const QDomElement& owner) {
  QStringList infos;
  const QDomElement list = owner.firstChildElement(QStringLiteral("Infos"));
  for (QDomElement child = list.firstChildElement(); !child.isNull();
       child = child.nextSiblingElement())
    if (child.hasAttribute(QStringLiteral("Info")))
      infos << child.attribute(QStringLiteral("Info"));
  return infos;
}

}  // namespace

QString TDllAlbumRegister::TPhotoItem::ConnectHash() const {
  // Size as an unsigned 32-bit value in 8 uppercase hex digits, a dash, then PhotoDT in 16 digits,
  // then each album info after a tab. For example, Size 1234 and PhotoDT 255 give
  // "000004D2-00000000000000FF", and a Size of -1 gives "FFFFFFFF".
  QString hash = QString::number(static_cast<uint32_t>(Size), 16)
                     .rightJustified(8, QLatin1Char('0'))
                     .toUpper() +
                 QLatin1Char('-') +
                 QString::number(PhotoDT, 16).rightJustified(16, QLatin1Char('0')).toUpper();
  for (const QString& info : AlbumInfos) hash += QLatin1Char('\t') + info;
  return hash;
}

TDllAlbumRegister::~TDllAlbumRegister() {
  // The base waits for a started worker; nothing here may outlive it.
}

// The first set flag wins, in this order: completed 0, nothing to register 1, disk space 201,
// failed 200, aborted 100. With no flag set, the result is 200.
int32_t TDllAlbumRegister::ResultCode() const {
  if (FCompleted) return 0;
  if (FNoRegistPhoto) return 1;
  if (FDiskSizeErrorRaised) return 201;
  if (FFailed) return 200;
  if (FAborted) return 100;
  return 200;
}

void TDllAlbumRegister::Report(int32_t progress) {
  // Only a changed value reaches the callback; without a callback nothing is recorded.
  if (!FCallback || progress == FProgress) return;
  FCallback(progress, FCallbackData);
  FProgress = progress;
}

// Each command's output starts from nothing, so the scan position and the last progress value
// found are reset with the range.
void TDllAlbumRegister::SetProgressRange(int32_t base, int32_t range) {
  FProgressBase = base;
  FProgressRange = range;
  FScannedTo = 0;
  FScannedFound = false;
  FScannedValue.reset();
}

// True for any line that is a JSON object with a numeric "total". The value is set only when total
// > 0, and is rounded and clamped to 0–100. For example, base 60, range 40, done 1, total 3 gives
// trunc(13.33 + 60 + 0.5) = 73.
bool TDllAlbumRegister::ProgressOfLine(QStringView line, std::optional<int32_t>* value) const {
  line = line.trimmed();
  // Only an object can qualify; anything else is skipped without parsing.
  if (!line.startsWith(QLatin1Char('{')) || !line.endsWith(QLatin1Char('}'))) return false;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject object = document.object();
  if (!object.value(QStringLiteral("total")).isDouble()) return false;
  const double total = object.value(QStringLiteral("total")).toDouble();
  value->reset();
  if (total > 0) {
    const double done = object.value(QStringLiteral("done")).toDouble();
    double percent = std::trunc(done * FProgressRange / total + FProgressBase + 0.5);
    // A peer that counts past its total must not push the percentage out of range.
    percent = std::clamp(percent, 0.0, 100.0);
    *value = static_cast<int32_t>(percent);
  }
  return true;
}

void TDllAlbumRegister::CommandProgress(const QString& output, qsizetype droppedChars) {
  try {
    // Complete lines not read yet, each once.
    qsizetype from = std::max<qsizetype>(FScannedTo - droppedChars, 0);
    for (qsizetype end = output.indexOf(QLatin1Char('\n'), from); end >= 0;
         end = output.indexOf(QLatin1Char('\n'), from)) {
      std::optional<int32_t> value;
      if (ProgressOfLine(QStringView(output).mid(from, end - from), &value)) {
        FScannedFound = true;
        FScannedValue = value;
      }
      from = end + 1;
    }
    // Stored as a position in the whole output again, so a later drop is accounted for.
    FScannedTo = droppedChars + from;
    // The unfinished last line decides when it already is a progress line.
    std::optional<int32_t> value;
    // When the unfinished tail is already a progress object it decides. Otherwise the last
    // complete progress line does, and with neither nothing is reported.
    const bool lastDecides = ProgressOfLine(QStringView(output).mid(from), &value);
    if (!lastDecides && !FScannedFound) return;
    if (!lastDecides) value = FScannedValue;
    // A progress line with total <= 0 counts as found but reports nothing.
    if (value) Report(*value);
  } catch (const std::exception& e) {
    WriteBridgeLogTagged(Tag(), QStringLiteral("%1 raised in CommandCallback : %2")
                                    .arg(ErrorClassName(e), ErrorMessage(e)));
  }
}

TCommandLineCallback TDllAlbumRegister::CommandCallback() {
  return [this](TCommandLineUnit* sender, TCommandLineCallbackType, const QString& text) {
    // Without a sender, nothing is taken to have been dropped.
    CommandProgress(text, sender ? sender->DroppedChars() : 0);
  };
}

// Throws EInnerError for an unreadable file, for non-XML content, and for a missing
// SourceKoujiInfo or its Name. ResultPath may be absent, which leaves FResultPath empty.
void TDllAlbumRegister::ReadRequest() {
  QFile file(FPhotoXmlPath);
  if (!file.open(QIODevice::ReadOnly))
    throw EInnerError(QStringLiteral("%1 could not be opened.").arg(FPhotoXmlPath));
  QDomDocument document;
  QString parseError;
  if (!document.setContent(&file, &parseError))
    throw EInnerError(
        QStringLiteral("%1 is not an XML document (%2).").arg(FPhotoXmlPath, parseError));
  const QDomElement root = document.documentElement();
  FResultPath = root.attribute(QStringLiteral("ResultPath"));
  const QDomElement source = root.firstChildElement(QStringLiteral("SourceKoujiInfo"));
  if (source.isNull()) throw EInnerError(QStringLiteral("SourceKoujiInfo is not implement."));
  FAlbumName = RequiredAttribute(source, QStringLiteral("Name"));

  const QDomElement album = root.firstChildElement(QStringLiteral("AlbumInfo"));
  if (!album.isNull()) {
    // Without AlbumInfo, the kouji id, bookrack and album infos are not read, and the album name
    // stays the source Name.
    FKoujiId = IntegerAttribute<int32_t>(album, QStringLiteral("KoujiId"));
    FBksId = RequiredAttribute(album, QStringLiteral("BksId"));
    // An empty BksId uses the new-bookrack name, and BksName is then not required.
    FBksName =
        FBksId.isEmpty() ? NewBookrackName() : RequiredAttribute(album, QStringLiteral("BksName"));
    FAlbumInfos = ReadInfos(album);
    // The last album info, when there is one, replaces the album name.
    if (!FAlbumInfos.isEmpty()) FAlbumName = FAlbumInfos.last();
  }

  const QDomElement photos = root.firstChildElement(QStringLiteral("Photos"));
  for (QDomElement element = photos.firstChildElement(); !element.isNull();
       element = element.nextSiblingElement()) {
    // Photos lacking Index or Path are skipped without a log line.
    if (!element.hasAttribute(QStringLiteral("Index")) ||
        !element.hasAttribute(QStringLiteral("Path")))
      continue;
    auto photo = std::make_unique<TPhotoItem>();
    photo->Path = element.attribute(QStringLiteral("Path"));
    photo->AlbumInfos = FAlbumInfos;
    // A bad attribute is logged and the photo is still kept with what was read before it. For
    // example, a bad Size keeps Index, but Date, comment and Infos stay at their defaults.
    try {
      photo->Index = IntegerAttribute<int32_t>(element, QStringLiteral("Index"));
      photo->Size = IntegerAttribute<int32_t>(element, QStringLiteral("Size"));
      photo->PhotoDT =
          static_cast<uint64_t>(IntegerAttribute<int64_t>(element, QStringLiteral("Date")));
      photo->Comment = RequiredAttribute(element, QStringLiteral("comment"));
      photo->Infos = ReadInfos(element);
    } catch (const std::exception& e) {
      WriteBridgeLogTagged(Tag(), QStringLiteral("ExtractPhotoItem failed.(%1 : %2 raised %3)")
                                      .arg(photo->Path, ErrorClassName(e), ErrorMessage(e)));
    }
    FAllPhotoItems.push_back(std::move(photo));
  }
  FAllPhotoCount = static_cast<int32_t>(FAllPhotoItems.size());
}

void TDllAlbumRegister::FindAlreadyRegistered() {
  TOrderedJsonArray files;
  for (const auto& photo : FAllPhotoItems) {
    // A repeated path is marked as already registered, so only its first occurrence is queried and
    // sent.
    if (FPathDictionary.contains(photo->Path)) {
      photo->AlreadyRegisted = true;
      WriteBridgeLogTagged(Tag(), QStringLiteral("Duplicate photos : %1").arg(photo->Path));
      continue;
    }
    FPathDictionary.insert(photo->Path, photo.get());
    files.Append(TOrderedJsonObject()
                     .Insert(QStringLiteral("file"), photo->Path)
                     .Insert(QStringLiteral("connectHash"), photo->ConnectHash()));
  }
  // The state query owns progress 0–20.
  SetProgressRange(0, 20);
  const std::optional<QJsonArray> answer =
      TNovaApi::GetRegisterState(FKoujiId, files, CommandCallback());
  // A command without a readable answer fails the whole registration.
  if (!answer) throw EInnerError(QStringLiteral("get-register-state failed."));
  for (const QJsonValue value : *answer) {
    const QJsonObject object = value.toObject();
    const QJsonValue path = object.value(QStringLiteral("file"));
    // Entries without a string "file" or with an unknown path are ignored.
    if (!path.isString()) continue;
    TPhotoItem* photo = FPathDictionary.value(path.toString(), nullptr);
    if (photo)
      photo->AlreadyRegisted = object.value(QStringLiteral("registered")) == QJsonValue(true);
  }
}

QString TDllAlbumRegister::DetermineAlbum() {
  // Without a tree, there is no kouji to register into.
  const std::unique_ptr<TNovaApiKouji> tree = GetBookShelfTreeEx(FKoujiId);
  if (!tree) throw EInnerError(QStringLiteral("Qkouji is not assigned."));
  TNovaApiFolder* bookrack = tree->FindBookrack(FBksName);
  if (!bookrack) bookrack = tree->Find(FBksName, TNovaApiFolderType::qftBookRack, nullptr, true);
  TOrderedJsonArray items;
  // A bookrack without an id is added to the items to register.
  if (bookrack->Id().isEmpty()) items.Append(bookrack->ToRegisterItem(nullptr));
  Report(30);

  TNovaApiAlbumInfo wanted;
  // Only as many levels as both LevelCount and the album infos allow are set.
  for (int level = 0; level < TNovaApiOrganizeInfo::LevelCount && level < FAlbumInfos.size();
       ++level)
    wanted.OrganizeInfo().SetLevel(level, FAlbumInfos[level]);
  // Three tries in turn: this search with false, then any album child whose organize info compares
  // equal, then this search with true.
  TNovaApiFolder* album = bookrack->Find(FAlbumName, TNovaApiFolderType::qftAlbum, &wanted, false);
  if (!album) {
    for (TNovaApiFolder* child : bookrack->GetChilds()) {
      if (child->FolderType() == TNovaApiFolderType::qftAlbum && child->AlbumInfo() &&
          child->AlbumInfo()->CompareOrganizeInfo(wanted.OrganizeInfo()) == 0) {
        album = child;
        break;
      }
    }
  }
  if (!album) album = bookrack->Find(FAlbumName, TNovaApiFolderType::qftAlbum, &wanted, true);
  // An album without an id is added too, with the bookrack passed along.
  if (album->Id().isEmpty()) items.Append(album->ToRegisterItem(bookrack));

  // Nothing is sent when both folders already have ids.
  if (!items.IsEmpty()) {
    SetProgressRange(40, 20);
    const std::optional<QJsonArray> answer =
        TNovaApi::RegistBookrackItems(FKoujiId, items, CommandCallback());
    if (!answer) throw EInnerError(QStringLiteral("register-bookrack-items failed."));
    const QString connectId = album->ConnectId();
    for (const QJsonValue value : *answer) {
      const QJsonObject object = value.toObject();
      const QJsonValue id = object.value(QStringLiteral("connectId"));
      // connectIds are compared ignoring case; only the album's id is taken from the answer.
      if (id.isString() && id.toString().compare(connectId, Qt::CaseInsensitive) == 0) {
        album->SetId(object.value(QStringLiteral("bookrackItemId")).toString());
        break;
      }
    }
  }
  // Stays empty when no answer entry matched the album.
  return album->Id();
}

void TDllAlbumRegister::SendPhotos() {
  TOrderedJsonArray photos;
  for (const TPhotoItem* photo : FRegistPhotoItems) {
    // Empty paths and files missing on disk are left out without counting as failures.
    if (photo->Path.isEmpty() || !QFileInfo(photo->Path).isFile()) continue;
    TOrderedJsonObject object;
    object.Insert(QStringLiteral("file"), photo->Path)
        .Insert(QStringLiteral("title"), QString())
        .Insert(QStringLiteral("isRepresentative"), false)
        .Insert(QStringLiteral("isFrequenceOfSubmission"), false)
        .Insert(QStringLiteral("sentence"),
                TOrderedJsonObject().Insert(QStringLiteral("comment"), photo->Comment))
        .Insert(QStringLiteral("connectHash"), photo->ConnectHash());
    // Each organize level becomes its own key on the photo.
    for (int level = 0; level < TNovaApiOrganizeInfo::LevelCount && level < photo->Infos.size();
         ++level)
      object.Insert(TNovaApiOrganizeInfo::Key(level), photo->Infos[level]);
    photos.Append(object);
  }
  // Sending owns progress 60–100.
  SetProgressRange(60, 40);
  const std::optional<QJsonObject> answer =
      TNovaApi::RegsitPhotoEx(FKoujiId, FAlbumId, photos, CommandCallback());
  // A set registration whose answer cannot be read may have registered anything or nothing: the
  // caller must not be told it completed.
  if (!answer) throw EInnerError(QStringLiteral("register-album-photos-set failed."));
  const QJsonArray success = answer->value(QStringLiteral("success")).toArray();
  const QJsonArray failure = answer->value(QStringLiteral("failure")).toArray();
  // Only object entries are counted as successes or failures.
  const auto countObjects = [](const QJsonArray& array) {
    return static_cast<int32_t>(std::count_if(array.begin(), array.end(),
                                              [](const QJsonValue& v) { return v.isObject(); }));
  };
  FRegistPhotoCount = countObjects(success);
  FFailedPhotoCount = countObjects(failure);
  // Logged with every failure entry: only its start, or a big answer would fill the log with
  // the same text once per failed photo.
  constexpr qsizetype kLoggedFailureChars = 4096;
  // For example, a failure list of 5000 characters is logged as its first 4096 followed by " ...
  // (5000 characters)".
  QString failureText = QString::fromUtf8(QJsonDocument(failure).toJson(QJsonDocument::Compact));
  if (failureText.size() > kLoggedFailureChars)
    failureText = failureText.left(kLoggedFailureChars) +
                  QStringLiteral(" ... (%1 characters)").arg(failureText.size());
  for (const QJsonValue value : failure) {
    if (!value.isObject()) continue;
    const QJsonObject object = value.toObject();
    const QJsonValue errorValue = object.value(QStringLiteral("error"));
    const int error = errorValue.isDouble() ? errorValue.toInt() : -1;
    const QJsonValue messageValue = object.value(QStringLiteral("errorMessage"));
    const QString message = messageValue.isString() ? messageValue.toString() : QString();
    const QString file = object.value(QStringLiteral("file")).toString();
    const TPhotoItem* refused = nullptr;
    // The last photo with that path wins; no match leaves the index at -1.
    for (const TPhotoItem* photo : FRegistPhotoItems)
      if (photo->Path == file) refused = photo;
    FFailedPhotos.push_back({refused ? refused->Index : -1, file, message});
    // The failure is recorded first. Then the first disk-space error stops the loop, so later
    // failure entries are neither recorded nor logged.
    if (error == 2 && message.contains(QLatin1String("Disk space is insufficient")))
      throw EDiskSizeError(message);
    WriteBridgeLogTagged(
        Tag(), QStringLiteral("%1 : %2 : %3 : %4")
                   .arg(QStringLiteral("failure"), QString::number(error), message, failureText));
  }
}

bool TDllAlbumRegister::WriteResult() const {
  // No ResultPath counts as success without writing anything.
  if (FResultPath.isEmpty()) return true;
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("RegistAlbumResult"));
  // Only failed photos are listed, each in an element named "_".
  for (const TFailedPhoto& photo : FFailedPhotos) {
    xml.writeStartElement(QStringLiteral("_"));
    xml.writeAttribute(QStringLiteral("Index"), QString::number(photo.Index));
    xml.writeAttribute(QStringLiteral("Path"), photo.Path);
    xml.writeAttribute(QStringLiteral("Message"), photo.Message);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  try {
    // A write error is logged and reported as false, never thrown.
    marlo::platform::WriteFileChecked(FResultPath, bytes);
    return true;
  } catch (const marlo::platform::ECheckedWriteError& e) {
    WriteBridgeLogTagged(
        Tag(), QStringLiteral("result %1 not written. (%2)").arg(FResultPath, e.Message()));
    return false;
  }
}

void TDllAlbumRegister::Execute() {
  try {
    ReadRequest();
    // With no photos, kouji id 0 or a stop request, no query runs, so every photo not marked as a
    // duplicate goes on to be registered.
    if (!FAllPhotoItems.empty() && FKoujiId != 0 && !Terminated()) FindAlreadyRegistered();
    for (const auto& photo : FAllPhotoItems) {
      if (photo->AlreadyRegisted)
        ++FAlreadyRegistedCount;
      else
        FRegistPhotoItems.push_back(photo.get());
    }
    // Once told to stop, nothing more is sent: the result then says "aborted" truthfully.
    if (!FRegistPhotoItems.empty() && !Terminated()) {
      FAlbumId = DetermineAlbum();
      Report(60);
      if (!Terminated()) SendPhotos();
    }
    // A stop request outranks everything. Completed is set even when some photos were refused,
    // since those are kept in FFailedPhotos.
    if (Terminated())
      FAborted = true;
    else if (!FRegistPhotoItems.empty())
      FCompleted = true;
    else
      FNoRegistPhoto = true;
  } catch (const std::exception& e) {
    // Told to stop while a command ran (the library unloads and ended that command): the
    // registration was aborted, not failed.
    if (Terminated()) {
      FAborted = true;
      WriteBridgeLogTagged(
          Tag(),
          QStringLiteral("aborted. (%1 raised : %2)").arg(ErrorClassName(e), ErrorMessage(e)));
      return;
    }
    FFailed = true;
    // Singles out the disk-space failure, which ResultCode reports as 201.
    FDiskSizeErrorRaised = dynamic_cast<const EDiskSizeError*>(&e) != nullptr;
    WriteBridgeLogTagged(
        Tag(), QStringLiteral("failed. (%1 raised : %2)").arg(ErrorClassName(e), ErrorMessage(e)));
  }
}

}  // namespace qorvix
