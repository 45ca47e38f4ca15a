#include "engine/album.h"

#include <algorithm>

#include "core/file_functions.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

QString AlbumTypeName(int type) {
  static const char16_t* const kNames[kAlbumTypeCount] = {
      u"アルバム",     u"類似画像検索", u"File情報検索", u"同位置検索", u"インデックス検索",
      u"Exif情報検索", u"トレイ",       u"仕分用",       u"検査用",     u"仕分先",
      u"WORK4",        u"WORK5",        u"WORK6",        u"不明"};
  if (type < 0 || type >= kAlbumTypeCount) return QStringLiteral("Error");
  return QString::fromUtf16(kNames[type]);
}

TAlbum::TAlbum(TAlbum* parent, const TFolderChangeHandler& handler, const QString& name,
               const QString& location, uint8_t albumType)
    : FAlbumType(albumType) {
  // Attaching first lets the name be made unique among the new siblings. Nothing is sent before
  // the handler is set, so the album announces itself by futCreated alone.
  if (parent != nullptr) {
    FParent = parent;
    std::lock_guard guard(parent->FLock);
    parent->FChildren.push_back(this);
  }
  SetName(name);
  SetLocation(location);
  SetChangeHandler(handler);
  DoChanged(TFolderUpdateType::futCreated, 0);
}

TAlbum::~TAlbum() {
  for (auto* list : {&FMembers, &FRemovedMembers}) {
    for (TAlbumItem* member : *list) delete member;
    list->clear();
  }
  for (auto* list : {&FChildren, &FDetachedChildren}) {
    for (TAlbum* child : *list) delete child;
    list->clear();
  }
}

int TAlbum::FolderKind() const {
  const uint8_t type = AlbumType();
  return (type == 1 || type == 3) ? fkAlbumType1or3 : fkAlbum;
}

QString TAlbum::GetPath() const {
  // Each album's lock is taken on its own: the parent's path is asked after this one's name.
  const QString name = Name();
  TAlbum* parent = Parent();
  return parent != nullptr ? parent->GetPath() + u'\\' + name : name;
}

bool TAlbum::HasChildren() const {
  std::lock_guard guard(FLock);
  return !FChildren.empty();
}

bool TAlbum::IsDescendantOf(const TCustomFolder* folder) const {
  if (folder == nullptr) return false;
  for (TAlbum* p = Parent(); p != nullptr; p = p->Parent())
    if (p == folder) return true;
  return false;
}

std::vector<TAlbum*> TAlbum::ChildrenCopy() const {
  std::lock_guard guard(FLock);
  return FChildren;
}

void TAlbum::GetChildren(std::vector<TCustomFolder*>& list) const {
  GetChildrenOfTypes(kAllAlbumTypes, list);
}

void TAlbum::GetChildrenOfTypes(uint16_t mask, std::vector<TCustomFolder*>& list) const {
  // The children's types are read after this album's lock is released.
  for (TAlbum* child : ChildrenCopy()) {
    const uint8_t type = child->AlbumType();
    if (type < 16 && ((mask >> type) & 1u)) list.push_back(child);
  }
}

void TAlbum::GetDetachedChildren(std::vector<TCustomFolder*>& list) const {
  std::lock_guard guard(FLock);
  list.assign(FDetachedChildren.begin(), FDetachedChildren.end());
}

void TAlbum::SetChangeHandler(const TFolderChangeHandler& handler) {
  // The base hands the handler to what GetDetachedChildren leaves in its list, which for an
  // album is the detached children only; the children (of every type) are served here.
  TCustomFolder::SetChangeHandler(handler);
  for (TAlbum* child : ChildrenCopy()) child->SetChangeHandler(handler);
}

uint8_t TAlbum::AlbumType() const {
  std::lock_guard guard(FLock);
  return FAlbumType;
}

QString TAlbum::Name() const {
  std::lock_guard guard(FLock);
  return FName;
}

QString TAlbum::Location() const {
  std::lock_guard guard(FLock);
  return FLocation;
}

void TAlbum::SetLocation(const QString& location) {
  std::lock_guard guard(FLock);
  FLocation = location;
}

TAlbum* TAlbum::Parent() const {
  std::lock_guard guard(FLock);
  return FParent;
}

uint8_t TAlbum::ReservedByte() const {
  std::lock_guard guard(FLock);
  return FReservedByte;
}

void TAlbum::SetReservedByte(uint8_t value) {
  std::lock_guard guard(FLock);
  FReservedByte = value;
}

QString TAlbum::FirstReservedText() const {
  std::lock_guard guard(FLock);
  return FFirstReservedText;
}

QString TAlbum::SecondReservedText() const {
  std::lock_guard guard(FLock);
  return FSecondReservedText;
}

QString TAlbum::MakeUniqueName(const QString& name) const {
  QString base = name;
  base.replace(u'\\', u'-');
  TAlbum* parent = Parent();
  if (parent == nullptr) return base;
  const std::vector<TAlbum*> siblings = parent->ChildrenCopy();
  const auto taken = [&](const QString& candidate) {
    return std::any_of(siblings.begin(), siblings.end(), [&](const TAlbum* sibling) {
      return sibling != this && sibling->NameEquals(candidate);
    });
  };
  QString candidate = base;
  for (int n = 1; taken(candidate); ++n) candidate = base + u'(' + QString::number(n) + u')';
  return candidate;
}

void TAlbum::SetName(const QString& name) {
  const QString unique = MakeUniqueName(name);
  {
    std::lock_guard guard(FLock);
    if (core::SameNameText(unique, FName)) return;
    FName = unique;
  }
  DoChanged(TFolderUpdateType::futRenamed, 0);
}

bool TAlbum::NameEquals(const QString& text) const {
  return core::SameNameText(Name(), text);
}

bool TAlbum::IsDeleted() const {
  TAlbum* parent = Parent();
  if (parent == nullptr) return false;
  std::lock_guard guard(parent->FLock);
  return std::find(parent->FDetachedChildren.begin(), parent->FDetachedChildren.end(), this) !=
         parent->FDetachedChildren.end();
}

bool TAlbum::SetParent(TAlbum* newParent) {
  TAlbum* old = Parent();
  if (newParent == old) return true;
  // An album below itself would loop every walk of the tree; a root or a deleted album moved
  // elsewhere would be owned twice. None of these is a move the user can mean.
  if (newParent == nullptr || newParent == this || newParent->IsDescendantOf(this) || FListRoot ||
      IsDeleted())
    return false;
  // Deeper than the album file can hold is refused as well.
  if (newParent->Level() + SubtreeDepth() > kMaxLevel) return false;
  if (old != nullptr) old->RemoveChild(this);
  {
    std::lock_guard guard(FLock);
    FParent = newParent;
  }
  {
    std::lock_guard guard(newParent->FLock);
    auto& siblings = newParent->FChildren;
    if (std::find(siblings.begin(), siblings.end(), this) == siblings.end())
      siblings.push_back(this);
  }
  DoChanged(TFolderUpdateType::futParentChanged, reinterpret_cast<intptr_t>(old));
  SetName(Name());
  return true;
}

bool TAlbum::RemoveChild(TAlbum* child) {
  std::lock_guard guard(FLock);
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return false;
  FChildren.erase(it);
  return true;
}

TAlbum* TAlbum::FindOrCreateChild(const QString& name) {
  const bool mayCreate = Level() < kMaxLevel;
  // Held across the search and the creation so that two callers cannot both create the child;
  // the children's locks are taken inside this one (parent before child, never the reverse).
  std::lock_guard guard(FLock);
  for (TAlbum* child : FChildren)
    if (child->NameEquals(name)) return child;
  if (!mayCreate) return nullptr;
  return new TAlbum(this, GetChangeHandler(), name, QString(), FAlbumType);
}

int TAlbum::Level() const {
  int level = 1;
  for (const TAlbum* album = Parent(); album != nullptr; album = album->Parent()) ++level;
  return level;
}

int TAlbum::SubtreeDepth() const {
  std::vector<TCustomFolder*> children;
  GetChildren(children);
  int deepest = 0;
  for (TCustomFolder* child : children)
    deepest = std::max(deepest, static_cast<const TAlbum*>(child)->SubtreeDepth());
  return deepest + 1;
}

void TAlbum::DetachChild(TAlbum* child) {
  std::lock_guard guard(FLock);
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return;
  FChildren.erase(it);
  FDetachedChildren.push_back(child);
}

int TAlbum::ChildCount() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FChildren.size());
}

TAlbum* TAlbum::ChildAt(int index) const {
  std::lock_guard guard(FLock);
  if (index < 0 || index >= static_cast<int>(FChildren.size())) return nullptr;
  return FChildren[static_cast<size_t>(index)];
}

TAlbum* TAlbum::FirstChild() const {
  return ChildAt(0);
}

TAlbum* TAlbum::NextChild(const TAlbum* child) const {
  std::lock_guard guard(FLock);
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end() || ++it == FChildren.end()) return nullptr;
  return *it;
}

void TAlbum::Delete(bool keepMemberRecords) {
  std::vector<TCustomFolder*> children;
  GetChildren(children);
  for (TCustomFolder* child : children) static_cast<TAlbum*>(child)->Delete(keepMemberRecords);
  std::vector<TCatalogItem*> photos;
  GetItems(photos);
  const uint8_t type = AlbumType();
  for (TCatalogItem* photo : photos) {
    // A copy of a destination does not register its photos: deleting the copy must not take
    // away the registration that another album of the same type holds.
    if (type >= 7 && type <= 9) {
      const TCustomFolder* registered = photo->RegistrationAlbum(type);
      if (registered != nullptr && registered != this) continue;
    }
    if (keepMemberRecords) {
      if (type >= 7 && type <= 9 && photo->RegistrationAlbum(type) == this) {
        photo->SetRegistrationAlbum(type, nullptr);
        photo->SetRegistrationName(type, QString());
        photo->SetRegistrationPath(type, QString());
      }
      continue;
    }
    photo->ClearRegistration(type);
  }
  if (TAlbum* parent = Parent()) parent->DetachChild(this);
  DoChanged(TFolderUpdateType::futDeleted, 0);
}

}  // namespace marlo::engine
