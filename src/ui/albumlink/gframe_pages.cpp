/*
 * Builds the widgets for each page of the album registration wizard, all derived from TGFrameBase,
 * which paints the page white and sets the font its children inherit. Form pages add caption and
 * value rows through AddRow, which creates the page's QFormLayout on its first call. The
 * construction and bookrack pages take ownership of their item lists. Their Chosen returns a
 * pointer into that list, so it stays valid only while the page exists. A kept item from an
 * earlier visit is matched with Equals to preselect a row, and a user choice emits Chose. The
 * progress, finish and failed pages only display the values they are given.
 */
#include "ui/albumlink/gframe_pages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "albumlink/tesmaro_applications.h"
#include "core/file_functions.h"
#include "platform/desktop_services.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

namespace {

constexpr int PageFontPixels = 19;
constexpr int GridFontPoints = 11;
constexpr int HeaderFontPoints = 12;
constexpr int CellInset = 8;
constexpr int HeaderColour = 15198183;  // a BGR value: the grey of the header row

// Reads the value with red in the low byte, green in the next and blue in the third, so 0x0000FF
// gives pure red and 0xFF0000 pure blue.
QColor BgrColour(int value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QString DateText(double value) {
  // A zero date means no date is set, so the cell stays empty instead of showing the date that
  // zero converts to.
  if (value == 0) return {};
  return core::DateTimeToQDateTime(value).toString(QStringLiteral("yyyy/MM/dd"));
}

// Per-column layout of the construction grid: centred or left, end or path ellipsis, one line,
// inset 8 pixels at each side.
class TKoujiGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The text is taken out before the default item is drawn, so the style paints only the
    // background and selection, and the elided text is drawn by hand inside the inset.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect r = opt.rect.adjusted(CellInset, 0, -CellInset, 0);
    const int column = index.column();
    // Columns 3, 4 and 8 (name, orderer, data folder) are left aligned and elided. Column 8 loses
    // its middle, so both ends of a path stay visible; other columns are centred and never elided.
    const bool left = column == 3 || column == 4 || column == 8;
    const Qt::TextElideMode elide = column == 8 ? Qt::ElideMiddle : Qt::ElideRight;
    const QString shown = opt.fontMetrics.elidedText(text, left ? elide : Qt::ElideNone, r.width());
    painter->save();
    // The pen follows the selection state because the text is drawn here rather than by the style.
    painter->setPen(opt.state & QStyle::State_Selected
                        ? opt.palette.color(QPalette::HighlightedText)
                        : opt.palette.color(QPalette::Text));
    painter->drawText(
        r, Qt::TextSingleLine | Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter),
        shown);
    painter->restore();
  }
};

}  // namespace

TGFrameBase::TGFrameBase(QWidget* parent) : QFrame(parent) {
  // The white Window colour shows only because auto-fill is on; without it the frame would stay
  // transparent over the wizard.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  QFont f = font();
  // Child widgets inherit this 19-pixel font unless they set their own, as the construction grid
  // does.
  f.setPixelSize(PageFontPixels);
  setFont(f);
}

QLabel* TGFrameBase::AddRow(const QString& caption, const QString& objectName) {
  // The form is made on the first call and reused after that, so every row of a page lands in the
  // same form. A page that uses AddRow must not install another layout before it.
  auto* form = qobject_cast<QFormLayout*>(layout());
  if (!form) form = new QFormLayout(this);
  auto* value = new QLabel(this);
  value->setObjectName(objectName);
  value->setWordWrap(true);
  form->addRow(caption, value);
  return value;
}

TGFrameSelectTesm::TGFrameSelectTesm(
    QWidget* parent, const std::vector<std::shared_ptr<albumlink::TTesmaroAppItem>>& editions,
    const std::shared_ptr<albumlink::TTesmaroAppItem>& selected)
    : TGFrameBase(parent), FEditions(editions) {
  setObjectName(QStringLiteral("GFrameSelectTesm"));
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel(QStringLiteral("写真を登録するテスマロを選択してください。"), this));
  CBTesmaro = new QComboBox(this);
  CBTesmaro->setObjectName(QStringLiteral("CBTesmaro"));
  for (const auto& edition : FEditions) CBTesmaro->addItem(edition->DisplayName());
  // Matching compares shared_ptr identity, not contents. When the selected edition is not in the
  // list, the combo keeps the first item it was given.
  const auto at = std::find(FEditions.begin(), FEditions.end(), selected);
  if (at != FEditions.end()) CBTesmaro->setCurrentIndex(static_cast<int>(at - FEditions.begin()));
  box->addWidget(CBTesmaro);
  // Without any album application there is nothing to choose: the page says what to install.
  LabelNoTesmaro = new QLabel(QString::fromUtf16(kNoTesmaroText), this);
  LabelNoTesmaro->setObjectName(QStringLiteral("LabelNoTesmaro"));
  LabelNoTesmaro->setWordWrap(true);
  QPalette warning = LabelNoTesmaro->palette();
  warning.setColor(QPalette::WindowText, Qt::red);
  LabelNoTesmaro->setPalette(warning);
  // With no editions the warning shows and the empty combo is disabled. Chosen then returns null
  // because currentIndex is -1.
  LabelNoTesmaro->setVisible(FEditions.empty());
  CBTesmaro->setEnabled(!FEditions.empty());
  box->addWidget(LabelNoTesmaro);
  LinkNotice =
      new QLabel(QStringLiteral("<a href=\"notice\">【アルバム作成時のご注意】</a>"), this);
  LinkNotice->setObjectName(QStringLiteral("LinkNotice"));
  NoticeFolder = QCoreApplication::applicationDirPath();
  connect(LinkNotice, &QLabel::linkActivated, this, [this] { LinkNoticeClick(); });
  box->addWidget(LinkNotice);
  box->addStretch();
}

void TGFrameSelectTesm::LinkNoticeClick() {
  const QString name = QStringLiteral("アルバム作成時の注意事項.txt");
  const QString file = QDir(NoticeFolder).filePath(name);
  // A missing file is checked first so that it gets its own message about reinstalling, apart from
  // the case where no program opens it.
  if (!QFileInfo::exists(file)) {
    ShowErrorBox(this, QStringLiteral("「%1」が見つかりません。\n\n%2\n\n"
                                      "プログラムをインストールし直してください。")
                           .arg(name, QDir::toNativeSeparators(file)));
    return;
  }
  if (!platform::DesktopServices()->OpenFile(this, file))
    ShowErrorBox(this, QStringLiteral("「%1」を開けませんでした。\n\n%2\n\n"
                                      "テキストファイルを開くプログラムが設定されているか確認して"
                                      "ください。")
                           .arg(name, QDir::toNativeSeparators(file)));
}

std::shared_ptr<albumlink::TTesmaroAppItem> TGFrameSelectTesm::Chosen() const {
  const int i = CBTesmaro->currentIndex();
  // The bounds check also covers the -1 index of an empty combo.
  if (i < 0 || i >= static_cast<int>(FEditions.size())) return nullptr;
  return FEditions[static_cast<size_t>(i)];
}

TGFrameSelectKouji::TGFrameSelectKouji(QWidget* parent,
                                       std::vector<std::unique_ptr<albumlink::TKoujiItem>> items,
                                       const albumlink::TKoujiItem* kept)
    : TGFrameBase(parent), FItems(std::move(items)) {
  setObjectName(QStringLiteral("GFrameSelectKouji"));
  auto* box = new QVBoxLayout(this);
  KoujiGrid = new QTableWidget(static_cast<int>(FItems.size()), 9, this);
  KoujiGrid->setObjectName(QStringLiteral("KoujiGrid"));
  KoujiGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  KoujiGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  KoujiGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  KoujiGrid->verticalHeader()->hide();
  KoujiGrid->setWordWrap(false);
  KoujiGrid->setItemDelegate(new TKoujiGridDelegate(KoujiGrid));
  QFont gridFont = KoujiGrid->font();
  gridFont.setPointSize(GridFontPoints);
  KoujiGrid->setFont(gridFont);
  KoujiGrid->setHorizontalHeaderLabels(
      {QStringLiteral("No"), QStringLiteral("年度"), QStringLiteral("工事番号"),
       QStringLiteral("工事名称"), QStringLiteral("発注者"), QStringLiteral("工事開始日"),
       QStringLiteral("工事終了日"), QStringLiteral("準拠する要領"),
       QStringLiteral("データフォルダ")});
  QHeaderView* header = KoujiGrid->horizontalHeader();
  header->setStyleSheet(QStringLiteral("QHeaderView::section { color: grey; background: %1; "
                                       "border-style: outset; border-width: 1px; }")
                            .arg(BgrColour(HeaderColour).name()));
  for (int row = 0; row < static_cast<int>(FItems.size()); ++row) {
    const albumlink::TKoujiItem& k = *FItems[static_cast<size_t>(row)];
    // The row number is zero-padded to three digits, so row 0 shows "001" and row 11 shows "012".
    // A year of zero or less leaves its cell blank.
    const QStringList cells = {QString::asprintf("%.3d", row + 1),
                               k.Nendo > 0 ? QString::number(k.Nendo) : QString(),
                               k.Number,
                               k.KoujiName,
                               k.Order,
                               DateText(k.StartDate),
                               DateText(k.EndDate),
                               k.KijunName,
                               k.DataDir};
    for (int c = 0; c < cells.size(); ++c) {
      auto* cell = new QTableWidgetItem(cells[c]);
      // The tooltip keeps the full text that the delegate may elide.
      cell->setToolTip(cells[c]);
      KoujiGrid->setItem(row, c, cell);
    }
    // When more than one row equals the kept item, the last of them wins, because the loop
    // overwrites FChosen.
    if (kept && k.Equals(*kept)) FChosen = row;
  }
  FitColumns();
  // The kept row is selected only after the widths are fitted, so the grid shows it highlighted on
  // first display.
  if (FChosen >= 0) KoujiGrid->selectRow(FChosen);
  // Only a mouse click sets the choice and emits Chose. The row index is checked against FItems
  // before it is used.
  connect(KoujiGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (row < 0 || row >= static_cast<int>(FItems.size())) return;
    FChosen = row;
    Q_EMIT Chose();
  });
  box->addWidget(KoujiGrid);
}

// Each column as wide as its header (at 12 points) + 16, widened by any wider cell, but never
// beyond the grid's client width less column 0, the scroll bar and 4.
void TGFrameSelectKouji::FitColumns() {
  QFont headerFont = KoujiGrid->font();
  headerFont.setPointSize(HeaderFontPoints);
  const QFontMetrics headerMetrics(headerFont);
  const QFontMetrics cellMetrics(KoujiGrid->font());
  std::vector<int> widths(9);
  for (int c = 0; c < 9; ++c)
    widths[static_cast<size_t>(c)] =
        headerMetrics.horizontalAdvance(KoujiGrid->horizontalHeaderItem(c)->text()) + 16;
  // Example: a first column 40 wide and a 17-pixel scroll bar give a limit of 784 − 40 − 17 − 4 =
  // 723. The limit never drops below 40.
  const int limit =
      std::max(40, 784 - widths[0] - KoujiGrid->verticalScrollBar()->sizeHint().width() - 4);
  for (int row = 0; row < KoujiGrid->rowCount(); ++row)
    for (int c = 0; c < 9; ++c) {
      // Cells are measured in the grid's own font, headers at 12 points. A cell narrower than its
      // header leaves the header width, and a wider one grows the column up to the limit: 200
      // pixels of text gives 216.
      const int w = cellMetrics.horizontalAdvance(KoujiGrid->item(row, c)->text()) + 2 * CellInset;
      int& width = widths[static_cast<size_t>(c)];
      if (w > width) width = std::min(w, limit);
    }
  for (int c = 0; c < 9; ++c) KoujiGrid->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

const albumlink::TKoujiItem* TGFrameSelectKouji::Chosen() const {
  // With no click and no kept match FChosen is -1, so null is returned.
  return FChosen >= 0 ? FItems[static_cast<size_t>(FChosen)].get() : nullptr;
}

TGFrameSelectBookShelf::TGFrameSelectBookShelf(
    QWidget* parent, const QString& koujiName,
    std::vector<std::unique_ptr<albumlink::TBksItem>> items, const albumlink::TBksItem* kept)
    : TGFrameBase(parent), FItems(std::move(items)) {
  setObjectName(QStringLiteral("GFrameSelectBookShelf"));
  // This first AddRow installs the form layout that the static_cast below relies on.
  AddRow(QStringLiteral("工事名称："), QStringLiteral("LabelKoujiName"))->setText(koujiName);
  CBBookShelf = new QComboBox(this);
  CBBookShelf->setObjectName(QStringLiteral("CBBookShelf"));
  // The first bookrack is preselected, or none when the list is empty; a kept match overrides it.
  int index = FItems.empty() ? -1 : 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    CBBookShelf->addItem(FItems[i]->Name);
    if (kept && FItems[i]->Equals(*kept)) index = static_cast<int>(i);
  }
  // The index is set before the signal is connected, so the preselection does not emit Chose.
  CBBookShelf->setCurrentIndex(index);
  static_cast<QFormLayout*>(layout())->addRow(QStringLiteral("本棚："), CBBookShelf);
  connect(CBBookShelf, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT Chose(); });
}

const albumlink::TBksItem* TGFrameSelectBookShelf::Chosen() const {
  const int i = CBBookShelf->currentIndex();
  // Guards both -1 (no items) and any index outside the owned list.
  return i >= 0 && i < static_cast<int>(FItems.size()) ? FItems[static_cast<size_t>(i)].get()
                                                       : nullptr;
}

TGFrameConfirm::TGFrameConfirm(QWidget* parent, const TGFrameFacts& facts, const QString& method)
    : TGFrameBase(parent) {
  setObjectName(QStringLiteral("GFrameConfirm"));
  AddRow(QStringLiteral("テスマロ："), QStringLiteral("LabelEdition"))->setText(facts.Edition);
  AddRow(QStringLiteral("工事名称："), QStringLiteral("LabelKoujiName"))->setText(facts.KoujiName);
  // The bookrack row appears only when the facts ask for it, so the remaining rows shift up
  // without a gap.
  if (facts.ShowBks)
    AddRow(QStringLiteral("本棚："), QStringLiteral("LabelBksName"))->setText(facts.BksName);
  AddRow(QStringLiteral("分類："), QStringLiteral("LabelKaisou"))
      ->setText(facts.Kaisou.join(QLatin1Char('\n')));
  AddRow(QStringLiteral("登録方法："), QStringLiteral("LabelMethod"))->setText(method);
}

TGFrameProgress::TGFrameProgress(QWidget* parent) : TGFrameBase(parent) {
  setObjectName(QStringLiteral("GFrameProgress"));
  auto* box = new QVBoxLayout(this);
  box->addStretch();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // The bar is hidden text on a 0–100 scale; the percentage is shown in the label underneath
  // instead.
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  box->addWidget(ProgressBar);
  LabelProgress = new QLabel(this);
  LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
  LabelProgress->setAlignment(Qt::AlignCenter);
  box->addWidget(LabelProgress);
  box->addStretch();
  // Starting at 0 makes the label read "0 (%)" rather than empty before the first report.
  SetProgress(0);
}

void TGFrameProgress::SetProgress(int value) {
  // Values outside the range are clamped, so 130 shows as 100 and -5 as 0.
  const int shown = std::clamp(value, 0, 100);
  ProgressBar->setValue(shown);
  LabelProgress->setText(QStringLiteral("%1 (%)").arg(shown));
}

TGFrameFinish::TGFrameFinish(QWidget* parent, const TGFrameFacts& facts,
                             const TGFrameOutcome& outcome)
    : TGFrameBase(parent) {
  setObjectName(QStringLiteral("GFrameFinish"));
  AddRow(QStringLiteral("工事名称："), QStringLiteral("LabelKoujiName"))->setText(facts.KoujiName);
  if (facts.ShowBks)
    AddRow(QStringLiteral("本棚："), QStringLiteral("LabelBksName"))->setText(facts.BksName);
  AddRow(QStringLiteral("分類："), QStringLiteral("LabelKaisou"))
      ->setText(facts.Kaisou.join(QLatin1Char('\n')));
  AddRow(QStringLiteral("登録した写真："), QStringLiteral("LabelRegistered"))
      ->setText(QStringLiteral("%1 枚").arg(outcome.Registered));
  AddRow(QStringLiteral("登録済みの写真："), QStringLiteral("LabelAlreadyRegistered"))
      ->setText(QStringLiteral("%1 枚").arg(outcome.AlreadyRegistered));
  QLabel* failed = AddRow(QStringLiteral("登録できなかった写真："), QStringLiteral("LabelFailed"));
  failed->setText(QStringLiteral("%1 枚").arg(outcome.Failed));
  // Only a non-zero failure count turns red, which draws attention to the row that matters.
  if (outcome.Failed > 0) {
    QPalette palette = failed->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    failed->setPalette(palette);
  }
  // Without failed photo names the button and list are never created and stay null, even if Failed
  // is above zero; the count and the list are checked separately.
  if (outcome.FailedPhotos.isEmpty()) return;
  BtnFailedList = new QPushButton(QStringLiteral("登録できなかった写真を表示"), this);
  BtnFailedList->setObjectName(QStringLiteral("BtnFailedList"));
  BtnFailedList->setCheckable(true);
  ListFailed = new QListWidget(this);
  ListFailed->setObjectName(QStringLiteral("ListFailed"));
  ListFailed->addItems(outcome.FailedPhotos);
  ListFailed->setVisible(false);
  auto* form = static_cast<QFormLayout*>(layout());
  form->addRow(QString(), BtnFailedList);
  form->addRow(ListFailed);
  // The checkable button's state drives the list's visibility directly, so pressing it again hides
  // the list.
  connect(BtnFailedList, &QPushButton::toggled, ListFailed, &QWidget::setVisible);
}

TGFrameFailed::TGFrameFailed(QWidget* parent, const QString& errorText) : TGFrameBase(parent) {
  setObjectName(QStringLiteral("GFrameFailed"));
  auto* box = new QVBoxLayout(this);
  auto* label = new QLabel(errorText, this);
  label->setObjectName(QStringLiteral("LabelError"));
  label->setAlignment(Qt::AlignCenter);
  // Word wrap keeps a long error text inside the fixed-size page.
  label->setWordWrap(true);
  box->addWidget(label);
}

}  // namespace marlo::ui
