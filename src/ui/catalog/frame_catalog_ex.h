#pragma once

#include "ui/catalog/frame_catalog_dg.h"

namespace marlo::ui {

class TFrameCalendarGuage;

// The catalog grid with the calendar gauge above it, shown for calendar nodes with sub-periods.
// Clicking the gauge shows the chosen node in this grid. UI thread only.
class TFrameCatalogEx : public TFrameCatalogDG {
  Q_OBJECT
 public:
  explicit TFrameCatalogEx(QWidget* parent = nullptr);

  TFrameCalendarGuage* FrameCalendarGuage1 = nullptr;

 protected:
  void FolderShown() override;
};

}  // namespace marlo::ui
