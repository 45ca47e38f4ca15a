// The catalog grid as a drag source (the selected photos) and its drop rules.
#include <QApplication>
#include <QMouseEvent>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "projects/photo_registration.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/catalog_drop.h"
#include "ui/catalog/frame_catalog_dg.h"
#include "ui/common/drag_data_object.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;

namespace {

// Working albums take no photos by drag.
constexpr int kWorkingAlbumType = 8;

// True only for a TAlbum whose AlbumType is 7 or 9 and that has no children. Any other folder,
// including null (the dynamic_cast then yields null), gives false.
bool IsDestinationFolder(const TCustomFolder* folder) {
  const auto* album = dynamic_cast<const TAlbum*>(folder);
  return album != nullptr && (album->AlbumType() == 7 || album->AlbumType() == 9) &&
         !album->HasChildren();
}

// The root the registration paths start from: the preferred root when album lies under it,
// else the album just below its tree's type root.
TAlbum* RegistrationRootOf(TAlbum* album, TCustomFolder* preferred) {
  if (album == nullptr) return nullptr;
  // The preferred root wins only when it is itself a TAlbum and is album or one of its ancestors;
  // otherwise the root is found by walking up from album.
  if (auto* root = dynamic_cast<TAlbum*>(preferred);
      root != nullptr && (root == album || album->IsDescendantOf(root)))
    return root;
  TAlbum* top = album;
  while (top->Parent() != nullptr && top->Parent()->Parent() != nullptr) top = top->Parent();
  // When album itself has no parent there is no such ancestor, and the result is null.
  return top->Parent() != nullptr ? top : nullptr;
}

}  // namespace

// ---- drag source --------------------------------------------------------------------------

void TCatalogDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  // Releasing the left button, or a move without a preceding left press, disarms the drag until
  // the next press.
  if (!FDragArmed || (event->buttons() & Qt::LeftButton) == 0) {
    FDragArmed = false;
    return;
  }
  // Short jitters below the platform's drag distance keep the drag armed but start nothing.
  if ((event->position().toPoint() - FDownPos).manhattanLength() <
      QApplication::startDragDistance())
    return;
  FDragArmed = false;
  // The drag is judged by the press point, not the current one, so it starts from the cell that
  // was clicked even after the pointer has moved on.
  const QPoint pos = FDownPos;
  GuardedCall(this, [&] { FOwner->DGCatalogStartDrag(pos); });
}

void TFrameCatalogDG::DGCatalogStartDrag(const QPoint& pressPos) {
  int column = 0, row = 0;
  // Only a press on a selected photo starts a drag; an empty or padding cell (PhotoAt below 0)
  // does nothing.
  if (!CellAtPoint(pressPos, column, row)) return;
  const int index = FLayout.PhotoAt(column, row);
  if (index < 0 || !IsSelected(FDisplayed[static_cast<size_t>(index)])) return;
  StartPhotoDrag();
}

Qt::DropAction TFrameCatalogDG::StartPhotoDrag() {
  // Missing and deleted photos are dragged too (excludeMissing is false).
  const TPhotoList photos = CollectItems(ctSelection, false);
  if (photos.empty()) return Qt::IgnoreAction;
  const Qt::DropAction effect = StartDrag(DGCatalog, FFolder, nullptr, photos);
  // The target moved the files away: what the grid lists is stale.
  if (effect == Qt::MoveAction) RefreshItems();
  return effect;
}

// ---- drop rules ---------------------------------------------------------------------------

bool CatalogAcceptsDrop(const QMimeData* data, TCustomFolder* shown) {
  // Photos may be dropped only on a shown TAlbum that is not a working album, and not back onto
  // the folder they were dragged from.
  if (HasItems(data)) {
    auto* album = dynamic_cast<TAlbum*>(shown);
    return album != nullptr && album->AlbumType() != kWorkingAlbumType &&
           DataObjectToFolder(data) != shown;
  }
  // A dragged folder is accepted only when it passes IsDestinationFolder; the shown folder does
  // not matter for it.
  if (HasFolder(data)) return IsDestinationFolder(DataObjectToFolder(data));
  return false;
}

int CatalogDropData(const QMimeData* data, TCustomFolder* shown,
                    const std::vector<TCatalogItem*>& photosAtPoint,
                    TCustomFolder* destinationRoot) {
  // The accept test is repeated here, so a direct call with an unacceptable drag registers
  // nothing.
  if (!CatalogAcceptsDrop(data, shown)) return projects::kRegisterNothing;
  if (HasItems(data)) {
    std::vector<TCatalogItem*> photos;
    // When no photo can be read back from the data, nothing is registered.
    if (DataObjectToItems(data, nullptr, &photos) == 0) return projects::kRegisterNothing;
    auto* album = dynamic_cast<TAlbum*>(shown);
    return projects::RegisterPhotos(RegistrationRootOf(album, destinationRoot), album, photos,
                                    true);
  }
  // A folder drop registers the photos under the pointer into the dragged folder, so dropping on
  // an empty area does nothing.
  if (photosAtPoint.empty()) return projects::kRegisterNothing;
  auto* folder = dynamic_cast<TAlbum*>(DataObjectToFolder(data));
  // A folder drag carries its tree's root as context.
  TCustomFolder* context = DataObjectToContext(data);
  return projects::RegisterPhotos(
      RegistrationRootOf(folder, context != nullptr ? context : destinationRoot), folder,
      photosAtPoint, true);
}

void InstallCatalogDrops(TFrameCatalogDG* catalog,
                         std::function<TCustomFolder*()> destinationRoot) {
  // The accept test ignores the installed root, so any catalog gets the same rules.
  catalog->OnCanDrop = [](const QMimeData* data, TCustomFolder* shown) {
    return CatalogAcceptsDrop(data, shown);
  };
  // The root function is stored and called at each drop, so it yields the root current at that
  // moment. An empty function passes null.
  catalog->OnDrop = [root = std::move(destinationRoot)](const QMimeData* data, TCustomFolder* shown,
                                                        const TFrameCatalogDG::TPhotoList& photos) {
    // The count returned by the registration is discarded here.
    CatalogDropData(data, shown, photos, root ? root() : nullptr);
  };
}

}  // namespace marlo::ui
