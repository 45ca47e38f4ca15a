#pragma once

// What the program's drags carry. Inside the program a drag names photos of one folder, or one
// folder, through two private MIME types whose payload is valid only in this process: it holds
// this process's id and a random token made once per process, then *names* the records (folder
// kind and path, each photo's owner folder and file name) instead of addresses, so a drop looks
// the records up again and never touches memory a payload claims. Another process's payload, a
// stale or a damaged one is refused. Other programs get the files as "text/uri-list".
//
// Threads: everything here runs on the UI thread (drags run inside Qt's drag loop there).

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/exception.h"

class QDropEvent;
class QWidget;

namespace marlo::engine {
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::ui {

MARLO_DECLARE_EXCEPTION(ECatalogDNDException, ENorkaException);

// The private formats: photos from one folder, and one folder.
inline constexpr const char* kItemsMimeType = "application/x-qend-dataobject-items";
inline constexpr const char* kFolderMimeType = "application/x-qend-dataobject-folder";
inline constexpr const char* kUriListMimeType = "text/uri-list";

// The decoded form of a private payload: names only, nothing resolved yet.
struct TDragFolderRef {
  uint8_t Kind = 0;  // dkNone, dkDiskFolder, dkAlbum, dkCalendar
  QString Path;
};
inline constexpr uint8_t dkNone = 0, dkDiskFolder = 1, dkAlbum = 2, dkCalendar = 3;
struct TDragPhotoRef {
  QString FolderPath;  // the owning disk folder
  QString FileName;
};
struct TDragPayload {
  uint64_t ProcessId = 0;
  QByteArray Token;
  TDragFolderRef Folder;
  TDragFolderRef Context;
  std::vector<TDragPhotoRef> Photos;
};

// The random token of this process (16 bytes, made on first use).
QByteArray ProcessDragToken();
// The payload layout (little-endian): "QEND", u16 version, u16 kind (1 items, 2 folder), u64
// process id, 16 token bytes, the folder and the context (u8 kind + string), u32 owner folder
// count and their paths, u32 photo count and per photo u32 owner index + file name; strings
// are u32 byte length + UTF-8.
QByteArray EncodeDragPayload(const TDragPayload& payload, bool items);
// False for anything short, damaged, oversized, of another kind, another process or another
// token; out is then left empty.
bool DecodeDragPayload(const QByteArray& bytes, bool items, TDragPayload& out);

// A folder's name for a payload (none for none), and the live record it names (none when it is
// gone). Photos are found in their disk folder by exact file name.
TDragFolderRef MakeFolderRef(engine::TCustomFolder* folder);
engine::TCustomFolder* ResolveFolderRef(const TDragFolderRef& ref);
engine::TCatalogItem* ResolvePhotoRef(const TDragPhotoRef& ref);

// The data object of a drag: the source folder, a context given by the starter (the
// destination root for folder drags, none for photo drags) and the photos (copied, empty
// entries removed). Its formats: "text/uri-list" first, then the items format when photos were
// given, else the folder format. Everything is rendered when it is made, while the records are
// surely alive. Owned by the drag (QDrag) that carries it.
class TItemDataObject : public QMimeData {
  Q_OBJECT
 public:
  TItemDataObject(engine::TCustomFolder* folder, engine::TCustomFolder* context,
                  const std::vector<engine::TCatalogItem*>& photos);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // The names offered to other programs: the photos' full paths; without photos the folder's
  // path when it is a disk folder; none otherwise.
  const QStringList& FileNames() const { return FFileNames; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  QStringList FFormats;
  QStringList FFileNames;
  QByteArray FPayload;
  QString FText;  // a destination folder's Location, for programs that take text
};

// The data carries the private items / folder format with a payload of this process.
bool HasItems(const QMimeData* data);
bool HasFolder(const QMimeData* data);
// Clears photos and fills it, and folder, from the items format; returns the number of photos
// found alive (0 without the format or with a payload that is not ours). Raises
// ECatalogDNDException when photos is none.
int DataObjectToItems(const QMimeData* data, engine::TCustomFolder** folder,
                      std::vector<engine::TCatalogItem*>* photos);
// The source folder / the context: from the items format, else the folder format; none when
// neither is there (or the record is gone).
engine::TCustomFolder* DataObjectToFolder(const QMimeData* data);
engine::TCustomFolder* DataObjectToContext(const QMimeData* data);

// The effect a drop target proposes from the keyboard: Ctrl held → copy; else a drag made with
// the right button → copy; else move.
Qt::DropAction KeyboardDropEffect(Qt::KeyboardModifiers modifiers, bool rightButton);
// Accepts a drag or drop event with the keyboard's effect (the proposed action when the source
// does not allow that one).
void AcceptWithKeyboardEffect(QDropEvent* event);

// Runs a drag of data from source allowing copy, move and link and answers the effect the
// target chose (Qt::IgnoreAction when the drag was cancelled or refused). data lives for the
// call only. Tests replace it: Qt's drag loop waits for the real mouse.
using TDragExecutor =
    std::function<Qt::DropAction(QWidget* source, QMimeData* data, Qt::DropActions allowed)>;
void SetDragExecutor(TDragExecutor executor);  // none restores Qt's drag
// Makes the data object and runs the drag; answers the drop effect.
Qt::DropAction StartDrag(QWidget* source, engine::TCustomFolder* folder,
                         engine::TCustomFolder* context,
                         const std::vector<engine::TCatalogItem*>& photos);

}  // namespace marlo::ui
