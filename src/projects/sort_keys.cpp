/*
 * Keeps a folder's sorting key in its album's reserved byte as a marked value and reads it back
 * only when the mark and range check out. Holders are found by a depth-first walk from a root.
 * AssignSortKey keeps a key on one folder under the root by clearing the previous holder before it
 * sets the new one. SortKeysUnder repeats the walk once per key.
 */
#include "projects/sort_keys.h"

#include <functional>

#include "engine/album.h"

namespace marlo::projects {

using engine::TAlbum;
using engine::TCustomFolder;

namespace {

// The key is marked so that a byte some other writer left in the field is not taken for one.
constexpr uint8_t kKeyMark = 0xD0;
// Key 3 is stored as 0xD3. On reading, 0xD3 & 0xF0 gives the mark and the low four bits give 3,
// while 0x43 or 0xDA (10, past kLastSortKey) read as 0.
constexpr uint8_t kKeyMask = 0xF0;

// Pre-order walk: a child that is not a TAlbum is skipped together with its whole sub-tree.
void ForEachAlbum(TAlbum* album, const std::function<void(TAlbum*)>& visit) {
  if (album == nullptr) return;
  visit(album);
  std::vector<TCustomFolder*> children;
  album->GetChildren(children);
  for (TCustomFolder* child : children) ForEachAlbum(dynamic_cast<TAlbum*>(child), visit);
}

void SetKey(TAlbum* album, int key) {
  // Key 0 writes a plain 0, not the mark alone.
  album->SetReservedByte(key == 0 ? 0 : static_cast<uint8_t>(kKeyMark | key));
  album->DoChanged(engine::TFolderUpdateType::futCountsChanged, 0);
}

}  // namespace

int SortKeyOf(const TCustomFolder* folder) {
  const auto* album = dynamic_cast<const TAlbum*>(folder);
  if (album == nullptr || album->IsDeleted()) return 0;
  const uint8_t value = album->ReservedByte();
  const int key = value & ~kKeyMask;
  if ((value & kKeyMask) != kKeyMark || key < kFirstSortKey || key > kLastSortKey) return 0;
  return key;
}

bool AssignSortKey(TCustomFolder* root, TCustomFolder* folder, int key) {
  auto* top = dynamic_cast<TAlbum*>(root);
  auto* album = dynamic_cast<TAlbum*>(folder);
  if (top == nullptr || album == nullptr || album->IsDeleted()) return false;
  if (key != 0 && (key < kFirstSortKey || key > kLastSortKey)) return false;
  // The root takes no photos, so it takes no key.
  if (album == top || !album->IsDescendantOf(top)) return false;
  // Giving a folder the key it already has, or 0 to a folder without one, changes nothing and
  // reports false.
  if (SortKeyOf(album) == key) return false;
  if (key != 0)
    if (TAlbum* holder = FolderOfSortKey(top, key)) SetKey(holder, 0);
  SetKey(album, key);
  return true;
}

TAlbum* FolderOfSortKey(TCustomFolder* root, int key) {
  if (key < kFirstSortKey || key > kLastSortKey) return nullptr;
  TAlbum* found = nullptr;
  ForEachAlbum(dynamic_cast<TAlbum*>(root), [&](TAlbum* album) {
    if (found == nullptr && SortKeyOf(album) == key) found = album;
  });
  return found;
}

std::vector<TSortKeyEntry> SortKeysUnder(TCustomFolder* root) {
  std::vector<TSortKeyEntry> entries;
  for (int key = kFirstSortKey; key <= kLastSortKey; ++key)
    if (TAlbum* album = FolderOfSortKey(root, key)) entries.push_back({key, album});
  return entries;
}

QString NoFolderForKeyText(int key) {
  return QStringLiteral("キー %1 にはフォルダが割り当てられていません").arg(key);
}

}  // namespace marlo::projects
