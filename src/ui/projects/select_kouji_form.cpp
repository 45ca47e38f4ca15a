/*
 * Implements the modal project chooser. FillList loads the projects into a sorted QListWidget
 * whose rows carry a raw pointer to their TKoujiItem. TKoujiListDelegate hands painting to
 * LBKoujiDrawItem, which draws the icon, the name and, when there are two or more rows, a delete
 * button on each row. An event filter on the list viewport turns left presses and releases on that
 * button into FPressedRow and a ConfirmDeleteKouji call. The other buttons run the optional
 * wizard, refill the list and reselect; SelectKouji wraps the dialog and decides which project the
 * caller gets back.
 */
#include "ui/projects/select_kouji_form.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <vector>

#include "core/file_functions.h"
#include "core/worker_control.h"
#include "engine/kouji_items.h"
#include "ui/common/error_box.h"
#include "ui/projects/delete_kouji_form.h"

namespace marlo::ui {

namespace {

// Each row's project pointer is stored under this role as an integer, and ItemOfRow casts it back.
constexpr int kProjectRole = Qt::UserRole + 1;

// A row of the project list. The list is sorted by text the way the user reads names: by the
// locale, ignoring case.
class TKoujiListItem : public QListWidgetItem {
 public:
  explicit TKoujiListItem(engine::TKoujiItem* item) : QListWidgetItem(item->KoujiName()) {
    // The row keeps only the address, so the project must outlive the row; the form does not own
    // it.
    setData(kProjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
  }
  bool operator<(const QListWidgetItem& other) const override {
    const int order = core::CompareText(text(), other.text());
    // When CompareText calls two names equal, the exact QString comparison decides, so names that
    // differ only in ways CompareText ignores still sort in a fixed order.
    return order != 0 ? order < 0 : text() < other.text();
  }
};

// Hands the painting of every row to the form's owner-draw handler; rows have the form's height.
class TKoujiListDelegate : public QStyledItemDelegate {
 public:
  TKoujiListDelegate(TSelectKoujiForm* form) : QStyledItemDelegate(form), FForm(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    FForm->LBKoujiDrawItem(*painter, option.rect, index.row(),
                           option.state.testFlag(QStyle::State_Selected));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), FForm->RowHeight());
  }

 private:
  TSelectKoujiForm* FForm;
};

}  // namespace

TSelectKoujiForm::TSelectKoujiForm(QWidget* owner, const TKoujiWindowsContext& context)
    : QDialog(owner), FContext(context), ILKouji(MakeKoujiImageList()) {
  setObjectName(QStringLiteral("TSelectKoujiForm"));
  setWindowTitle(QStringLiteral("工事の切り替え"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(506, 286);
  BuildLayout();
}

TSelectKoujiForm::~TSelectKoujiForm() = default;

void TSelectKoujiForm::BuildLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  PanelTitle = new QFrame(this);
  PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
  PanelTitle->setAutoFillBackground(true);
  QPalette info = PanelTitle->palette();
  info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
  info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
  PanelTitle->setPalette(info);
  QFont bold = PanelTitle->font();
  bold.setBold(true);
  PanelTitle->setFont(bold);
  PanelTitle->setFixedHeight(30);
  auto* titleRow = new QHBoxLayout(PanelTitle);
  titleRow->setContentsMargins(10, 0, 10, 0);
  LabelTitle = new QLabel(QStringLiteral("工事一覧"), PanelTitle);
  LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
  LabelOrder = new QLabel(QStringLiteral("（名前順）"), PanelTitle);
  LabelOrder->setObjectName(QStringLiteral("LabelOrder"));
  titleRow->addWidget(LabelTitle);
  titleRow->addWidget(LabelOrder);
  titleRow->addStretch(1);
  outer->addWidget(PanelTitle);

  LBKouji = new QListWidget(this);
  LBKouji->setObjectName(QStringLiteral("LBKouji"));
  LBKouji->setSortingEnabled(true);
  LBKouji->setUniformItemSizes(true);
  LBKouji->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate is parented to the form and calls back into it for painting and row height.
  LBKouji->setItemDelegate(new TKoujiListDelegate(this));
  // The filter sits on the viewport rather than the list, so it sees mouse positions in the same
  // coordinates as visualItemRect and DeleteButtonRect.
  LBKouji->viewport()->installEventFilter(this);
  LBKouji->setMouseTracking(false);
  outer->addWidget(LBKouji, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("PanelBottom"));
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(8, 8, 8, 8);
  BtnCreateNewKouji = new QPushButton(QStringLiteral("新規追加(&A)"), bottom);
  BtnCreateNewKouji->setObjectName(QStringLiteral("BtnCreateNewKouji"));
  LabelSlash = new QLabel(QStringLiteral("／"), bottom);
  LabelSlash->setObjectName(QStringLiteral("LabelSlash"));
  BtnEditKouji = new QPushButton(QStringLiteral("編集(&E)"), bottom);
  BtnEditKouji->setObjectName(QStringLiteral("BtnEditKouji"));
  BtnNext =
      new QPushButton(ButtonGlyph(QStringLiteral("BTN_PLAY")), QStringLiteral("開く(&N)"), bottom);
  BtnNext->setObjectName(QStringLiteral("BtnNext"));
  BtnNext->setDefault(true);
  BtnCancel = new QPushButton(ButtonGlyph(QStringLiteral("BTN_CANC")), QStringLiteral("閉じる(&C)"),
                              bottom);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  for (QPushButton* b : {BtnCreateNewKouji, BtnEditKouji, BtnNext, BtnCancel}) {
    b->setMinimumWidth(90);
    b->setAutoDefault(false);
  }
  BtnNext->setDefault(true);
  buttons->addWidget(BtnCreateNewKouji);
  buttons->addWidget(LabelSlash);
  buttons->addWidget(BtnEditKouji);
  buttons->addStretch(1);
  buttons->addWidget(BtnNext);
  buttons->addWidget(BtnCancel);
  outer->addWidget(bottom);

  // Without a wizard there is nothing to make or edit a project with.
  const bool wizard = static_cast<bool>(FContext.Wizard);
  BtnCreateNewKouji->setEnabled(wizard);
  BtnEditKouji->setEnabled(wizard);

  connect(BtnCreateNewKouji, &QPushButton::clicked, this, [this] { BtnCreateNewKoujiClick(); });
  connect(BtnEditKouji, &QPushButton::clicked, this, [this] { BtnEditKoujiClick(); });
  connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelectKoujiForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
}

int TSelectKoujiForm::RowHeight() const {
  // The image width plus 4 pixels of padding on each side: 24 + 8 = 32 for the project list.
  return ILKouji.Width() + 8;
}

engine::TKoujiItem* TSelectKoujiForm::ItemOfRow(int row) const {
  const QListWidgetItem* item = LBKouji->item(row);
  // A row out of range gives no item and therefore no project.
  if (item == nullptr) return nullptr;
  return reinterpret_cast<engine::TKoujiItem*>(item->data(kProjectRole).value<quintptr>());
}

int TSelectKoujiForm::AddRow(engine::TKoujiItem* item) {
  auto* row = new TKoujiListItem(item);
  LBKouji->addItem(row);
  // Sorting is on, so the row is read after insertion; it is the item's sorted position, not the
  // last index.
  return LBKouji->row(row);
}

void TSelectKoujiForm::FillList() {
  // Clearing the rows voids any pressed delete button, so that row is forgotten first.
  FPressedRow = -1;
  LBKouji->clear();
  if (FContext.Items == nullptr) return;
  std::vector<engine::TKoujiItem*> items;
  FContext.Items->ListupItems(&items);
  for (engine::TKoujiItem* item : items) AddRow(item);
  if (LBKouji->count() > 0) LBKouji->setCurrentRow(0);
}

void TSelectKoujiForm::SelectItem(engine::TKoujiItem* item) {
  if (item == nullptr) {
    LBKouji->setCurrentRow(-1);
    LBKouji->clearSelection();
    return;
  }
  int row = -1;
  // A linear search that stops at the first row holding this exact pointer.
  for (int i = 0; i < LBKouji->count() && row < 0; ++i)
    if (ItemOfRow(i) == item) row = i;
  // AddRow returns the sorted position, so setCurrentRow lands on the new row.
  if (row < 0) row = AddRow(item);
  LBKouji->setCurrentRow(row);
}

engine::TKoujiItem* TSelectKoujiForm::SelectedItem() const {
  const QList<QListWidgetItem*> selected = LBKouji->selectedItems();
  return selected.isEmpty() ? nullptr : ItemOfRow(LBKouji->row(selected.first()));
}

QRect TSelectKoujiForm::DeleteButtonRect(int row) const {
  const QListWidgetItem* item = LBKouji->item(row);
  // With fewer than two rows no delete button is offered, so the last remaining project cannot be
  // deleted from here.
  if (item == nullptr || LBKouji->count() < 2) return QRect();
  const QRect r = LBKouji->visualItemRect(item);
  const int h = RowHeight();
  // A square with sides of RowHeight at the right end of the row, inset by 2. For a row with right
  // edge 400, top 64 and height 32, it is QRect(369, 64, 32, 32), which becomes 371, 66 at 28 by
  // 28.
  return QRect(r.right() - h + 1, r.top(), h, h).adjusted(2, 2, -2, -2);
}

void TSelectKoujiForm::LBKoujiDrawItem(QPainter& painter, const QRect& rect, int row,
                                       bool selected) {
  const QPalette& pal = LBKouji->palette();
  painter.save();
  painter.fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  painter.setPen(selected ? pal.color(QPalette::HighlightedText) : QColor(Qt::blue));
  QRect r = rect.adjusted(4, 4, -4, -4);
  ILKouji.Draw(painter, r.left(), r.top(), 1);
  r.setLeft(r.left() + RowHeight());
  const QRect button = DeleteButtonRect(row);
  // The name stops short of the delete button rather than running under it.
  if (!button.isEmpty()) r.setRight(button.left() - 4);
  const engine::TKoujiItem* item = ItemOfRow(row);
  const QString name = item != nullptr ? item->KoujiName() : QString();
  painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(name, Qt::ElideRight, r.width()));
  if (!button.isEmpty()) {
    QStyleOptionButton option;
    option.initFrom(LBKouji);
    option.rect = button;
    option.state =
        QStyle::State_Enabled | (row == FPressedRow ? QStyle::State_Sunken : QStyle::State_Raised);
    LBKouji->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, LBKouji);
    ILKouji.DrawInto(painter, button.adjusted(2, 2, -2, -2), 2);
  }
  painter.restore();
}

void TSelectKoujiForm::LBKoujiMouseDown(QMouseEvent* event) {
  // The same test as in DeleteButtonRect: with one row or none, there is no button to press.
  if (LBKouji->count() < 2) return;
  const QPoint pos = event->position().toPoint();
  const int row = LBKouji->indexAt(pos).row();
  if (row < 0 || !DeleteButtonRect(row).contains(pos)) return;
  FPressedRow = row;
  LBKouji->viewport()->update(DeleteButtonRect(row));
}

void TSelectKoujiForm::LBKoujiMouseUp(QMouseEvent*) {
  // Only a release that follows a press on a delete button does anything; the release position is
  // not checked against the button.
  if (FPressedRow < 0) return;
  const int row = FPressedRow;
  engine::TKoujiItem* item = ItemOfRow(row);
  FPressedRow = -1;  // the button is drawn released before the question
  LBKouji->viewport()->update(DeleteButtonRect(row));
  GuardedCall(this, [&] {
    // After a confirmed deletion the list is rebuilt from ListupItems, and row 0 is selected.
    if (item != nullptr && ConfirmDeleteKouji(this, item, FContext.Albums)) FillList();
  });
  FPressedRow = -1;
}

void TSelectKoujiForm::BtnCreateNewKoujiClick() {
  if (!FContext.Wizard) return;
  GuardedCall(this, [&] {
    engine::TKoujiItem* item = nullptr;
    // When the wizard does not complete, the list is left untouched.
    if (!FContext.Wizard(this, item)) return;
    FillList();
    // The wizard may have filled item with the new project; it is selected after the refill, which
    // otherwise leaves row 0 selected.
    if (item != nullptr) SelectItem(item);
  });
}

void TSelectKoujiForm::BtnEditKoujiClick() {
  engine::TKoujiItem* item = SelectedItem();
  if (!FContext.Wizard || item == nullptr) return;
  GuardedCall(this, [&] {
    if (!FContext.Wizard(this, item)) return;
    FillList();
    // item is passed by reference, so the project the wizard reports is the one reselected after
    // the refill.
    SelectItem(item);
  });
}

void TSelectKoujiForm::BtnNextClick() {
  // Only a selection closes the dialog as Accepted; otherwise the user is warned and the dialog
  // stays open.
  if (SelectedItem() != nullptr) {
    accept();
    return;
  }
  QApplication::beep();
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                  QStringLiteral("工事が選択されていません。"), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("KoujiNotSelectedBox"));
  box.exec();
}

bool TSelectKoujiForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == LBKouji->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only the left button drives the delete button; other buttons pass through to the list
    // untouched.
    if (mouse->button() == Qt::LeftButton) {
      if (type == QEvent::MouseButtonPress)
        LBKoujiMouseDown(mouse);
      else
        LBKoujiMouseUp(mouse);
    }
  }
  return QDialog::eventFilter(watched, event);  // the list still selects the row
}

engine::TKoujiItem* SelectKouji(QWidget* owner, const TKoujiWindowsContext& context,
                                engine::TKoujiItem* current) {
  // The workers stay paused while the user chooses, deletes or sets up projects.
  core::TWorkerLock paused;
  TSelectKoujiForm form(owner, context);
  form.FillList();
  // Selects current; a null current leaves nothing selected, even though FillList had chosen row
  // 0.
  form.SelectItem(current);
  const bool opened = form.exec() == QDialog::Accepted;
  engine::TKoujiItem* selected = form.SelectedItem();
  // Accepted always returns the selection. If the user deleted the current project and then closed
  // the dialog, current->Deleted() is true and the selection in the refilled list is returned.
  // Otherwise closing returns current unchanged.
  if (opened || current == nullptr || current->Deleted()) return selected;
  return current;
}

}  // namespace marlo::ui
