/*
 * Puts a calendar gauge above the inherited grid and keeps the two in step: a pick on the gauge
 * shows that folder in the grid, and each folder shown is handed back to the gauge.
 */
#include "ui/catalog/frame_catalog_ex.h"

#include <QVBoxLayout>

#include "ui/catalog/frame_calendar_guage.h"

namespace marlo::ui {

TFrameCatalogEx::TFrameCatalogEx(QWidget* parent) : TFrameCatalogDG(parent) {
  setObjectName(QStringLiteral("FrameCatalogEx"));
  FrameCalendarGuage1 = new TFrameCalendarGuage(this);
  if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, FrameCalendarGuage1);
  FrameCalendarGuage1->OnSelectFolder = [this](engine::TCustomFolder* folder) {
    ShowFolder(folder);
  };
}

void TFrameCatalogEx::FolderShown() {
  FrameCalendarGuage1->SetFolder(Folder());
}

}  // namespace marlo::ui
