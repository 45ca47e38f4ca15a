// The set-up wizard window: layout, pages, the name and source-folder checks, and the run.
#include "ui/projects/setup_kouji_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/worker_control.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "projects/file_updater_ex.h"
#include "ui/common/error_box.h"
#include "ui/common/folder_browser.h"
#include "ui/projects/kouji_glyphs.h"

namespace marlo::ui {

namespace {

const QColor kTintColor(0xFE, 0xD0, 0xD0);  // 13684990: light pink

// Title and how-to text for one page. kPageTexts is indexed by TPage, so its entries must follow
// the enum's order: name, source, tree, confirm.
struct TPageTexts {
  const char* Title;
  const char* HowTo;
};
// SetPage indexes this by page number without a bounds check, so there must be one entry for each
// of the four TPage values. The name page's empty how-to is replaced at once by
// EditKoujiNameChange.
const TPageTexts kPageTexts[] = {
    {"　工事名称を入力してください。", ""},
    {"　工事写真が保存されているフォルダを選択してください。",
     "「参照」ボタンからフォルダを選択し「次へ（N）」を押してください。"},
    {"　仕分け先フォルダを選択してください。",
     "右側「現在のフォルダ構成」を編集します。\r\n左側のマスタから追加することができます。\r\n"
     "ここは、後で変更することができます。"},
    {"　仕分け先のフォルダを作成します。",
     "下記のようなフォルダ構成を作成します。\r\nよろしかったら、「実行(N)」を押してください。"},
};

// A caption as a label shows it: "&X" is the letter X, "&&" a single "&".
QString WithoutAccessKeys(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  // Each '&' that has a character after it is dropped and that character is kept as is. So
  // "次へ(&N)" becomes "次へ(N)" and "A&&B" becomes "A&B". A lone '&' at the very end stays, because
  // the index check fails there.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// A box that paints through a callback (the step band and the source-folder picture).
class TPaintBox : public QWidget {
 public:
  // The callback runs on every paint event and receives the box itself, so the owner draws into
  // the box's own rect. The callback must stay callable for as long as the box lives.
  TPaintBox(QWidget* parent, std::function<void(QWidget*)> paint)
      : QWidget(parent), FPaint(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override { FPaint(this); }

 private:
  std::function<void(QWidget*)> FPaint;
};

// Tinting sets the pink base colour. Untinting takes the base from the application palette, not
// from the edit's own palette, so any other base colour set on the edit is lost.
void Tint(QLineEdit* edit, bool tinted) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base,
                   tinted ? kTintColor : QApplication::palette().color(QPalette::Base));
  edit->setPalette(palette);
}

}  // namespace

// The wizard is made before the layout, because the paint callbacks, FillMasterList and the
// textChanged handlers all use it. For a null item the wizard gets empty strings for the name and
// server path.
TSetupKoujiForm::TSetupKoujiForm(QWidget* owner, const TSetupKoujiContext& context,
                                 engine::TKoujiItem* item)
    : QDialog(owner), FContext(context) {
  FWizard = std::make_unique<projects::TSetupKoujiWizard>(
      *context.Albums, item != nullptr ? item->KoujiName() : QString(),
      item != nullptr ? item->ServerPath() : QString());
  setObjectName(QStringLiteral("SetupKoujiForm"));
  setWindowTitle(QStringLiteral("工事情報の設定"));
  BuildLayout();
  FillMasterList();
  // These setText calls already fire the textChanged handlers, so the page widgets and FWizard
  // must exist by this point.
  if (item != nullptr) {
    EditKoujiName->setText(item->KoujiName());
    EditSourcePath->setText(item->SourcePath());
  }
  // SetPage runs the name check again. This sets the tint and Next's state even when there is no
  // item and no textChanged fired.
  SetPage(TSKoujiName);
}

TSetupKoujiForm::~TSetupKoujiForm() {
  // The tree views point at albums the wizard owns; let them go first.
  if (TVMaster != nullptr) TVMaster->clear();
  if (TVSource != nullptr) TVSource->clear();
}

// Builds the window from top to bottom: step band, title, how-to row, page stack, button row.
// Pages are added to PageControl in TPage order, because page numbers are used as stack indices
// throughout.
void TSetupKoujiForm::BuildLayout() {
  resize(704, 613);
  setMinimumSize(600, 500);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  // The lambda captures this. The box is a child of the form, so it cannot outlive the form.
  PBoxWizard = new TPaintBox(this, [this](QWidget* box) { PaintWizard(box); });
  PBoxWizard->setObjectName(QStringLiteral("PBoxWizard"));
  PBoxWizard->setFixedHeight(116);
  main->addWidget(PBoxWizard);

  PanelTitle = new QLabel(this);
  PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
  PanelTitle->setFixedHeight(41);
  PanelTitle->setAutoFillBackground(true);
  PanelTitle->setBackgroundRole(QPalette::ToolTipBase);
  PanelTitle->setForegroundRole(QPalette::ToolTipText);
  QFont bold = PanelTitle->font();
  bold.setBold(true);
  PanelTitle->setFont(bold);
  main->addWidget(PanelTitle);

  auto* panelHowTo = new QWidget(this);
  panelHowTo->setObjectName(QStringLiteral("PanelHowTo"));
  panelHowTo->setFixedHeight(48);
  auto* howTo = new QHBoxLayout(panelHowTo);
  howTo->setContentsMargins(8, 2, 8, 0);
  auto* howToLabel = new QLabel(QStringLiteral("操作方法"), panelHowTo);
  howToLabel->setAlignment(Qt::AlignTop);
  LabelHowToInfo = new QLabel(panelHowTo);
  LabelHowToInfo->setObjectName(QStringLiteral("LabelHowToInfo"));
  LabelHowToInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  LabelHowToInfo->setWordWrap(true);
  howTo->addWidget(howToLabel);
  howTo->addWidget(LabelHowToInfo, 1);
  main->addWidget(panelHowTo);

  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // Stretch 1 gives the pages all the height left after the fixed-height bands.
  main->addWidget(PageControl, 1);

  // 工事名
  auto* nameSheet = new QWidget(PageControl);
  nameSheet->setObjectName(QStringLiteral("TSKoujiName"));
  auto* nameLayout = new QGridLayout(nameSheet);
  nameLayout->setContentsMargins(40, 40, 40, 20);
  nameLayout->addWidget(new QLabel(QStringLiteral("工事名　："), nameSheet), 0, 0);
  EditKoujiName = new QLineEdit(nameSheet);
  EditKoujiName->setObjectName(QStringLiteral("EditKoujiName"));
  // The input method is enabled for the name and disabled below for the folder path.
  EditKoujiName->setAttribute(Qt::WA_InputMethodEnabled, true);
  nameLayout->addWidget(EditKoujiName, 0, 1);
  LabelKoujiNameError = new QLabel(nameSheet);
  LabelKoujiNameError->setObjectName(QStringLiteral("LabelKoujiNameError"));
  LabelKoujiNameError->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  LabelKoujiNameError->setVisible(false);
  nameLayout->addWidget(LabelKoujiNameError, 1, 1);
  nameLayout->setRowStretch(2, 1);
  // Index 0, TSKoujiName.
  PageControl->addWidget(nameSheet);

  // 仕分け元
  auto* sourceSheet = new QWidget(PageControl);
  sourceSheet->setObjectName(QStringLiteral("TSSourcePath"));
  auto* sourceLayout = new QGridLayout(sourceSheet);
  sourceLayout->setContentsMargins(40, 10, 40, 20);
  PBoxSource = new TPaintBox(sourceSheet, [this](QWidget* box) { PaintSource(box); });
  PBoxSource->setObjectName(QStringLiteral("PBoxSource"));
  // The picture spans all three columns. Row 0 takes the spare height, so the edit row stays at
  // the bottom.
  sourceLayout->addWidget(PBoxSource, 0, 0, 1, 3);
  sourceLayout->addWidget(new QLabel(QStringLiteral("フォルダ　："), sourceSheet), 1, 0);
  EditSourcePath = new QLineEdit(sourceSheet);
  EditSourcePath->setObjectName(QStringLiteral("EditSourcePath"));
  EditSourcePath->setAttribute(Qt::WA_InputMethodEnabled, false);
  sourceLayout->addWidget(EditSourcePath, 1, 1);
  BtnSelectSource = new QPushButton(QStringLiteral("参照..."), sourceSheet);
  BtnSelectSource->setObjectName(QStringLiteral("BtnSelectSource"));
  BtnSelectSource->setAutoDefault(false);
  sourceLayout->addWidget(BtnSelectSource, 1, 2);
  sourceLayout->setRowStretch(0, 1);
  PageControl->addWidget(sourceSheet);

  // Index 2, TSInportTree; index 3, the confirm sheet, follows.
  PageControl->addWidget(BuildTreePage());

  auto* confirmSheet = new QWidget(PageControl);
  confirmSheet->setObjectName(QStringLiteral("TSConfirm"));
  auto* confirmLayout = new QVBoxLayout(confirmSheet);
  auto* confirmCaption = new QLabel(QStringLiteral("作成する仕分け先フォルダ"), confirmSheet);
  confirmLayout->addWidget(confirmCaption);
  PanelConfirm = new QWidget(confirmSheet);
  PanelConfirm->setObjectName(QStringLiteral("PanelConfirm"));
  // PanelConfirm gets an empty layout. SetPage moves TVSource into it when the confirm page is
  // shown.
  new QVBoxLayout(PanelConfirm);
  PanelConfirm->layout()->setContentsMargins(0, 0, 0, 0);
  confirmLayout->addWidget(PanelConfirm, 1);
  PageControl->addWidget(confirmSheet);

  auto* panelBtns = new QWidget(this);
  panelBtns->setObjectName(QStringLiteral("PanelBtns"));
  auto* buttons = new QHBoxLayout(panelBtns);
  BtnHelp = new QPushButton(QStringLiteral("ヘルプ(&H)"), panelBtns);
  BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
  BtnHelp->setVisible(false);
  BtnBack = new QPushButton(QStringLiteral("戻る(&B)"), panelBtns);
  BtnBack->setObjectName(QStringLiteral("BtnBack"));
  BtnBack->setIcon(ButtonGlyph(QStringLiteral("BTN_BACK")));
  BtnBack->setAutoDefault(false);
  BtnNext = new QPushButton(QStringLiteral("次へ(&N)"), panelBtns);
  BtnNext->setObjectName(QStringLiteral("BtnNext"));
  // Next is the default button, so Enter advances. The other buttons have setAutoDefault(false),
  // so taking focus does not take Enter from Next.
  BtnNext->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("中止"), panelBtns);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setIcon(ButtonGlyph(QStringLiteral("BTN_CANC")));
  BtnCancel->setAutoDefault(false);
  buttons->addWidget(BtnHelp);
  buttons->addStretch(1);
  buttons->addWidget(BtnBack);
  buttons->addWidget(BtnNext);
  buttons->addWidget(BtnCancel);
  main->addWidget(panelBtns);

  connect(BtnNext, &QPushButton::clicked, this, &TSetupKoujiForm::BtnNextClick);
  connect(BtnBack, &QPushButton::clicked, this, &TSetupKoujiForm::BtnBackClick);
  // Cancel rejects without touching the wizard, so RunKoujiSetup returns false and stores nothing.
  connect(BtnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(EditKoujiName, &QLineEdit::textChanged, this, &TSetupKoujiForm::EditKoujiNameChange);
  connect(EditSourcePath, &QLineEdit::textChanged, this, &TSetupKoujiForm::EditSourcePathChange);
  connect(BtnSelectSource, &QPushButton::clicked, this, &TSetupKoujiForm::BtnSelectSourceClick);
}

int TSetupKoujiForm::CurrentPage() const {
  return PageControl->currentIndex();
}

QString TSetupKoujiForm::KoujiName() const {
  return EditKoujiName->text();
}

QString TSetupKoujiForm::SourcePath() const {
  return engine::TKoujiItem::StripSourceDelimiter(EditSourcePath->text());
}

// Shows a page and refreshes the title, the how-to text, Next's caption and icon, and which
// buttons are enabled. page must be between 0 and 3.
void TSetupKoujiForm::SetPage(int page) {
  PageControl->setCurrentIndex(page);
  PanelTitle->setText(QString::fromUtf8(kPageTexts[page].Title));
  LabelHowToInfo->setText(QString::fromUtf8(kPageTexts[page].HowTo));
  const bool last = page == TSConfirm;
  BtnNext->setText(last ? QStringLiteral("実行(&N)") : QStringLiteral("次へ(&N)"));
  BtnNext->setIcon(ButtonGlyph(last ? QStringLiteral("BTN_PLAY") : QStringLiteral("BTN_NEXT")));
  BtnBack->setEnabled(page != TSKoujiName);
  // On the two input pages, Next's enabled state comes from the check handlers. On the tree and
  // confirm pages, Next is always enabled.
  if (page == TSKoujiName) {
    EditKoujiNameChange();
    EditKoujiName->setFocus();
  } else if (page == TSSourcePath) {
    EditSourcePathChange();
    EditSourcePath->setFocus();
  } else {
    BtnNext->setEnabled(true);
    // One tree view serves both pages: it moves to the page being shown.
    QWidget* host = page == TSConfirm ? PanelConfirm : PanelSource;
    // TVSource sits at index 1 of PanelSource's layout, after the zero spacing item. Moving it
    // back inserts it at 1 with stretch 1, which keeps it above the save button.
    if (TVSource->parentWidget() != host) {
      TVSource->setParent(host);
      if (page == TSConfirm)
        host->layout()->addWidget(TVSource);
      else
        static_cast<QVBoxLayout*>(host->layout())->insertWidget(1, TVSource, 1);
      // setParent hides a widget, so it has to be shown again after the move.
      TVSource->show();
    }
  }
  // Repaints the step band so the disc for the new step is lit.
  PBoxWizard->update();
}

void TSetupKoujiForm::BtnNextClick() {
  switch (CurrentPage()) {
    case TSKoujiName:
      SetPage(TSSourcePath);
      break;
    case TSSourcePath:
      // Next may already be enabled by IsValidSourcePath, but the folder must also exist as a
      // directory now. If it does not, the form beeps, shows a warning and stays on this page.
      if (!QFileInfo(EditSourcePath->text()).isDir()) {
        QApplication::beep();
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        QStringLiteral("指定されたフォルダは有効ではありません。"), QMessageBox::Ok,
                        this);
        box.exec();
        return;
      }
      // The tree page is shown first, so its loading titles and disabled buttons are visible while
      // LoadTrees fills both views. This runs again each time the user moves forward from the
      // source page.
      SetPage(TSInportTree);
      LoadTrees();
      break;
    case TSInportTree:
      SetPage(TSConfirm);
      break;
    case TSConfirm:
      GuardedCall(this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Sorting in the working view is turned off before Apply runs. accept follows GuardedCall
        // whatever the call did.
        TVSource->setSortingEnabled(false);
        FWizard->Apply();
        QApplication::restoreOverrideCursor();
      });
      accept();
      break;
  }
}

void TSetupKoujiForm::BtnBackClick() {
  const int page = CurrentPage();
  // Page numbers are consecutive, so going back means page - 1. Back is disabled on the first
  // page, and this guard covers the same case. The working tree is kept.
  if (page > TSKoujiName) SetPage(page - 1);
}

// Runs on each keystroke and from SetPage. The how-to text and Next change only while the name
// page is current; the tint and error label update on any page.
void TSetupKoujiForm::EditKoujiNameChange() {
  const QString name = EditKoujiName->text();
  // The texts name the button by its caption; a label shows an access key as the letter alone.
  if (CurrentPage() == TSKoujiName)
    LabelHowToInfo->setText(WithoutAccessKeys(
        name.isEmpty()
            ? QStringLiteral("工事名称を入力して、「次へ(&N)」を押してください。")
            : QStringLiteral(
                  "工事名称を入力して、「次へ(&N)」を押してください。\r\n"
                  "工事名称は変更せずにフォルダ構成を追加したい場合には工事名称はそのまま"
                  "変更せずに「次へ(&N)」を押してください。")));
  // The check gets the name the wizard started with, whether the project is new, and the whole
  // item list. Only the Ok state counts as passing.
  const projects::TKoujiNameCheck check =
      projects::CheckKoujiName(name, FWizard->NameAtStart(), FWizard->IsNew(), *FContext.Items);
  const bool ok = check.State == projects::TKoujiNameState::Ok;
  Tint(EditKoujiName, !ok);
  LabelKoujiNameError->setText(check.Message);
  // A message is shown whenever it is non-empty, even when the state is Ok.
  LabelKoujiNameError->setVisible(!check.Message.isEmpty());
  if (CurrentPage() == TSKoujiName) BtnNext->setEnabled(ok);
}

void TSetupKoujiForm::EditSourcePathChange() {
  const bool ok = projects::IsValidSourcePath(EditSourcePath->text());
  Tint(EditSourcePath, !ok);
  // The tint always follows the check; Next follows it only on the source page.
  if (CurrentPage() == TSSourcePath) BtnNext->setEnabled(ok);
}

void TSetupKoujiForm::BtnSelectSourceClick() {
  // The edit is disabled while the folder dialog is open and is enabled again whatever the
  // dialog's outcome.
  EditSourcePath->setEnabled(false);
  QString folder = EditSourcePath->text();
  // Text that is not an existing folder is not used as the dialog's starting folder.
  if (!QFileInfo(folder).isDir()) folder.clear();
  if (BrowseForFolder(
          this,
          QStringLiteral("工事写真が保存されているフォルダを指定して下さい。\r\n\r\n"
                         "指定されたフォルダ以下にある写真をヴァントレルマルロで表示します。"),
          QString(), folder, BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON)) {
    // Setting the text runs EditSourcePathChange, which may enable Next. Focus moves to Next only
    // after that.
    EditSourcePath->setText(folder);
    if (BtnNext->isEnabled()) BtnNext->setFocus();
  }
  EditSourcePath->setEnabled(true);
}

void TSetupKoujiForm::PaintWizard(QWidget* box) {
  QPainter painter(box);
  painter.fillRect(box->rect(), Qt::white);
  // Seven equal slots across the width, less 10 px at each side: even slots hold the four step
  // discs, odd slots the three arrows. For example, at width 704: slotWidth = 684 / 7 = 97, so
  // slot 2 starts at x = 10 + 194 = 204.
  const int slotWidth = (box->width() - 20) / 7;
  const int page = CurrentPage();
  static const char* const kSteps[] = {"工事名", "写真フォルダ", "仕分け先", "確認"};
  for (int slot = 0; slot < 7; ++slot) {
    const QRect cell(10 + slot * slotWidth, 0, slotWidth, box->height());
    if (slot % 2 == 1) {
      // "arrow_1"
      painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 3));
      const int y = cell.center().y();
      painter.drawLine(cell.left() + 15, y, cell.right() - 15, y);
      painter.drawLine(cell.right() - 15, y, cell.right() - 25, y - 8);
      painter.drawLine(cell.right() - 15, y, cell.right() - 25, y + 8);
      continue;
    }
    // "stepN_1" when lit, else "stepN_0"
    const int step = slot / 2;
    const bool lit = step == page;
    // A 56 px disc whose top is 40 px above the cell's centre. Its own centre is therefore 12 px
    // above the cell's centre, leaving room for the caption below.
    const QRect disc(cell.center().x() - 28, cell.center().y() - 40, 56, 56);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? QColor(0x20, 0x70, 0xD0) : QColor(0xD8, 0xD8, 0xD8));
    painter.drawEllipse(disc);
    painter.setPen(lit ? Qt::white : QColor(0x70, 0x70, 0x70));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.drawText(disc, Qt::AlignCenter, QString::number(step + 1));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(lit ? QColor(0x20, 0x70, 0xD0) : QColor(0x90, 0x90, 0x90));
    // The caption sits 6 px under the disc in a 20 px high strip as wide as the cell.
    painter.drawText(QRect(cell.left(), disc.bottom() + 6, cell.width(), 20), Qt::AlignCenter,
                     QString::fromUtf8(kSteps[step]));
  }
}

void TSetupKoujiForm::PaintSource(QWidget* box) {
  // Draws nothing unless the source page is current.
  if (CurrentPage() != TSSourcePath) return;
  // "sourcePath": a folder with photos, centred, its bottom 10 pixels above the box's bottom.
  QPainter painter(box);
  const QSize size(160, 110);
  // For a 600×300 box: x = (600 − 160) / 2 = 220 and y = 300 − 10 − 110 = 180.
  const QRect picture(QPoint((box->width() - size.width()) / 2, box->height() - 10 - size.height()),
                      size);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0xB0, 0x80, 0x20));
  painter.setBrush(QColor(0xF0, 0xC8, 0x50));
  // The folder body starts 18 px down. The 60×20 tab at the top-left overlaps the body by 2 px.
  // The two overlapping white rectangles are drawn after it, on top.
  painter.drawRect(picture.adjusted(0, 18, 0, 0));
  painter.drawRect(QRect(picture.topLeft(), QSize(60, 20)));
  painter.setBrush(Qt::white);
  painter.drawRect(QRect(picture.left() + 30, picture.top() + 30, 60, 44));
  painter.drawRect(QRect(picture.left() + 70, picture.top() + 44, 60, 44));
}

void TSetupKoujiForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centres the dialog on the owner's top-level window by matching the two centres.
  // rect().center() is in local coordinates, which gives the offset from the dialog's top-left.
  if (QWidget* owner = parentWidget()) move(owner->window()->geometry().center() - rect().center());
  // Focus is set here as well, because the focus set in the constructor comes before the dialog is
  // shown.
  if (CurrentPage() == TSKoujiName) EditKoujiName->setFocus();
}

bool RunKoujiSetup(QWidget* owner, const TSetupKoujiContext& context, engine::TKoujiItem*& item) {
  // With no Items or Albums, the wizard is not shown, item is left as it was, and the result is
  // false.
  if (context.Items == nullptr || context.Albums == nullptr) return false;
  // The lock lives until the function returns, so it covers both the dialog and the storing below.
  core::TWorkerLock pause;
  TSetupKoujiForm form(owner, context, item);
  // A cancel or close leaves item unchanged and returns false.
  if (form.exec() != QDialog::Accepted) return false;
  const QString name = form.KoujiName();
  const QString source = form.SourcePath();
  // StoreKoujiItem receives the existing item, or null for a new project, and its result replaces
  // item.
  item = form.Wizard().StoreKoujiItem(*context.Items, item, name, source);
  // The source folder's photos are listed anew: the updater walks it again once the workers go on.
  if (QFileInfo(source).isDir() && projects::FileUpdater() != nullptr) projects::ResetFileUpdater();
  // Returns true only when a non-null item came back.
  return item != nullptr;
}

TKoujiWizardHook MakeSetupKoujiWizardHook(const TSetupKoujiContext& context) {
  // The context is captured by value, so the hook keeps its own copy of the pointers and folder
  // paths. The items and albums they point to must outlive the hook.
  return [context](QWidget* owner, engine::TKoujiItem*& item) {
    return RunKoujiSetup(owner, context, item);
  };
}

}  // namespace marlo::ui
