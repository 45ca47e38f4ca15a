#pragma once

// The sorting keys 1..9 of a project's destination folders: pressing a key in the catalog
// registers the photos into its folder. A key belongs to one folder of the destination tree at a
// time. It is kept in the folder's own album record (its reserved byte, which every version
// writes back as it read it), so it moves and is renamed with the folder, and an album file
// written before keys existed reads as "no keys". UI thread, like every album change.

#include <QString>
#include <cstdint>
#include <vector>

namespace marlo::engine {
class TAlbum;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::projects {

inline constexpr int kFirstSortKey = 1;
inline constexpr int kLastSortKey = 9;

// The key of a folder, 0 for none (also for anything that is not an album).
int SortKeyOf(const engine::TCustomFolder* folder);
// Gives key (1..9) to folder, a destination album below or at root; the folder that held the key
// under root loses it. key 0 takes the folder's key away. Each album that changed announces
// futCountsChanged, so trees repaint. False when nothing changed or the arguments are unusable.
bool AssignSortKey(engine::TCustomFolder* root, engine::TCustomFolder* folder, int key);
// The folder under root (root included) that holds key; none when no live folder does.
engine::TAlbum* FolderOfSortKey(engine::TCustomFolder* root, int key);

struct TSortKeyEntry {
  int Key = 0;
  engine::TAlbum* Folder = nullptr;
};
// The keys held under root, in key order.
std::vector<TSortKeyEntry> SortKeysUnder(engine::TCustomFolder* root);

// The status text for a key without a folder.
QString NoFolderForKeyText(int key);

}  // namespace marlo::projects
