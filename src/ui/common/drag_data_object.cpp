/*
 * Builds and reads the program's drag data. The TItemDataObject constructor gathers the names of
 * the source folder, the context and the photos into a TDragPayload. EncodeDragPayload turns it
 * into little-endian bytes stamped with this process's id and its per-process token, and
 * retrieveData hands those bytes out next to file URLs and optional text. On the drop side,
 * PayloadOf decodes the bytes, refusing any payload whose id or token differ. ResolveFolderRef and
 * ResolvePhotoRef then look the named records up again in the engine's folder tree, albums and
 * calendars. StartDrag ties this together through an installed executor or a QDrag.
 */
#include "ui/common/drag_data_object.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QRandomGenerator>
#include <QUrl>
#include <QWidget>
#include <QtEndian>
#include <array>
#include <cstring>
#include <memory>

#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"
#include "imaging/byte_reader.h"

namespace marlo::ui {

using engine::TCatalogItem;
using engine::TCustomFolder;

namespace {

// The four bytes every payload starts with; DecodeDragPayload compares them with memcmp before
// reading any other field.
constexpr char kMagic[4] = {'Q', 'E', 'N', 'D'};
constexpr uint16_t kPayloadVersion = 1;
// Written as the u16 after the version; decoding as items refuses a folder payload and the
// reverse, so one payload never satisfies both HasItems and HasFolder.
constexpr uint16_t kItemsKind = 1, kFolderKind = 2;
// ProcessDragToken fills this as four 32-bit words, and EncodeDragPayload pads or cuts any token
// to exactly this length.
constexpr int kTokenSize = 16;
// Header: magic, version, kind, process id, token.
constexpr int64_t kHeaderSize = 4 + 2 + 2 + 8 + kTokenSize;

// Appends sizeof(T) bytes in little-endian order whatever the host's order, e.g.
// Put<uint16_t>(out, 1) appends 0x01 0x00.
template <class T>
void Put(QByteArray& out, T value) {
  std::array<char, sizeof(T)> bytes{};
  qToLittleEndian(value, bytes.data());
  out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// No terminator is written; the count is of UTF-8 bytes, not characters, e.g. "ab" becomes 02 00
// 00 00 'a' 'b'.
void PutString(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  Put<uint32_t>(out, static_cast<uint32_t>(utf8.size()));
  out.append(utf8);
}

QString ReadString(imaging::TByteReader& reader) {
  const uint32_t length = reader.ReadU32();
  // ReadBytes checks that the bytes are there before it allocates.
  return QString::fromUtf8(reader.ReadBytes(length));
}

// Reassembles what Put<uint64_t> wrote as two little-endian halves, low first, e.g. halves 0x2A
// and 0x1 give 0x10000002A.
uint64_t ReadU64(imaging::TByteReader& reader) {
  const uint64_t low = reader.ReadU32();
  const uint64_t high = reader.ReadU32();
  return low | (high << 32);
}

TDragFolderRef ReadFolderRef(imaging::TByteReader& reader) {
  TDragFolderRef ref;
  // A kind above dkCalendar aborts the read, so ResolveFolderRef only ever sees the four known
  // kinds from a decoded payload.
  ref.Kind = reader.ReadU8();
  if (ref.Kind > dkCalendar) imaging::ExifAbort("folder kind");
  ref.Path = ReadString(reader);
  return ref;
}

uint64_t ThisProcessId() {
  return static_cast<uint64_t>(QCoreApplication::applicationPid());
}

// A disk folder of the engine's folder tree by its exact path, without creating anything.
TCustomFolder* FindDiskFolder(const QString& path) {
  // Descends one FindChild per path segment below each matching root, e.g. root "/photos" and
  // "/photos/2020/trip" try "2020" then "trip". Null when there is no tree or path is empty.
  engine::TFolderTreeListEx* tree = engine::NorkaFolders();
  if (tree == nullptr || path.isEmpty()) return nullptr;
  std::vector<engine::TFolderRoot*> roots;
  tree->GetRoots(roots);
  for (engine::TFolderRoot* root : roots) {
    QString rootPath = root->Path();
    // With the slash added, root "/photos" does not claim "/photos2/x" as a prefix match.
    if (!rootPath.endsWith(u'/')) rootPath += u'/';
    engine::TFolder* folder = root;
    // The root itself matches without descending; any other path must lie under rootPath.
    if (path != root->Path()) {
      if (!path.startsWith(rootPath)) continue;
      const QStringList parts = path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts);
      for (const QString& part : parts) {
        folder = folder->FindChild(part);
        if (folder == nullptr) break;
      }
    }
    // Only an exact Path() match counts, so a folder reached by a different spelling of the path
    // is not returned.
    if (folder != nullptr && folder->Path() == path) return folder;
  }
  return nullptr;
}

// Maps the engine's folder kinds onto the three payload kinds; null or any other kind yields
// dkNone with an empty path.
TDragFolderRef FolderRefOf(TCustomFolder* folder) {
  TDragFolderRef ref;
  if (folder == nullptr) return ref;
  switch (folder->FolderKind()) {
    case engine::fkDiskFolder:
    case engine::fkVolumeRoot:
      ref.Kind = dkDiskFolder;
      break;
    case engine::fkAlbum:
    case engine::fkAlbumType1or3:
      ref.Kind = dkAlbum;
      break;
    case engine::fkCalendarDay:
    case engine::fkCalendarMonth:
    case engine::fkCalendarYear:
    case engine::fkCalendarRoot:
      ref.Kind = dkCalendar;
      break;
    default:
      return ref;
  }
  ref.Path = folder->GetPath();
  return ref;
}

TDragExecutor& Executor() {
  // Empty until SetDragExecutor installs one; StartDrag falls back to Qt's drag while it is empty.
  static TDragExecutor executor;
  return executor;
}

// The payload of the format in data, decoded and checked; false when it is absent or not ours.
bool PayloadOf(const QMimeData* data, bool items, TDragPayload& payload) {
  if (data == nullptr) return false;
  // The same items flag picks the format and tells the decoder which kind to expect.
  const QString format = QString::fromLatin1(items ? kItemsMimeType : kFolderMimeType);
  if (!data->hasFormat(format)) return false;
  return DecodeDragPayload(data->data(format), items, payload);
}

// The items payload when there is one, else the folder payload.
bool AnyPayloadOf(const QMimeData* data, TDragPayload& payload) {
  // Items are tried first, so photo drags yield their items payload when both formats are present.
  return PayloadOf(data, true, payload) || PayloadOf(data, false, payload);
}

}  // namespace

QByteArray ProcessDragToken() {
  // Made once per process from the system generator; a new run gets a new token even if the
  // process id is reused.
  static const QByteArray token = [] {
    std::array<quint32, kTokenSize / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), kTokenSize);
  }();
  return token;
}

QByteArray EncodeDragPayload(const TDragPayload& payload, bool items) {
  QByteArray out;
  out.append(kMagic, 4);
  Put<uint16_t>(out, kPayloadVersion);
  Put<uint16_t>(out, items ? kItemsKind : kFolderKind);
  Put<uint64_t>(out, payload.ProcessId);
  // Keeps exactly kTokenSize bytes: a shorter token is padded with zero bytes, a longer one is
  // cut.
  QByteArray token = payload.Token.left(kTokenSize);
  token.resize(kTokenSize, '\0');
  out.append(token);
  // Both refs are always written, even as dkNone with an empty path, so the decoder reads a fixed
  // pair.
  for (const TDragFolderRef* ref : {&payload.Folder, &payload.Context}) {
    Put<uint8_t>(out, ref->Kind);
    PutString(out, ref->Path);
  }
  // Owner folders once each; the photos refer to them by index.
  QStringList owners;
  std::vector<uint32_t> ownerOf;
  ownerOf.reserve(payload.Photos.size());
  for (const TDragPhotoRef& photo : payload.Photos) {
    // Linear lookup; e.g. photos in folders A, B, A give owners [A, B] and indexes 0, 1, 0.
    qsizetype index = owners.indexOf(photo.FolderPath);
    if (index < 0) {
      index = owners.size();
      owners << photo.FolderPath;
    }
    ownerOf.push_back(static_cast<uint32_t>(index));
  }
  // The owner table precedes the photos so the decoder can check every index against ownerCount.
  Put<uint32_t>(out, static_cast<uint32_t>(owners.size()));
  for (const QString& owner : owners) PutString(out, owner);
  Put<uint32_t>(out, static_cast<uint32_t>(payload.Photos.size()));
  for (size_t i = 0; i < payload.Photos.size(); ++i) {
    Put<uint32_t>(out, ownerOf[i]);
    PutString(out, payload.Photos[i].FileName);
  }
  return out;
}

bool DecodeDragPayload(const QByteArray& bytes, bool items, TDragPayload& out) {
  // Reset first, so out is empty on every false return; the result is built locally and moved out
  // only after the last check.
  out = TDragPayload();
  // A byte array shorter than the fixed header is refused before any read.
  if (bytes.size() < kHeaderSize) return false;
  try {
    core::TMemoryStream stream(bytes);
    imaging::TByteReader reader(stream);
    char magic[4];
    reader.Read(magic, 4);
    if (std::memcmp(magic, kMagic, 4) != 0) return false;
    if (reader.ReadU16() != kPayloadVersion) return false;
    if (reader.ReadU16() != (items ? kItemsKind : kFolderKind)) return false;
    TDragPayload payload;
    payload.ProcessId = ReadU64(reader);
    payload.Token = reader.ReadBytes(kTokenSize);
    // Nothing of another process (or of an earlier run that used the same id) is read further.
    if (payload.ProcessId != ThisProcessId() || payload.Token != ProcessDragToken()) return false;
    payload.Folder = ReadFolderRef(reader);
    payload.Context = ReadFolderRef(reader);
    // Every owner takes at least 4 bytes and every photo 8: counts beyond that are damage.
    const uint32_t ownerCount = reader.ReadU32();
    // E.g. with 40 bytes left at most 10 owners can be claimed; a larger count is refused before
    // any string is read.
    if (ownerCount > reader.Remaining() / 4) return false;
    QStringList owners;
    for (uint32_t i = 0; i < ownerCount; ++i) owners << ReadString(reader);
    const uint32_t photoCount = reader.ReadU32();
    // Bounding photoCount by the bytes left also bounds the reserve below.
    if (photoCount > reader.Remaining() / 8) return false;
    // A folder payload carries no photos.
    if (!items && photoCount != 0) return false;
    payload.Photos.reserve(photoCount);
    for (uint32_t i = 0; i < photoCount; ++i) {
      const uint32_t owner = reader.ReadU32();
      // An index outside the owner table is damage; checking it keeps owners[owner] in range.
      if (owner >= ownerCount) return false;
      payload.Photos.push_back({owners[owner], ReadString(reader)});
    }
    // Trailing bytes invalidate the payload, so only an exact encoding is accepted.
    if (reader.Remaining() != 0) return false;
    out = std::move(payload);
    return true;
  } catch (const ENorkaException&) {
    // A failed read raised as ENorkaException gives false with out left reset.
    return false;
  }
}

TDragFolderRef MakeFolderRef(TCustomFolder* folder) {
  return FolderRefOf(folder);
}

TCustomFolder* ResolveFolderRef(const TDragFolderRef& ref) {
  switch (ref.Kind) {
    case dkDiskFolder:
      return FindDiskFolder(ref.Path);
    case dkAlbum: {
      // Without an album list, no album ref resolves.
      if (engine::NorkaAlbums() == nullptr) return nullptr;
      engine::TAlbum* album = engine::NorkaAlbums()->FindAlbumByPath(ref.Path);
      // Names are found ignoring case: the album must still carry exactly this path.
      if (album == nullptr || album->IsDeleted() || album->GetPath() != ref.Path) return nullptr;
      return album;
    }
    case dkCalendar: {
      if (engine::NorkaCalendars() == nullptr) return nullptr;
      engine::TCalendarRoot* root = engine::NorkaCalendars();
      // The calendar root matches directly; other nodes go through FindNodeByPath with the same
      // exact-path check as albums.
      if (root->GetPath() == ref.Path) return root;
      engine::TCalendar* node = root->FindNodeByPath(ref.Path);
      return node != nullptr && node->GetPath() == ref.Path ? node : nullptr;
    }
    default:
      return nullptr;
  }
}

TCatalogItem* ResolvePhotoRef(const TDragPhotoRef& ref) {
  // Only a disk folder (TFolder) owns photos; an album or calendar at that path yields null.
  auto* folder = dynamic_cast<engine::TFolder*>(FindDiskFolder(ref.FolderPath));
  if (folder == nullptr || ref.FileName.isEmpty()) return nullptr;
  return folder->FindItem(ref.FileName);
}

// ---- the data object ----------------------------------------------------------------------

TItemDataObject::TItemDataObject(TCustomFolder* folder, TCustomFolder* context,
                                 const std::vector<TCatalogItem*>& photos) {
  TDragPayload payload;
  payload.ProcessId = ThisProcessId();
  payload.Token = ProcessDragToken();
  payload.Folder = FolderRefOf(folder);
  payload.Context = FolderRefOf(context);
  for (TCatalogItem* photo : photos) {
    // Null photos are skipped for both the payload and the file names, keeping the two in step.
    if (photo == nullptr) continue;
    engine::TFolder* owner = photo->Owner();
    // A photo without an owner gets an empty folder path, which FindDiskFolder never resolves.
    payload.Photos.push_back({owner != nullptr ? owner->Path() : QString(), photo->FileName()});
    FFileNames << photo->FullPath();
  }
  // The format follows the surviving photos: with only null photos the drag becomes a folder drag.
  const bool items = !payload.Photos.empty();
  if (!items && folder != nullptr) {
    const int kind = folder->FolderKind();
    if (kind == engine::fkDiskFolder || kind == engine::fkVolumeRoot) {
      FFileNames << folder->GetPath();
    } else if (auto* album = dynamic_cast<engine::TAlbum*>(folder);
               album != nullptr && album->AlbumType() == 9) {
      // A destination folder is no file: other programs get its Location as text.
      FText = album->Location();
    }
  }
  // Everything is rendered now, so retrieveData only reads stored members and never touches engine
  // records.
  FPayload = EncodeDragPayload(payload, items);
  // The URI list is always offered, even when FFileNames is empty.
  FFormats << QString::fromLatin1(kUriListMimeType)
           << QString::fromLatin1(items ? kItemsMimeType : kFolderMimeType);
  if (!FText.isEmpty()) FFormats << QStringLiteral("text/plain");
}

QStringList TItemDataObject::formats() const {
  return FFormats;
}

bool TItemDataObject::hasFormat(const QString& mimeType) const {
  return FFormats.contains(mimeType);
}

// Unoffered formats give an empty QVariant; the private format falls through to the payload bytes
// at the end.
QVariant TItemDataObject::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!FFormats.contains(mimeType)) return {};
  // Callers asking for bytes get the wire form; others get typed values (URLs or a string).
  const bool wantsBytes = type.id() == QMetaType::QByteArray;
  if (mimeType == QLatin1String(kUriListMimeType)) {
    QList<QVariant> urls;
    QByteArray lines;
    for (const QString& name : FFileNames) {
      const QUrl url = QUrl::fromLocalFile(name);
      urls << url;
      // text/uri-list lines end with CRLF.
      lines += url.toEncoded() + "\r\n";
    }
    if (wantsBytes) return lines;
    return urls;
  }
  if (mimeType == QLatin1String("text/plain")) {
    if (wantsBytes) return FText.toUtf8();
    return FText;
  }
  return FPayload;
}

// ---- reading a drag's data ----------------------------------------------------------------

bool HasItems(const QMimeData* data) {
  TDragPayload payload;
  // Full decoding means a payload of another process counts as absent.
  return PayloadOf(data, true, payload);
}

bool HasFolder(const QMimeData* data) {
  TDragPayload payload;
  return PayloadOf(data, false, payload);
}

int DataObjectToItems(const QMimeData* data, TCustomFolder** folder,
                      std::vector<TCatalogItem*>* photos) {
  if (photos == nullptr)
    throw ECatalogDNDException(QStringLiteral("DataObjectToItems に渡されたRetItems は無効です。"));
  // Outputs are cleared before decoding, so a refused payload leaves them empty.
  photos->clear();
  if (folder != nullptr) *folder = nullptr;
  TDragPayload payload;
  if (!PayloadOf(data, true, payload)) return 0;
  if (folder != nullptr) *folder = ResolveFolderRef(payload.Folder);
  // Photos whose folder or file is gone are dropped, so the count may be below the payload's.
  for (const TDragPhotoRef& ref : payload.Photos)
    if (TCatalogItem* photo = ResolvePhotoRef(ref)) photos->push_back(photo);
  return static_cast<int>(photos->size());
}

TCustomFolder* DataObjectToFolder(const QMimeData* data) {
  TDragPayload payload;
  // The Folder ref is taken from whichever payload decodes; an unresolvable record gives null.
  return AnyPayloadOf(data, payload) ? ResolveFolderRef(payload.Folder) : nullptr;
}

TCustomFolder* DataObjectToContext(const QMimeData* data) {
  TDragPayload payload;
  return AnyPayloadOf(data, payload) ? ResolveFolderRef(payload.Context) : nullptr;
}

Qt::DropAction KeyboardDropEffect(Qt::KeyboardModifiers modifiers, bool rightButton) {
  // E.g. Shift alone gives move; Ctrl or the right button gives copy.
  if ((modifiers & Qt::ControlModifier) != 0 || rightButton) return Qt::CopyAction;
  return Qt::MoveAction;
}

void AcceptWithKeyboardEffect(QDropEvent* event) {
  const Qt::DropAction effect =
      KeyboardDropEffect(event->modifiers(), (event->buttons() & Qt::RightButton) != 0);
  // When the source does not allow the keyboard's effect, Qt's proposed action is accepted
  // instead.
  if ((event->possibleActions() & effect) == 0) {
    event->acceptProposedAction();
    return;
  }
  event->setDropAction(effect);
  event->accept();
}

void SetDragExecutor(TDragExecutor executor) {
  Executor() = std::move(executor);
}

Qt::DropAction StartDrag(QWidget* source, TCustomFolder* folder, TCustomFolder* context,
                         const std::vector<TCatalogItem*>& photos) {
  // With an executor the data is freed when StartDrag returns, which is why an executor may use it
  // only during the call.
  auto data = std::make_unique<TItemDataObject>(folder, context, photos);
  const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  if (Executor()) return Executor()(source, data.get(), allowed);
  // The drag owns the data and is freed by Qt once the drag loop has ended.
  auto* drag = new QDrag(source);
  // Ownership of the data passes to the QDrag here.
  drag->setMimeData(data.release());
  // Move is the default action when the target proposes none of its own.
  return drag->exec(allowed, Qt::MoveAction);
}

}  // namespace marlo::ui
