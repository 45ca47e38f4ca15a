#pragma once

// Small helpers shared by the thumbnail cache and the catalog worker; not for other modules.

#include "engine/catalog_item.h"

namespace marlo::engine {

// Holds a photo record's own lock for a group of field changes that belong together.
class TPhotoLock {
 public:
  explicit TPhotoLock(TCatalogItem* photo) : FPhoto(photo) { FPhoto->Lock(); }
  ~TPhotoLock() { FPhoto->Unlock(); }
  TPhotoLock(const TPhotoLock&) = delete;
  TPhotoLock& operator=(const TPhotoLock&) = delete;

 private:
  TCatalogItem* FPhoto;
};

}  // namespace marlo::engine
