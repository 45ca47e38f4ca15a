#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"

namespace marlo::ui {

// Waits until the photo update bus has delivered every event raised before: the bus delivers in
// the order raised, each event to every registration, so once a marker raised now arrives, the
// earlier events have reached everyone. For checks that something did not react to an event.
// Needs the bus for its whole life. UI thread.
class TBusFlush {
 public:
  TBusFlush() {
    engine::RegisterCatalogUpdateEvent(this, true,
                                       engine::MakeCatalogUpdateHandler<&TBusFlush::Updated>(this));
  }
  ~TBusFlush() {
    engine::UnRegisterCatalogUpdateEvent(
        this, engine::MakeCatalogUpdateHandler<&TBusFlush::Updated>(this));
  }
  TBusFlush(const TBusFlush&) = delete;
  TBusFlush& operator=(const TBusFlush&) = delete;

  // False when the marker did not arrive within the limit.
  bool Flush(int limitMs = 10000) {
    FSeen = false;
    engine::RaiseCatalogUpdateEvent(&FMarker, engine::cuThumbnailDone);
    QElapsedTimer waited;
    waited.start();
    while (!FSeen && waited.elapsed() < limitMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return FSeen;
  }

 private:
  void Updated(engine::TCatalogItem* photo, uint8_t) {
    if (photo == &FMarker) FSeen = true;
  }

  engine::TCatalogItem FMarker{QStringLiteral("marker.jpg")};  // in no folder, never shown
  bool FSeen = false;
};

}  // namespace marlo::ui
