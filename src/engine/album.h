#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/custom_folder.h"

namespace marlo::engine {

class TCatalogItem;
class TAlbumList;

// Album types (the type byte of every album; index of the list's roots).
inline constexpr int kAlbumTypeCount = 14;
inline constexpr int atUnknown = 13;  // also "any type" where an operation takes a type filter
inline constexpr uint16_t kAllAlbumTypes = 0x3FFF;
// "アルバム" … "不明" for 0..13, "Error" for any other value.
QString AlbumTypeName(int type);

// One member of an album: refers to a photo record without owning it. Owned by its album (in the
// members or the removed members) until the album is freed; fields are guarded by the album's
// lock. Item is none only between loading and linking.
struct TAlbumItem {
  int16_t TrayOrder = -1;  // persisted, never changed here
  int32_t ItemID = 0;      // the photo's item ID as of the last save
  int32_t Value = 0;       // given by whoever added the member; kept, copied, persisted
  TCatalogItem* Item = nullptr;
};

// A virtual folder: a named node of one album tree whose members refer to photo records.
// Owns its members, removed members, children and detached (deleted) children; all are freed
// with the album. An album is owned by its parent (children, or detached children once deleted);
// the fourteen roots are owned by the album list.
//
// Threads: every field and list is guarded by the album's own lock; no operation holds it while
// taking another album's lock or a photo's lock (photo locks come first, see TCustomFolder),
// except that FindOrCreateChild creates the child under the parent's lock. Any thread may read
// (listing threads do); every change of the tree, names, members or registrations is made on the
// main thread. Events go out after the lock is released.
class TAlbum : public TCustomFolder {
 public:
  static constexpr int32_t kStreamVersion = 1536;
  // Deepest child nesting a stream may claim; destination trees are five levels deep, so a
  // deeper record is damage and ends the read.
  static constexpr int kMaxReadDepth = 64;
  // Deepest level an album may have (a list root is level 1): no album is made or moved deeper,
  // so that every tree that is written also reads back.
  static constexpr int kMaxLevel = kMaxReadDepth;

  // The level of this album: 1 for a root, one more per parent.
  int Level() const;
  // Levels of the sub-tree below and including this album: 1 without children.
  int SubtreeDepth() const;

  // Attaches to parent (none for a root), takes a name unique among the siblings, then sends
  // futCreated through handler. Main thread.
  TAlbum(TAlbum* parent, const TFolderChangeHandler& handler, const QString& name,
         const QString& location, uint8_t albumType);
  ~TAlbum() override;

  QString ClassName() const override { return QStringLiteral("TAlbum"); }
  int FolderKind() const override;
  QString GetDisplayName() const override { return Name(); }
  QString GetPath() const override;
  bool HasChildren() const override;
  TCustomFolder* GetParent() const override { return Parent(); }
  int ImageIndex() const override { return AlbumType(); }
  QString GetTypeName() const override { return AlbumTypeName(AlbumType()); }
  int ItemCount() const override;
  int CountOfKinds(imaging::TFileKindSet kinds) const override;
  int NewCount() const override;
  int RetakeCount() const override;
  int CopiedCount() const override;
  int VisibleCount() const override;
  bool IsDescendantOf(const TCustomFolder* folder) const override;
  // Appends the children of types 0..13 in attach order.
  void GetChildren(std::vector<TCustomFolder*>& list) const override;
  // Replaces the list's content by the detached children.
  void GetDetachedChildren(std::vector<TCustomFolder*>& list) const override;
  // Purges the members first; photos in member order.
  void GetItems(std::vector<TCatalogItem*>& list) const override;
  void GetItemsOfKinds(imaging::TFileKindSet kinds,
                       std::vector<TCatalogItem*>& list) const override;
  void SetChangeHandler(const TFolderChangeHandler& handler) override;
  void ClearNewFlags() override;

  uint8_t AlbumType() const;
  QString Name() const;
  QString Location() const;
  void SetLocation(const QString& location);
  TAlbum* Parent() const;
  uint8_t ReservedByte() const;
  // Persisted as it is; the sorting keys of destination folders live here (projects layer).
  void SetReservedByte(uint8_t value);
  QString FirstReservedText() const;
  QString SecondReservedText() const;

  // "\" becomes "-"; below a parent, "(1)", "(2)", … is appended until no sibling has the name.
  QString MakeUniqueName(const QString& name) const;
  // Nothing when the unique form equals the present name ignoring case; else futRenamed.
  void SetName(const QString& name);
  // Locale comparison ignoring case.
  bool NameEquals(const QString& text) const;
  // Moves the album under newParent (appended last), sends futParentChanged (argument: the old
  // parent) and makes the name unique there (futRenamed on a clash). Refused (false, nothing
  // changed, no event) when newParent is none, the album itself or one of its descendants, when
  // the album is a root of the list or has been deleted, or when its sub-tree would reach below
  // kMaxLevel. True also when newParent is the parent.
  bool SetParent(TAlbum* newParent);
  // The child of that name; created when there is none, unless this album is of kMaxLevel (then
  // none).
  TAlbum* FindOrCreateChild(const QString& name);
  // Moves a child to the detached children; nothing for an album that is no child.
  void DetachChild(TAlbum* child);
  int ChildCount() const;
  TAlbum* ChildAt(int index) const;  // none out of range
  TAlbum* FirstChild() const;
  TAlbum* NextChild(const TAlbum* child) const;  // none past the last or for a non-child
  // Appends the children whose type t < 16 has bit t set in mask.
  void GetChildrenOfTypes(uint16_t mask, std::vector<TCustomFolder*>& list) const;
  // True once the album sits in its parent's detached children.
  bool IsDeleted() const;

  // Members, sorted by photo identity. The returned records stay valid until the album is freed.
  TAlbumItem* FindMember(const TCatalogItem* photo) const;
  // The existing member unchanged, or a new one (item ID from the photo, tray order -1).
  TAlbumItem* AddMember(TCatalogItem* photo, int32_t value);
  // Appends without keeping the order; SortMembers must follow.
  TAlbumItem* AppendMember(TCatalogItem* photo, int32_t value);
  // Moves the photo's member to the removed members; its former index, or -1.
  int RemoveMember(const TCatalogItem* photo);
  // Clears the list and appends the member records whose photo's kind is in kinds (nothing at
  // all for an empty set).
  void GetMembersOfKinds(imaging::TFileKindSet kinds, std::vector<TAlbumItem*>& list) const;
  void SortMembers(bool recurse);
  // Moves members without a photo or with a deleted photo to the removed members.
  void PurgeMembers() const;
  // Deletes the children, clears this type's registration from every member photo, detaches
  // itself from the parent and sends futDeleted. The album keeps its members. With
  // keepMemberRecords (albums of a session, pruned before a save) the photos lose only the
  // registration slot that points at this album; their retake request, copy state and marks,
  // which belong to other albums, stay.
  void Delete(bool keepMemberRecords = false);
  // After loading: items[i] is the photo with item ID i. Members whose ID finds no photo are
  // removed; photos of types 7..9 get this album in their slot. Recurses into the children.
  void LinkMembers(const std::vector<TCatalogItem*>& items);

  // Writes the album and its sub-tree into buffer, moving the buffer's content to file whenever
  // it passes TFolder::kFlushThreshold after an album's members.
  void WriteTo(core::TStream& file, core::TStream& buffer);
  // Reads a record (current or old layout). False when the data was damaged: the read stops
  // quietly and what was read stays (also a partly read child). Never raises for bad data.
  bool ReadFrom(core::TStream& stream);
  // The old member-only record of versions 10..12 (no flags, planned count or children).
  bool ReadOldRecord(core::TStream& stream);

 private:
  friend class TAlbumList;

  struct TMemberSnapshot {
    TAlbumItem* Member;
    TCatalogItem* Item;
  };
  std::vector<TMemberSnapshot> MembersCopy() const;
  std::vector<TAlbum*> ChildrenCopy() const;
  template <class Pred>
  int CountMembers(Pred pred) const;
  size_t MemberLowerBound(const TCatalogItem* photo) const;
  void SortMembersLocked();
  bool RemoveChild(TAlbum* child);
  bool ReadBody(core::TStream& stream, int32_t version);

  uint8_t FAlbumType = 0;
  QString FName;
  QString FLocation;
  TAlbum* FParent = nullptr;
  mutable std::vector<TAlbumItem*> FMembers;  // purged by const readers
  mutable std::vector<TAlbumItem*> FRemovedMembers;
  std::vector<TAlbum*> FChildren;
  std::vector<TAlbum*> FDetachedChildren;
  QString FSecondReservedText;
  QString FFirstReservedText;
  uint8_t FReservedByte = 0;
  bool FListRoot = false;  // set by the album list for its fourteen roots
};

}  // namespace marlo::engine
