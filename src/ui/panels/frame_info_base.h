#pragma once

#include <functional>

#include "ui/panels/custom_frame_base.h"

namespace marlo::engine {
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::ui {

// An information panel: follows one photo, a destination root and a destination folder, and
// while active receives the photo update events (on the UI thread). The photo, root and folder
// are not owned; the owner window sets them and must clear them before they are freed.
// UI thread only.
class TFrameInfoBase : public TCustomFrameBase {
 public:
  using TCatalogItem = engine::TCatalogItem;
  using TCustomFolder = engine::TCustomFolder;

  explicit TFrameInfoBase(QWidget* parent = nullptr);
  ~TFrameInfoBase() override;

  TCatalogItem* Photo() const { return FPhoto; }
  void SetPhoto(TCatalogItem* photo);
  TCustomFolder* Root() const { return FRoot; }
  void SetRoot(TCustomFolder* root);
  TCustomFolder* Folder() const { return FFolder; }
  void SetFolder(TCustomFolder* folder);
  bool WriteToFile() const { return FWriteToFile; }
  bool Active() const { return FActive; }

  // Subscribes to / unsubscribes from the photo update bus; the owner calls them when it is
  // shown and when it closes. Idempotent; the destructor deactivates.
  virtual void Activate();
  virtual void Deactivate();

  std::function<void(TCatalogItem* photo, bool& allow)> OnPhotoLeaving;
  std::function<void(TCatalogItem* photo)> OnPhotoEntered;
  std::function<void(TCustomFolder* root, bool& allow)> OnRootChanging;
  std::function<void(TCustomFolder* root)> OnRootChanged;
  std::function<void(TCustomFolder* folder, bool& allow)> OnFolderChanging;
  std::function<void(TCustomFolder* folder)> OnFolderChanged;

 protected:
  virtual void PhotoLeaving(TCatalogItem* photo, bool allow);
  virtual void PhotoEntered(TCatalogItem* photo);
  virtual void RootChanging(TCustomFolder* root, bool& allow);
  virtual void RootChanged(TCustomFolder* root);
  virtual void FolderChanging(TCustomFolder* folder, bool& allow);
  virtual void FolderChanged(TCustomFolder* folder);
  virtual void PhotoUpdated(TCatalogItem* photo, uint8_t reason);

 private:
  void CatalogItemUpdated(TCatalogItem* photo, uint8_t reason);

  bool FWriteToFile = false;
  bool FActive = false;
  TCatalogItem* FPhoto = nullptr;
  TCustomFolder* FRoot = nullptr;
  TCustomFolder* FFolder = nullptr;
};

}  // namespace marlo::ui
