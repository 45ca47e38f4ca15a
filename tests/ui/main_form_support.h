#pragma once

#include "engine/catalog_update_master.h"

namespace marlo::ui {

// The photo update bus, which the program runs around the engine for its whole life: a window
// test holds one for as long as its window lives.
struct TUpdateBus {
  TUpdateBus() { engine::CreateCatalogUpdateMaster(); }
  ~TUpdateBus() {
    engine::StopCatalogUpdateDelivery();
    engine::FreeCatalogUpdateMaster();
  }
  TUpdateBus(const TUpdateBus&) = delete;
  TUpdateBus& operator=(const TUpdateBus&) = delete;
};

}  // namespace marlo::ui
