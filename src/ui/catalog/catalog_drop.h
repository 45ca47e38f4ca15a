#pragma once

// The catalog grid's drop rules: photos of this program's drags dropped on a shown album are
// registered there; a destination folder dropped on photos registers those photos into it.
// Everything else, and every other program's data, is refused. UI thread only.

#include <functional>
#include <vector>

class QMimeData;

namespace marlo::engine {
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::ui {

class TFrameCatalogDG;

// Sets the grid's OnCanDrop and OnDrop to the rules below. destinationRoot names the top of
// the registration paths (the destination tree's root); an album outside it uses the top album
// of its own tree.
void InstallCatalogDrops(TFrameCatalogDG* catalog,
                         std::function<engine::TCustomFolder*()> destinationRoot);

// Photos are taken from another folder onto a shown album other than a working album (type 8);
// a folder when it is a destination folder (album type 7 or 9) without sub-folders.
bool CatalogAcceptsDrop(const QMimeData* data, engine::TCustomFolder* shown);
// Performs the drop: photos are registered in the shown album; a folder gets the photos at the
// drop point. Answers RegisterPhotos' result (0 when nothing happened).
int CatalogDropData(const QMimeData* data, engine::TCustomFolder* shown,
                    const std::vector<engine::TCatalogItem*>& photosAtPoint,
                    engine::TCustomFolder* destinationRoot);

}  // namespace marlo::ui
