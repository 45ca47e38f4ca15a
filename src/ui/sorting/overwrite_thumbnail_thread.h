#pragma once

#include <QImage>
#include <array>

#include "platform/thread.h"

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

class TConfirmOverWriteFrm;

// The catalog image of a photo record: the photo decoded into a square box of side pixels
// (aspect kept), turned by the record's orientation. A null image when the file cannot be
// decoded. Any thread.
QImage MakeCatalogImage(const engine::TCatalogItem& record, int side);

// The thumbnail worker of the overwrite question: makes the catalog images of its two records
// (either may be none), hands each to the window as it is done, and at the end hands over the
// memo texts of both. Owned by the window, which stops it (Terminate, WaitFor) before it goes.
class TOverwriteThumbnailThread : public platform::TThread {
 public:
  TOverwriteThumbnailThread(TConfirmOverWriteFrm* form,
                            const std::array<engine::TCatalogItem*, 2>& records, int side);

 protected:
  void Execute() override;

 private:
  TConfirmOverWriteFrm* FForm;
  std::array<engine::TCatalogItem*, 2> FRecords;
  int FSide;
};

}  // namespace marlo::ui
