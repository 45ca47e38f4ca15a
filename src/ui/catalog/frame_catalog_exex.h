#pragma once

#include <QWidget>
#include <functional>

#include "ui/catalog/frame_catalog_ex.h"

class QSplitter;

namespace marlo::ui {

// What the catalog needs of the embedded image view. The real view implements it; until it is
// set the catalog shows a placeholder page.
class TCatalogViewPage {
 public:
  virtual ~TCatalogViewPage() = default;
  virtual QWidget* Widget() = 0;
  virtual void ShowPhoto(engine::TCatalogItem* photo) = 0;
  // Page navigation of a multi-page file; false when the view has no further page.
  virtual bool NextPage() { return false; }
  virtual bool PrevPage() { return false; }
  virtual bool MultiPage() const { return false; }
  // Hides the tool pages and activates the information page.
  virtual void EnterViewerLayout() {}
};

// The main window's catalog: the grid with the gauge, plus the embedded image view and the
// switch between the list layout (grid fills the frame) and the viewer layout (the grid is a
// strip on the left, the view fills the rest). UI thread only.
class TFrameCatalogExEx : public TFrameCatalogEx {
  Q_OBJECT
 public:
  explicit TFrameCatalogExEx(QWidget* parent = nullptr);
  ~TFrameCatalogExEx() override;

  QSplitter* Splitter = nullptr;
  QWidget* FrameView = nullptr;  // the view's widget (the placeholder until a view is set)

  // Installs the image view; the frame does not own the page object, only re-parents its widget.
  void SetViewPage(TCatalogViewPage* page);
  TCatalogViewPage* ViewPage() const { return FPage; }

  void SetViewerLayout(bool viewer);
  bool ViewerLayout() const { return FViewerLayout; }
  int ListColumns() const { return FListColumns; }
  // The strip's column count in the viewer layout: one at first, then what the user last set
  // with the splitter.
  int StripColumns() const { return FStripColumns; }
  void SetStripColumns(int columns);
  // Next and previous: the view's pages of a multi-page file first.
  void NextItemEx();
  void PrevItemEx();
  // The owner's collector that replaces CollectItems in the viewer layout.
  std::function<TPhotoList(int type, bool excludeMissing)> OnCollectItems;
  TPhotoList CollectItemsEx(int type, bool excludeMissing) const;

 protected:
  void FocusChanged() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SplitterMoved();
  int StripWidth(int columns) const;
  // Gives the strip its remembered width and the view the rest.
  void PlaceStrip();

  QWidget* FGridPane = nullptr;
  TCatalogViewPage* FPage = nullptr;
  std::unique_ptr<TCatalogViewPage> FPlaceholder;
  int FListColumns = 0;
  int FStripColumns = 1;
};

}  // namespace marlo::ui
