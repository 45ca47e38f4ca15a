/*
 * Builds the viewer page on top of the base image view: a stacked tool column with a drag bar to
 * its left, a comment line over the bottom of the scroll box, and a notice for when there is no
 * photo. SetItem passes the focused photo to the base view, the two panels and the comment line.
 * Edits in the line go back to the photo as a recorded step followed by an update event.
 * Deactivate makes the panels and the line drop the photo before the base view deactivates.
 * SBoxResize runs the base layout first and then places the two overlays.
 */
#include "ui/view/frame_view_ex.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "projects/photo_steps.h"
#include "ui/common/error_box.h"
#include "ui/view/frame_info_effect.h"
#include "ui/view/frame_info_save_image.h"

namespace marlo::ui {

namespace {

// The tool column's starting width; the splitter can change it later, down to a floor of 40
// pixels.
constexpr int KToolWidth = 262;

// The splitter bar left of the tool column: dragging it changes the column's width.
class TToolSplitter : public QWidget {
 public:
  TToolSplitter(QWidget* column, QWidget* parent) : QWidget(parent), FColumn(column) {
    setObjectName(QStringLiteral("Splitter1"));
    setFixedWidth(4);
    setCursor(Qt::SplitHCursor);
  }

 protected:
  // Records the press point and the column's width at that moment, so each move is measured from
  // the press rather than from the last move.
  void mousePressEvent(QMouseEvent* event) override {
    FStartX = event->globalPosition().toPoint().x();
    FStartWidth = FColumn->width();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // The column lies right of the bar, so dragging left widens it: a width of 262 pressed at x
    // 500 and moved to x 450 gives 312.
    const int width = FStartWidth + FStartX - event->globalPosition().toPoint().x();
    FColumn->setFixedWidth(std::max(width, 40));
  }

 private:
  QWidget* FColumn;
  int FStartX = 0;
  int FStartWidth = 0;
};

// A bold caption label in the page's caption colour, which the no-photo notice also uses.
QLabel* MakeTahomaLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Tahoma"));
  font.setBold(true);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: #A6CAF0;"));
  return label;
}

}  // namespace

TFrameViewEx::TFrameViewEx(QWidget* parent) : TFrameView(parent) {
  setObjectName(QStringLiteral("TFrameViewEx"));
  PCTool = new QStackedWidget(this);
  PCTool->setObjectName(QStringLiteral("PCTool"));
  PCTool->setFixedWidth(KToolWidth);
  Splitter1 = new TToolSplitter(PCTool, this);
  // The cast is unchecked, so the base view must have installed a horizontal layout; the bar and
  // the column are appended after its widgets and sit to their right.
  auto* root = static_cast<QHBoxLayout*>(layout());
  root->addWidget(Splitter1);
  root->addWidget(PCTool);

  TSEffect = new QWidget(PCTool);
  TSEffect->setObjectName(QStringLiteral("TSEffect"));
  auto* effectLayout = new QVBoxLayout(TSEffect);
  effectLayout->setContentsMargins(0, 0, 0, 0);
  FrameInfoEffect1 = new TFrameInfoEffect(TSEffect);
  FrameInfoSaveImage1 = new TFrameInfoSaveImage(TSEffect);
  effectLayout->addWidget(FrameInfoEffect1);
  effectLayout->addWidget(FrameInfoSaveImage1);
  effectLayout->addStretch();
  TSPrint = new QWidget(PCTool);
  TSPrint->setObjectName(QStringLiteral("TSPrint"));
  TSInfo = new QWidget(PCTool);
  TSInfo->setObjectName(QStringLiteral("TSInfo"));
  auto* infoLayout = new QVBoxLayout(TSInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  FrameInfoFile1 = new QWidget(TSInfo);
  FrameInfoFile1->setObjectName(QStringLiteral("FrameInfoFile1"));
  FrameInfoExif1 = new QWidget(TSInfo);
  FrameInfoExif1->setObjectName(QStringLiteral("FrameInfoExif1"));
  infoLayout->addWidget(FrameInfoFile1);
  // Stretch factor 1 gives the Exif place all spare height below the file place.
  infoLayout->addWidget(FrameInfoExif1, 1);
  // ShowToolPage selects pages by widget, so their order in the stack does not matter to it.
  PCTool->addWidget(TSEffect);
  PCTool->addWidget(TSPrint);
  PCTool->addWidget(TSInfo);

  // A child of the scroll box itself, not of its scrolled content, so it does not move when the
  // photo scrolls; SBoxResize centres it.
  PanelNoItem = new QLabel(QStringLiteral("このフォルダには写真がありません。"), SBox);
  PanelNoItem->setObjectName(QStringLiteral("PanelNoItem"));
  PanelNoItem->setAlignment(Qt::AlignCenter);
  PanelNoItem->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PanelNoItem->setAutoFillBackground(true);
  PanelNoItem->setBackgroundRole(QPalette::Window);
  QFont noItemFont(QStringLiteral("ＭＳ Ｐ明朝"));
  noItemFont.setPixelSize(16);
  noItemFont.setBold(true);
  PanelNoItem->setFont(noItemFont);
  PanelNoItem->setStyleSheet(QStringLiteral("color: #A6CAF0;"));
  PanelNoItem->adjustSize();
  // Pads the text's natural size by 48 by 24 pixels.
  PanelNoItem->resize(PanelNoItem->width() + 48, PanelNoItem->height() + 24);

  // A child of PanelBase, so it floats over the scroll box; SBoxResize sets its geometry and
  // raises it.
  PanelComment = new QWidget(PanelBase);
  PanelComment->setObjectName(QStringLiteral("PanelComment"));
  PanelComment->setAutoFillBackground(true);
  PanelComment->setBackgroundRole(QPalette::Window);
  auto* commentLayout = new QHBoxLayout(PanelComment);
  commentLayout->setContentsMargins(2, 2, 2, 2);
  commentLayout->addWidget(MakeTahomaLabel(QStringLiteral("　コメント　"), PanelComment));
  EditComment = new QLineEdit(PanelComment);
  EditComment->setObjectName(QStringLiteral("EditComment"));
  QFont editFont(QStringLiteral("Tahoma"));
  editFont.setBold(true);
  EditComment->setFont(editFont);
  EditComment->setStyleSheet(QStringLiteral("color: blue;"));
  EditComment->setAttribute(Qt::WA_InputMethodEnabled);
  commentLayout->addWidget(EditComment, 1);
  // Fixes the line's height, which SBoxResize reuses when placing it.
  PanelComment->adjustSize();
  // Every text change reaches EditCommentChange, so SetItem and Deactivate block the signal while
  // they fill or clear the text, and no step is recorded for them.
  connect(EditComment, &QLineEdit::textChanged, this,
          [this] { GuardedCall(this, [this] { EditCommentChange(); }); });

  // No photo is set yet, so the tools start hidden and the notice starts visible.
  Splitter1->hide();
  PCTool->hide();
  PanelNoItem->setVisible(true);
}

TFrameViewEx::~TFrameViewEx() = default;

void TFrameViewEx::SetItem(engine::TCatalogItem* photo) {
  TFrameView::SetItem(photo);
  FrameInfoEffect1->SetItem(photo);
  FrameInfoSaveImage1->SetItem(photo);
  // The text is reloaded only when the photo changes, so setting the same photo again does not
  // overwrite what is being typed.
  if (photo != FCommentItem) {
    FCommentItem = photo;
    const QSignalBlocker block(EditComment);
    EditComment->setText(photo != nullptr ? photo->Comment() : QString());
  }
  // Raising the notice keeps it above the scroll box's content.
  PanelNoItem->setVisible(photo == nullptr);
  if (photo == nullptr) PanelNoItem->raise();
}

void TFrameViewEx::EditCommentChange() {
  // There is nothing to write without a photo; an unchanged text records no step.
  if (FCommentItem == nullptr) return;
  const QString text = EditComment->text();
  if (text == FCommentItem->Comment()) return;
  // Typing into the box is one step per photo, not one per key.
  const projects::TPhotoStepRecorder step(projects::TPhotoStepKind::pskComment, {FCommentItem},
                                          nullptr, true);
  // The recorder is made before the write and lives to the end of the function, so the write and
  // the event fall within its lifetime.
  FCommentItem->SetComment(text);
  engine::RaiseCatalogUpdateEvent(FCommentItem, engine::cuCommentChanged);
}

// The page, the column and the bar are shown together; HideInfoPage hides the column and the bar
// together.
void TFrameViewEx::ShowToolPage(QWidget* page) {
  PCTool->setCurrentWidget(page);
  PCTool->show();
  Splitter1->show();
}

void TFrameViewEx::ShowInfoPage() {
  ShowToolPage(TSInfo);
}
void TFrameViewEx::ShowEffectPage() {
  ShowToolPage(TSEffect);
}

void TFrameViewEx::HideInfoPage() {
  PCTool->hide();
  Splitter1->hide();
}

// Both pages share one column, so hiding either page hides the column, whichever page is showing.
void TFrameViewEx::HideEffectPage() {
  HideInfoPage();
}
void TFrameViewEx::ShowComment() {
  PanelComment->show();
}
void TFrameViewEx::HideComment() {
  PanelComment->hide();
}

// The base view is activated first and the panels after it; the tool column is hidden again on
// every activation.
void TFrameViewEx::Activate() {
  TFrameView::Activate();
  FrameInfoEffect1->Activate();
  FrameInfoSaveImage1->Activate();
  Splitter1->hide();
  PCTool->hide();
}

void TFrameViewEx::Deactivate() {
  // The panels and the comment line let go of the photo as well: the engine may free it next.
  FrameInfoEffect1->SetItem(nullptr);
  FrameInfoSaveImage1->SetItem(nullptr);
  // Cleared under a signal blocker so that clearing the line records no comment step.
  if (FCommentItem != nullptr) {
    FCommentItem = nullptr;
    const QSignalBlocker block(EditComment);
    EditComment->clear();
  }
  // The panels are deactivated only after they have dropped the photo, and the base view is
  // deactivated last.
  FrameInfoEffect1->Deactivate();
  FrameInfoSaveImage1->Deactivate();
  TFrameView::Deactivate();
}

void TFrameViewEx::SBoxResize() {
  // The base layout runs first so that the scroll box's geometry and viewport size are current.
  TFrameView::SBoxResize();
  const int border = 1;
  // The inset keeps the line clear of the scroll bars: with a 17-pixel bar, m is 17 + 4 = 21.
  const int m = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SBox) + 4 * border;
  const QRect box = SBox->geometry();
  const QSize client = SBox->viewport()->size();
  // With an 800 by 600 viewport, m of 21 and a height of 24, the line sits 555 below the box top,
  // 21 in from its left, and is 758 wide; the width clamps at 0 for a narrow viewport.
  PanelComment->setGeometry(box.left() + m,
                            box.top() + client.height() - m - PanelComment->height(),
                            std::max(client.width() - 2 * m, 0), PanelComment->height());
  PanelComment->raise();
  // Centred on the viewport's size, in the scroll box's coordinates because the notice is the
  // box's child.
  PanelNoItem->move((client.width() - PanelNoItem->width()) / 2,
                    (client.height() - PanelNoItem->height()) / 2);
}

}  // namespace marlo::ui
