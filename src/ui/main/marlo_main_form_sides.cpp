// The main window's two sides (source and destination), the side-change strip, the destination
// panel's showing, the panel widths and the saved layout.
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/config_item.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/main/main_form_views.h"
#include "ui/main/marlo_main_form.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"
#include "ui/view/frame_view_ex.h"

namespace marlo::ui {

namespace {

// The source side paints the target panel, the catalog panel and the splitter handle in red. The
// destination colour marks the tool panel while the source side shows, and the target panel once
// the destination side shows.
const QColor kSourceColour(Qt::red);
const QColor kDestinationColour(0, 130, 80);
// Indexed by the catalog's thumbnail size, clamped to 0..4 in RecomputePanelWidths, to get the
// pixel width of one thumbnail column.
constexpr int kThumbnailSizes[] = {80, 96, 128, 160, 192};

// Without auto fill, a plain QWidget does not paint its Window role, so the new colour would not
// show.
void SetColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Only the horizontal margins change; top and bottom stay 0. A panel without a layout is left as
// it is.
void SetPadding(QWidget* panel, int left, int right) {
  if (QLayout* layout = panel->layout()) layout->setContentsMargins(left, 0, right, 0);
}

// "SLD_LFT" / "SLD_RGT": a white triangle pointing left or right on the black strip.
QIcon SlideGlyph(bool left) {
  // The pixmap is 8 wide and 16 high. The left arrow has its tip at (1, 8) and its base on x = 7
  // from y 2 to 14; the right arrow mirrors it.
  QPixmap pixmap(8, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  const QPolygonF arrow = left ? QPolygonF({QPointF(1, 8), QPointF(7, 2), QPointF(7, 14)})
                               : QPolygonF({QPointF(7, 8), QPointF(1, 2), QPointF(1, 14)});
  p.drawPolygon(arrow);
  return QIcon(pixmap);
}

}  // namespace

// Builds the side-change strip once. Its button always triggers the jump to the other side, so
// SetSide is reached through the same actions as the menu.
void TMarloMainForm::BuildSideChange() {
  // The tall button stays centred in the strip: stretches above and below it.
  auto* layout = new QVBoxLayout(PanelSideChange);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BtnSideChange = new QToolButton(PanelSideChange);
  BtnSideChange->setObjectName(QStringLiteral("BtnSideChange"));
  // The fixed height keeps the button tall. With the Ignored horizontal policy, its width follows
  // the strip rather than its icon.
  BtnSideChange->setFixedHeight(135);
  BtnSideChange->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  BtnSideChange->setAutoRaise(true);
  BtnSideChange->setFocusPolicy(Qt::NoFocus);
  layout->addStretch(1);
  layout->addWidget(BtnSideChange);
  layout->addStretch(1);
  connect(BtnSideChange, &QToolButton::clicked, this,
          [this] { (FSide == 0 ? AcJumpExportedFolder : AcJumpInportedCalendar)->trigger(); });
  // The extra panel takes the source column's free space on the destination side.
  FExtraPanel = new QWidget(PanelTarget);
  FExtraPanel->setObjectName(QStringLiteral("PanelExtra"));
  SetColour(FExtraPanel, FrameInfoKouji1->PanelBase->palette().color(QPalette::Base));
  FTargetLayout->addWidget(FExtraPanel, 1);
  // Shown only on the destination side, by SetSide, where FrameTargetsEx1 is hidden.
  FExtraPanel->hide();
  auto* toolLayout = FToolLayout;
  toolLayout->setContentsMargins(0, 0, 6, 0);
  // The tool buttons run the window's actions; their captions come from them.
  FrameToolBtns1->BtnUnRegist->setDefaultAction(AcEditUnRegistAlbum);
  FrameToolBtns1->BtnCreatePhotoAlbum->setDefaultAction(AcToolCreateAlbum);
  FrameToolBtns1->BtnExportAlbum->hide();
}

// Repeating the current side does nothing. Painting stays off from here until the panels are
// recoloured and the strip has moved, so no half-switched window is drawn; nothing between may
// return early.
void TMarloMainForm::SetSide(int side) {
  if (side == FSide) return;
  setUpdatesEnabled(false);
  FSide = side;
  const bool source = side == 0;
  const bool viewer = FViewMode == 1;
  auto* middle = qobject_cast<QHBoxLayout*>(FMiddle->layout());
  // The strip is taken out and put back: after the panels on the source side, and first (index 0)
  // on the destination side.
  middle->removeWidget(PanelSideChange);
  FrameTargetsEx1->setVisible(source);
  FExtraPanel->setVisible(!source);
  if (source) {
    middle->addWidget(PanelSideChange);
    SetPadding(PanelTarget, 6, 0);
    SetColour(PanelTarget, kSourceColour);
    SetPadding(PanelCatalog, 0, 6);
    SetColour(PanelCatalog, kSourceColour);
    SetColour(PanelTool, kDestinationColour);
    SetPadding(PanelTool, 0, 6);
    BtnSideChange->setIcon(SlideGlyph(true));
    FrameToolBtns1->BtnOpenExportFolder->setDefaultAction(AcJumpExportedFolder);
  } else {
    middle->insertWidget(0, PanelSideChange);
    SetPadding(PanelTarget, 6, 0);
    SetColour(PanelTarget, kDestinationColour);
    SetPadding(PanelCatalog, 0, 0);
    SetColour(PanelCatalog, palette().color(QPalette::Window));
    SetColour(PanelTool, palette().color(QPalette::Window));
    BtnSideChange->setIcon(SlideGlyph(false));
    FrameToolBtns1->BtnOpenExportFolder->setDefaultAction(AcJumpInportedCalendar);
  }
  // Handle 1 lies between the target panel and the catalog. In viewer mode it takes the target
  // panel's colour, otherwise the window's.
  if (QSplitterHandle* splTarget = FSplitter->handle(1))
    SetColour(splTarget, viewer ? PanelTarget->palette().color(QPalette::Window)
                                : palette().color(QPalette::Window));
  if (QSplitterHandle* splTool = FSplitter->handle(2))
    SetColour(splTool, source ? kDestinationColour : palette().color(QPalette::Window));
  UpdateToolButtons();
  ApplySideSort();
  UpdateSendToVisibility();
  setUpdatesEnabled(true);
  PBoxHeader->update();
  PBoxFooter->update();
  UpdateViewActions();  // the way back is open at once, not only after the next idle
}

// The create-album button appears on the destination side only; the export button stays hidden on
// both sides.
void TMarloMainForm::UpdateToolButtons() {
  const bool source = FSide == 0;
  FrameToolBtns1->BtnOpenExportFolder->show();
  FrameToolBtns1->BtnCreatePhotoAlbum->setVisible(!source);
  FrameToolBtns1->BtnExportAlbum->hide();
  FrameToolBtns1->BtnUnRegist->show();
  FrameToolBtns1->UpdateHeight();
}

void TMarloMainForm::UpdateSendToVisibility() {
  FrameInfoSendTo1->setVisible(FViewMode == 1 && FSide == 0);
}

// A destination folder must be selected, or nothing happens. The catalog's place is kept for the
// way back: focused on row 12 with row 9 at the top, the offset is 3, and RestorePlace puts the
// photo 3 rows below the top again.
void TMarloMainForm::AcJumpExportedFolderExecute() {
  engine::TCustomFolder* target = FrameSendToFolder1->SelectedFolder();
  if (target == nullptr) return;
  FRememberedFolder = FrameCatalog->Folder();
  FRememberedPhoto = FrameCatalog->FocusedItem();
  FRememberedRowOffset = 0;
  int column = 0, row = 0;
  if (FRememberedPhoto != nullptr &&
      FrameCatalog->Layout().CellOf(FrameCatalog->FocusIndex(), column, row))
    FRememberedRowOffset = row - FrameCatalog->TopRow();
  SetSide(1);
  FrameCatalog->ShowFolder(target);
  FrameInfoSendTo1->SetFolder(target);
  FrameInfoKouji1->SetFolder(target);
}

// Returns to the source side. If a place was remembered, the catalog reopens it; in every case the
// target frame shows its calendar page.
void TMarloMainForm::AcJumpInportedCalendarExecute() {
  SetSide(0);
  if (FRememberedFolder != nullptr)
    FrameCatalog->RestorePlace(FRememberedPhoto, FRememberedFolder, FRememberedRowOffset);
  FrameTargetsEx1->PCTarget->setCurrentWidget(FrameTargetsEx1->TSCalendar);
}

// A double click on a folder switches sides in either direction, but only when a folder is
// selected.
void TMarloMainForm::FrameSendToFolder1TVFoldersDblClick() {
  if (FrameSendToFolder1->SelectedFolder() == nullptr) return;
  (FSide == 1 ? AcJumpInportedCalendar : AcJumpExportedFolder)->trigger();
}

// A shown panel gets at least 200 pixels, taken from the catalog column. With sizes 250, 700, 120
// the tool panel grows by 80, giving 250, 620, 200; the catalog never goes below 0.
void TMarloMainForm::ShowDestinationPanel(bool show) {
  PanelTool->setVisible(show);
  if (show && PanelTool->width() < 200) {
    QList<int> sizes = FSplitter->sizes();
    const int add = 200 - sizes[2];
    sizes[2] = 200;
    sizes[1] = std::max(0, sizes[1] - add);
    FSplitter->setSizes(sizes);
  }
  FResizePending = true;
}

// Works out the width the catalog column needs: scrollbar, one thumbnail and 20 frame widths. With
// a scrollbar of 17, thumbnail index 2 and a border of 1, that gives 17 + 128 + 20 = 165.
void TMarloMainForm::RecomputePanelWidths(bool windowResized) {
  const int border = FrameCatalog->DGCatalog->frameWidth();
  const int index = std::clamp(FrameCatalog->ThumbnailSize(), 0, 4);
  int needed = FrameCatalog->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
               kThumbnailSizes[index] + 20 * border;
  if (FViewMode == 1) needed += 128 + FViewPage->View()->minimumSizeHint().width();
  QList<int> sizes = FSplitter->sizes();
  if (sizes.size() < 3) return;
  // In the list the photos keep at least half the width: on a small screen the side panels
  // give way (down to their least widths) before the grid does.
  if (FViewMode == 0) needed = std::max(needed, (sizes[0] + sizes[1] + sizes[2]) / 2);
  // Example in list mode: with sizes 300, 500, 400 the total is 1200, so 600 is needed. The
  // shortfall of 100 is taken from the source panel (300 down to 200), giving 200, 600, 400.
  int shortfall = needed - sizes[1];
  if (shortfall < 0 && FViewMode == 0 && windowResized) {
    // Room to spare: panels narrowed by a smaller window take their widths back first.
    int spare = -shortfall;
    bool grew = false;
    for (int i : {0, 2}) {
      const QWidget* panel = i == 0 ? PanelTarget : PanelTool;
      // FPanelWidths holds the widths restored from the config: index 0 for the target panel,
      // index 1 for the tool panel.
      const int wanted = FPanelWidths[i == 0 ? 0 : 1];
      if (!panel->isVisible() || wanted <= sizes[i]) continue;
      // A panel regains at most what it lost and at most the spare left. With 150 spare and panels
      // wanting 100 and 80 back, the first gets 100 and the second 50.
      const int take = std::min(spare, wanted - sizes[i]);
      sizes[i] += take;
      sizes[1] -= take;
      spare -= take;
      grew = grew || take > 0;
    }
    if (grew) FSplitter->setSizes(sizes);
    return;
  }
  if (shortfall <= 0) return;
  // The source panel gives first, down to 200; then the destination panel, down to 220.
  for (int i : {0, 2}) {
    const QWidget* panel = i == 0 ? PanelTarget : PanelTool;
    if (!panel->isVisible()) continue;
    const int least = i == 0 ? 200 : 220;
    const int give = std::clamp(sizes[i] - least, 0, shortfall);
    sizes[i] -= give;
    sizes[1] += give;
    shortfall -= give;
  }
  FSplitter->setSizes(sizes);
}

// Stored widths of 200 or less keep the splitter's current sizes. The widths that result become
// the wanted widths, which RecomputePanelWidths gives back when the window grows.
void TMarloMainForm::RestoreLayoutFromConfig() {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config == nullptr) return;
  QList<int> sizes = FSplitter->sizes();
  if (config->TargetPanelW() > 200) sizes[0] = config->TargetPanelW();
  if (config->ToolPanelW() > 200) sizes[2] = config->ToolPanelW();
  FSplitter->setSizes(sizes);
  FPanelWidths[0] = sizes[0];
  FPanelWidths[1] = sizes[2];
  FrameInfoPreview1->SetExpanded(config->PreviewShow());
  if (config->PreviewSize() > 0) FrameInfoPreview1->SetExpandedHeight(config->PreviewSize());
  FrameInfoKouji1->SetExpanded(config->ShowFileInfo());
  // SaveLayoutToConfig writes nothing until this flag is set.
  FLayoutRestored = true;
}

void TMarloMainForm::SaveLayoutToConfig() {
  // A start that failed before the layout was restored leaves the stored values alone.
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config == nullptr || !FLayoutRestored) return;
  // The widths the user gave the panels, not what a small window left of them.
  const int target = std::max(PanelTarget->width(), FPanelWidths[0]);
  const int tool = std::max(PanelTool->width(), FPanelWidths[1]);
  // A hidden panel, or a width under 200, leaves the stored value unchanged.
  if (PanelTarget->isVisible() && target >= 200) config->SetTargetPanelW(target);
  if (PanelTool->isVisible() && tool >= 200) config->SetToolPanelW(tool);
  config->SetPreviewShow(FrameInfoPreview1->Expanded());
  config->SetPreviewSize(FrameInfoPreview1->ExpandedHeight());
  config->SetShowFileInfo(FrameInfoKouji1->Expanded());
  config->SetNotShowCopiedFile(AcShowNotCopiedOnly->isChecked());
}

// Empty on the source side, and when no destination folder is selected; otherwise the selected
// folder's relative path for the header.
QString TMarloMainForm::HeaderDestinationPath() const {
  if (FSide != 1) return QString();
  engine::TCustomFolder* selected = FrameSendToFolder1->SelectedFolder();
  return selected != nullptr ? FrameSendToFolder1->RelativePath(selected, true) : QString();
}

}  // namespace marlo::ui
