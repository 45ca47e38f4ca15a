// Members of an album: lookup, adding and removing, counts, purging and linking after a load.
#include <algorithm>
#include <functional>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"

namespace marlo::engine {

namespace {

// Members are ordered by the identity of their photo record; the order means nothing to the
// user but lets a photo's member be found by binary search.
bool MemberBefore(const TAlbumItem* a, const TAlbumItem* b) {
  return std::less<const TCatalogItem*>()(a->Item, b->Item);
}

bool KindInSet(const TCatalogItem* photo, imaging::TFileKindSet kinds) {
  const uint8_t kind = photo->FileKind();
  return kind < 8 && ((kinds >> kind) & 1u);
}

}  // namespace

std::vector<TAlbum::TMemberSnapshot> TAlbum::MembersCopy() const {
  std::lock_guard guard(FLock);
  std::vector<TMemberSnapshot> copy;
  copy.reserve(FMembers.size());
  for (TAlbumItem* member : FMembers) copy.push_back({member, member->Item});
  return copy;
}

template <class Pred>
int TAlbum::CountMembers(Pred pred) const {
  // Photo locks come before the album's: the photos are asked over a copy of the members.
  int count = 0;
  for (const TMemberSnapshot& entry : MembersCopy())
    if (entry.Item != nullptr && pred(entry.Item)) ++count;
  return count;
}

int TAlbum::ItemCount() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FMembers.size());
}

int TAlbum::CountOfKinds(imaging::TFileKindSet kinds) const {
  return CountMembers([kinds](const TCatalogItem* photo) { return KindInSet(photo, kinds); });
}

int TAlbum::NewCount() const {
  return CountMembers([](const TCatalogItem* photo) { return photo->IsNew(); });
}

int TAlbum::RetakeCount() const {
  return CountMembers([](const TCatalogItem* photo) { return photo->RetakeRequest(); });
}

int TAlbum::CopiedCount() const {
  return CountMembers([](const TCatalogItem* photo) { return photo->IsCopied(); });
}

int TAlbum::VisibleCount() const {
  return CountMembers([](const TCatalogItem* photo) { return !photo->IsUnavailable(); });
}

void TAlbum::ClearNewFlags() {
  for (const TMemberSnapshot& entry : MembersCopy())
    if (entry.Item != nullptr) entry.Item->SetIsNew(false);
}

void TAlbum::GetItems(std::vector<TCatalogItem*>& list) const {
  PurgeMembers();
  std::lock_guard guard(FLock);
  for (TAlbumItem* member : FMembers)
    if (member->Item != nullptr) list.push_back(member->Item);
}

void TAlbum::GetItemsOfKinds(imaging::TFileKindSet kinds, std::vector<TCatalogItem*>& list) const {
  if (kinds == 0) return;
  PurgeMembers();
  for (const TMemberSnapshot& entry : MembersCopy())
    if (entry.Item != nullptr && KindInSet(entry.Item, kinds)) list.push_back(entry.Item);
}

void TAlbum::GetMembersOfKinds(imaging::TFileKindSet kinds, std::vector<TAlbumItem*>& list) const {
  if (kinds == 0) return;
  list.clear();
  PurgeMembers();
  for (const TMemberSnapshot& entry : MembersCopy())
    if (entry.Item != nullptr && KindInSet(entry.Item, kinds)) list.push_back(entry.Member);
}

size_t TAlbum::MemberLowerBound(const TCatalogItem* photo) const {
  auto it = std::lower_bound(FMembers.begin(), FMembers.end(), photo,
                             [](const TAlbumItem* member, const TCatalogItem* p) {
                               return std::less<const TCatalogItem*>()(member->Item, p);
                             });
  return static_cast<size_t>(it - FMembers.begin());
}

TAlbumItem* TAlbum::FindMember(const TCatalogItem* photo) const {
  if (photo == nullptr) return nullptr;
  std::lock_guard guard(FLock);
  const size_t i = MemberLowerBound(photo);
  return (i < FMembers.size() && FMembers[i]->Item == photo) ? FMembers[i] : nullptr;
}

TAlbumItem* TAlbum::AddMember(TCatalogItem* photo, int32_t value) {
  if (photo == nullptr) return nullptr;
  const int32_t itemID = photo->ItemID();  // the photo's lock before the album's
  std::lock_guard guard(FLock);
  const size_t i = MemberLowerBound(photo);
  if (i < FMembers.size() && FMembers[i]->Item == photo) return FMembers[i];
  auto* member = new TAlbumItem{-1, itemID, value, photo};
  FMembers.insert(FMembers.begin() + static_cast<ptrdiff_t>(i), member);
  return member;
}

TAlbumItem* TAlbum::AppendMember(TCatalogItem* photo, int32_t value) {
  if (photo == nullptr) return nullptr;
  const int32_t itemID = photo->ItemID();
  std::lock_guard guard(FLock);
  auto* member = new TAlbumItem{-1, itemID, value, photo};
  FMembers.push_back(member);
  return member;
}

int TAlbum::RemoveMember(const TCatalogItem* photo) {
  if (photo == nullptr) return -1;
  std::lock_guard guard(FLock);
  const size_t i = MemberLowerBound(photo);
  if (i >= FMembers.size() || FMembers[i]->Item != photo) return -1;
  FRemovedMembers.push_back(FMembers[i]);
  FMembers.erase(FMembers.begin() + static_cast<ptrdiff_t>(i));
  return static_cast<int>(i);
}

void TAlbum::SortMembersLocked() {
  std::stable_sort(FMembers.begin(), FMembers.end(), MemberBefore);
}

void TAlbum::SortMembers(bool recurse) {
  {
    std::lock_guard guard(FLock);
    SortMembersLocked();
  }
  if (recurse)
    for (TAlbum* child : ChildrenCopy()) child->SortMembers(true);
}

void TAlbum::PurgeMembers() const {
  // The photos are asked without the album's lock (their locks come first); the members found
  // dead are then moved under the lock, provided they still refer to the photo that was asked.
  // A photo taken out of its folder (purged as missing) is in no folder file any more: its item
  // ID of the last save would find another photo after the next load.
  const auto takenOut = [](TCatalogItem* item) {
    TFolder* owner = item->Owner();
    return owner != nullptr && owner->FindItem(item->FileName()) != item;
  };
  std::vector<TMemberSnapshot> dead;
  for (const TMemberSnapshot& entry : MembersCopy())
    if (entry.Item == nullptr || entry.Item->IsDeleted() || takenOut(entry.Item))
      dead.push_back(entry);
  if (dead.empty()) return;
  std::sort(dead.begin(), dead.end(), [](const TMemberSnapshot& a, const TMemberSnapshot& b) {
    return std::less<const TAlbumItem*>()(a.Member, b.Member);
  });
  std::lock_guard guard(FLock);
  auto keepEnd =
      std::stable_partition(FMembers.begin(), FMembers.end(), [&](const TAlbumItem* member) {
        auto it = std::lower_bound(dead.begin(), dead.end(), member,
                                   [](const TMemberSnapshot& entry, const TAlbumItem* m) {
                                     return std::less<const TAlbumItem*>()(entry.Member, m);
                                   });
        return it == dead.end() || it->Member != member || it->Item != member->Item;
      });
  FRemovedMembers.insert(FRemovedMembers.end(), keepEnd, FMembers.end());
  FMembers.erase(keepEnd, FMembers.end());
}

void TAlbum::LinkMembers(const std::vector<TCatalogItem*>& items) {
  std::vector<TCatalogItem*> registered;
  uint8_t type;
  {
    std::lock_guard guard(FLock);
    type = FAlbumType;
    for (TAlbumItem* member : FMembers) {
      const int32_t id = member->ItemID;
      member->Item = (id >= 0 && static_cast<size_t>(id) < items.size())
                         ? items[static_cast<size_t>(id)]
                         : nullptr;
    }
    SortMembersLocked();
    // Members without a photo, and a second member of the same photo (only a damaged file has
    // one), go to the removed members.
    std::vector<TAlbumItem*> kept;
    kept.reserve(FMembers.size());
    for (TAlbumItem* member : FMembers) {
      if (member->Item == nullptr || (!kept.empty() && kept.back()->Item == member->Item))
        FRemovedMembers.push_back(member);
      else
        kept.push_back(member);
    }
    FMembers.swap(kept);
    if (type >= 7 && type <= 9)
      for (TAlbumItem* member : FMembers) registered.push_back(member->Item);
  }
  // Only the reference: the registration texts came with the photo's own record.
  for (TCatalogItem* photo : registered) photo->SetRegistrationAlbum(type, this);
  for (TAlbum* child : ChildrenCopy()) child->LinkMembers(items);
}

}  // namespace marlo::engine
