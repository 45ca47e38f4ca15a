/*
 * Implements the base of the information panels. The photo, root and folder setters do nothing
 * when the value is unchanged. Otherwise they call a virtual hook before and after storing the
 * value, and each default hook forwards to the owner's callback if one is set. A root or folder
 * change is dropped when the Changing hook clears its allow flag. Activate and Deactivate add and
 * remove a handler on the catalog update bus, and every event reaches the virtual PhotoUpdated
 * through GuardedCall.
 */
#include "ui/panels/frame_info_base.h"

#include "engine/catalog_update_master.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

TFrameInfoBase::TFrameInfoBase(QWidget* parent) : TCustomFrameBase(parent) {
  SetDefaultTitle("TFrameInfoBase");
  PanelBase->setAutoFillBackground(true);
  PanelBase->setBackgroundRole(QPalette::Base);
}

TFrameInfoBase::~TFrameInfoBase() {
  try {
    // Deactivate returns at once for a panel that was never activated, so this call does nothing
    // then.
    Deactivate();
  } catch (...) {
    // The bus may already be gone at program end; nothing is left to unsubscribe then.
  }
}

void TFrameInfoBase::SetPhoto(TCatalogItem* photo) {
  if (photo == FPhoto) return;
  // The leaving hook gets the old photo, possibly null, before the field changes. PhotoEntered
  // runs afterwards, so an override that reads Photo() sees the new photo.
  PhotoLeaving(FPhoto, true);
  FPhoto = photo;
  PhotoEntered(photo);
}

void TFrameInfoBase::SetRoot(TCustomFolder* root) {
  if (root == FRoot) return;
  bool allow = true;
  RootChanging(root, allow);
  if (!allow) return;
  FRoot = root;
  RootChanged(root);
}

void TFrameInfoBase::SetFolder(TCustomFolder* folder) {
  if (folder == FFolder) return;
  bool allow = true;
  FolderChanging(folder, allow);
  if (!allow) return;
  FFolder = folder;
  FolderChanged(folder);
}

void TFrameInfoBase::Activate() {
  if (FActive) return;
  engine::RegisterCatalogUpdateEvent(
      this, QStringLiteral("TFrameInfoBase"), true,
      engine::MakeCatalogUpdateHandler<&TFrameInfoBase::CatalogItemUpdated>(this));
  // Set only after the registration call returned. If that call throws, the panel stays inactive
  // and Activate can be tried again.
  FActive = true;
}

void TFrameInfoBase::Deactivate() {
  if (!FActive) return;
  FActive = false;
  engine::UnRegisterCatalogUpdateEvent(
      this, engine::MakeCatalogUpdateHandler<&TFrameInfoBase::CatalogItemUpdated>(this));
}

void TFrameInfoBase::PhotoLeaving(TCatalogItem* photo, bool allow) {
  if (OnPhotoLeaving) OnPhotoLeaving(photo, allow);
}

void TFrameInfoBase::PhotoEntered(TCatalogItem* photo) {
  if (OnPhotoEntered) OnPhotoEntered(photo);
}

void TFrameInfoBase::RootChanging(TCustomFolder* root, bool& allow) {
  if (OnRootChanging) OnRootChanging(root, allow);
}

void TFrameInfoBase::RootChanged(TCustomFolder* root) {
  if (OnRootChanged) OnRootChanged(root);
}

void TFrameInfoBase::FolderChanging(TCustomFolder* folder, bool& allow) {
  if (OnFolderChanging) OnFolderChanging(folder, allow);
}

void TFrameInfoBase::FolderChanged(TCustomFolder* folder) {
  if (OnFolderChanged) OnFolderChanged(folder);
}

void TFrameInfoBase::PhotoUpdated(TCatalogItem*, uint8_t) {}

void TFrameInfoBase::CatalogItemUpdated(TCatalogItem* photo, uint8_t reason) {
  // Delivered from the bus's watcher on the UI thread: a failure is shown, never unwound
  // through the event loop.
  GuardedCall(this, [&] { PhotoUpdated(photo, reason); });
}

}  // namespace marlo::ui
