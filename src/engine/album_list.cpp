/*
 * Keeps the fourteen root albums, one per album type, and routes the change events of the albums
 * to one handler. DispatchProc takes its context as the list and passes each event to
 * DispatchChange, which calls the handler stored by SetChangeHandler. Paths name albums by
 * backslash-separated parts, compared ignoring case. Saving writes a header and then each root's
 * sub-tree in type order. Loading reads the roots in that same order; for an older version it
 * builds loose albums and moves each one under the root of its type.
 */
#include "engine/album_list.h"

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <memory>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_master.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

TAlbumList::TAlbumList() {
  CreateAlbumMaster();
  for (int type = 0; type < kAlbumTypeCount; ++type) {
    const QString name = AlbumTypeName(type);
    auto* root = new TAlbum(nullptr, DispatchHandler(), name,
                            name + QStringLiteral("を格納します。"), static_cast<uint8_t>(type));
    // Marked as a list root so that SetParent refuses to move it.
    root->FListRoot = true;
    FRoots[static_cast<size_t>(type)] = root;
  }
}

TAlbumList::~TAlbumList() {
  try {
    // With the handler cleared, nothing sent while the albums are freed reaches the old handler.
    SetChangeHandler(TFolderChangeHandler());
  } catch (const ENorkaException& e) {
    // Freeing goes on: the roots and the master must not outlive the list.
    qWarning("TAlbumList: %s", e.what());
  }
  // The master's queue and its watcher refer to albums without owning them: they go first.
  FreeAlbumMaster();
  for (TAlbum*& root : FRoots) {
    delete root;
    root = nullptr;
  }
}

// Callers walk this copy so that they never hold the list's lock while the albums take their own
// locks.
std::array<TAlbum*, kAlbumTypeCount> TAlbumList::RootsCopy() const {
  std::lock_guard guard(FLock);
  return FRoots;
}

TAlbum* TAlbumList::GetRootAlbum(int type) const {
  if (type < 0 || type >= kAlbumTypeCount) return nullptr;
  std::lock_guard guard(FLock);
  return FRoots[static_cast<size_t>(type)];
}

bool TAlbumList::IsRootAlbum(const TCustomFolder* album) const {
  if (album == nullptr) return false;
  std::lock_guard guard(FLock);
  return std::find(FRoots.begin(), FRoots.end(), album) != FRoots.end();
}

void TAlbumList::SetChangeHandler(const TFolderChangeHandler& handler) {
  // The handler is stored as InstallAlbumHandler leaves it. The roots get the dispatch handler
  // only when that result is assigned, and no handler otherwise.
  TFolderChangeHandler installed = handler;
  InstallAlbumHandler(installed);
  {
    std::lock_guard guard(FLock);
    FHandler = installed;
  }
  // Handed on outside the list's lock: the albums take their own locks.
  const TFolderChangeHandler rootHandler =
      installed.Assigned() ? DispatchHandler() : TFolderChangeHandler();
  for (TAlbum* root : RootsCopy()) root->SetChangeHandler(rootHandler);
}

void TAlbumList::DispatchChange(TCustomFolder* folder, TFolderUpdateType code, intptr_t argument) {
  std::lock_guard guard(FLock);
  // The handler runs while the list's lock is held, so SetChangeHandler cannot swap it in the
  // middle of a call.
  if (FHandler.Assigned()) FHandler.Proc(FHandler.Context, folder, code, argument);
}

void TAlbumList::DispatchProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                              intptr_t argument) {
  static_cast<TAlbumList*>(context)->DispatchChange(folder, code, argument);
}

TAlbum* TAlbumList::FindChildByName(const TAlbum* album, const QString& name) {
  if (album == nullptr) return nullptr;
  std::vector<TCustomFolder*> children;
  album->GetChildren(children);
  for (TCustomFolder* child : children) {
    auto* childAlbum = static_cast<TAlbum*>(child);
    if (childAlbum->NameEquals(name)) return childAlbum;
  }
  return nullptr;
}

TAlbum* TAlbumList::FindAlbumByPath(const QString& path) const {
  // Empty parts are dropped, so "\X\\Y\" gives X then Y. The first part must name a root; any part
  // that matches no child gives none.
  const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return nullptr;
  TAlbum* album = nullptr;
  for (TAlbum* root : RootsCopy()) {
    if (root->NameEquals(parts.front())) {
      album = root;
      break;
    }
  }
  for (qsizetype i = 1; album != nullptr && i < parts.size(); ++i)
    album = FindChildByName(album, parts[i]);
  return album;
}

TAlbum* TAlbumList::FindOrCreateAlbumByPath(int type, const QString& path) {
  // The path has no root part: every part is found or created below the root of type, and a
  // created child takes its parent's type. An invalid type, or a parent already at kMaxLevel,
  // gives none.
  const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return nullptr;
  TAlbum* album = GetRootAlbum(type);
  for (qsizetype i = 0; album != nullptr && i < parts.size(); ++i)
    album = album->FindOrCreateChild(parts[i]);
  return album;
}

TAlbum* TAlbumList::CreateAlbum(TAlbum* parent, int type, const QString& name,
                                const QString& location) {
  // A parent at level 64 would give a child at level 65, so it is refused.
  if (parent == nullptr || parent->Level() >= TAlbum::kMaxLevel) return nullptr;
  return new TAlbum(parent, DispatchHandler(), name, location, static_cast<uint8_t>(type));
}

TAlbum* TAlbumList::CopyAlbum(TAlbum* targetParent, TAlbum* source, bool recurse) {
  if (targetParent == nullptr || source == nullptr) return nullptr;
  // A copy into the source's own sub-tree would copy the albums it creates, without end.
  if (targetParent == source || targetParent->IsDescendantOf(source)) return nullptr;
  // Example: a target at level 3 and a source whose sub-tree is 2 deep give 5, which is allowed.
  // Without recurse only the copy itself counts, as 1.
  if (targetParent->Level() + (recurse ? source->SubtreeDepth() : 1) > TAlbum::kMaxLevel)
    return nullptr;
  // On an exception the result is none, but the albums created before the failure stay attached to
  // the tree.
  try {
    return CopyTree(targetParent, source, recurse);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TAlbum* TAlbumList::CopyTree(TAlbum* targetParent, TAlbum* source, bool recurse) {
  // The copy takes the source's type, name and location. Its name is then made unique among the
  // target's children.
  TAlbum* copy = CreateAlbum(targetParent, source->AlbumType(), source->Name(), source->Location());
  std::vector<TAlbumItem*> members;
  source->GetMembersOfKinds(imaging::fksJpegOnly, members);
  for (const TAlbumItem* member : members) copy->AppendMember(member->Item, member->Value);
  // The members were appended out of order, so they are sorted once here.
  copy->SortMembers(false);
  if (recurse) {
    std::vector<TCustomFolder*> children;
    source->GetChildren(children);
    // The children are listed before the copy gains any of its own. The target is outside the
    // source's sub-tree, so the new copies never appear in this list.
    for (TCustomFolder* child : children) CopyTree(copy, static_cast<TAlbum*>(child), true);
  }
  return copy;
}

bool TAlbumList::TryDeleteAlbum(TAlbum* album, bool keepMemberRecords) {
  // Only a leaf that is not a root and not already deleted can go.
  if (album == nullptr || IsRootAlbum(album) || album->HasChildren() || album->IsDeleted())
    return false;
  album->Delete(keepMemberRecords);
  return true;
}

// Children are pruned first. A parent whose children were all deleted then has none left (deleted
// ones sit in its detached list) and can go too. For example, album A with one child B of the same
// type gives a count of 2. atUnknown matches every type.
int TAlbumList::PruneAlbums(TAlbum* album, int type, bool keepMemberRecords) {
  if (album == nullptr) return 0;
  std::vector<TCustomFolder*> children;
  album->GetChildren(children);
  int count = 0;
  for (TCustomFolder* child : children)
    count += PruneAlbums(static_cast<TAlbum*>(child), type, keepMemberRecords);
  if ((type == atUnknown || type == album->AlbumType()) && TryDeleteAlbum(album, keepMemberRecords))
    ++count;
  return count;
}

void TAlbumList::LinkItems(const std::vector<TCatalogItem*>& items) {
  for (TAlbum* root : RootsCopy()) root->LinkMembers(items);
}

void TAlbumList::WriteTo(core::TStream& file) {
  core::TMemoryStream buffer;
  buffer.SetSize(kWriteBufferSize);
  buffer.SetPosition(0);
  WriteValue<int32_t>(buffer, kStreamVersion);
  WriteValue<int32_t>(buffer, 0);  // album count: read by the old layout only
  WriteValue<double>(buffer, core::QDateTimeToDateTime(QDateTime::currentDateTime()));
  for (TAlbum* root : RootsCopy()) root->WriteTo(file, buffer);
  // Moves what is left in the buffer to the file.
  TFolder::FlushWriteBuffer(file, buffer);
}

bool TAlbumList::ReadFrom(core::TStream& stream) {
  int32_t version = 0, albumCount = 0;
  try {
    version = ReadValue<int32_t>(stream);
    albumCount = ReadValue<int32_t>(stream);
    ReadValue<double>(stream);  // time of saving
  } catch (const ENorkaException&) {
    return false;
  }
  // Any stored version below the current one is read as the old layout, where the album count is
  // used.
  if (version < kStreamVersion) return ReadOldLayout(stream, albumCount);
  // Each root keeps its object and type and takes the rest from its record.
  for (TAlbum* root : RootsCopy())
    if (!root->ReadFrom(stream)) return false;
  return true;
}

bool TAlbumList::ReadOldLayout(core::TStream& stream, int32_t albumCount) {
  // The loop stops at the stored count or at the end of the stream, whichever comes first.
  for (int32_t i = 0; i < albumCount && stream.Position() < stream.Size(); ++i) {
    // Without a handler until it is attached, so that no event names an album that a failing
    // read frees again.
    auto album = std::make_unique<TAlbum>(nullptr, TFolderChangeHandler(), QString(), QString(),
                                          static_cast<uint8_t>(atUnknown));
    // The unique_ptr frees the album that failed to read.
    if (!album->ReadOldRecord(stream)) return false;
    int type = album->AlbumType();
    if (type >= kAlbumTypeCount) {
      // No root for this type: kept as an album of unknown type, where it is shown and saved.
      std::lock_guard guard(album->FLock);
      album->FAlbumType = static_cast<uint8_t>(atUnknown);
      type = atUnknown;
    }
    TAlbum* attached = album.release();
    // A fresh album is never a root or deleted, and a root is below nothing, so the move to the
    // root passes its checks. Its events, including a rename on a name clash, reach no handler
    // because the handler is set only on the next line.
    attached->SetParent(GetRootAlbum(type));
    attached->SetChangeHandler(DispatchHandler());
  }
  return true;
}

}  // namespace marlo::engine
