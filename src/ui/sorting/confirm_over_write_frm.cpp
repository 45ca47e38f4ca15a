/*
 * Asks, in a modal dialog laid out by fixed coordinates, whether an existing photo is to be
 * overwritten or a read-only file replaced: a caption, one panel for each record given, and a row
 * of answer buttons. On first activation a TOverwriteThumbnailThread is started for the records;
 * images and texts arrive through ImageReady and MemosReady. Every answer ends in done, which
 * stops the worker, and AnswerOf turns the modal result into the 0..4 answer of AskOverwrite and
 * AskReadOnly.
 */
#include "ui/sorting/confirm_over_write_frm.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "core/config_item.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "engine/text_format.h"
#include "ui/sorting/overwrite_thumbnail_thread.h"

namespace marlo::ui {

namespace {

constexpr int kClientWidth = 561;
constexpr int kCaptionHeight = 40;
constexpr int kButtonPanelHeight = 44;
// Height of a photo panel as designed; a large thumbnail box makes it taller.
constexpr int kPanelHeight = 197;
constexpr int kLabelHeight = 20;
constexpr int kMargin = 8;
// Catalog thumbnail sizes by configuration index.
constexpr int kCatalogSizes[5] = {80, 96, 128, 160, 192};

// Panel height grows beyond the designed 197 only for large thumbnails: catalog size 192 gives a
// box of 196 and 20 + 4 + 196 + 8 = 228, while size 80 gives 116 and keeps 197.
int PanelHeight() {
  return std::max(kPanelHeight, kLabelHeight + 4 + TConfirmOverWriteFrm::ThumbnailBoxSide() + 8);
}

// A fixed-pitch font whose full-width characters are exactly two columns wide, so that the
// "%-17s:" labels line up also when they are Japanese.
QFont MemoFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("MS Gothic"), font.family()});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

}  // namespace

int TConfirmOverWriteFrm::ThumbnailBoxSide() {
  int index = 0;
  // With no configuration or an index outside 0..4 the first size is used, so the box side always
  // lies between 84 and 196.
  if (core::TNorkaConfigItem* config = engine::NorkaConfig()) index = config->CatalogSize2();
  if (index < 0 || index > 4) index = 0;
  return kCatalogSizes[index] + 4;
}

// mrAbort from the cancel button and mrNone from closing the window fall into the default and give
// 4.
int TConfirmOverWriteFrm::AnswerOf(int modalResult) {
  switch (modalResult) {
    case mrYes:
      return 2;
    case mrNo:
      return 0;
    case mrNoToAll:
      return 1;
    case mrYesToAll:
      return 3;
    default:
      return 4;
  }
}

// Builds one photo panel and returns its label, box and memo through the reference parameters.
// With the smallest box of 84 and a panel height of 197, the memo starts at x 100 and is 453 wide
// and 167 tall.
QWidget* TConfirmOverWriteFrm::MakePanel(const QString& name, QLabel*& label, QWidget*& box,
                                         QTextEdit*& memo) {
  auto* panel = new QWidget(this);
  panel->setObjectName(name);
  const int side = ThumbnailBoxSide();
  const int height = PanelHeight();
  panel->resize(kClientWidth, height);
  label = new QLabel(panel);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(kMargin, 2, kClientWidth - 2 * kMargin, kLabelHeight);
  box = new QWidget(panel);
  box->setGeometry(kMargin, kLabelHeight + 4, side, side);
  // The box is a plain widget that draws nothing itself; the dialog filters its paint events and
  // draws the thumbnail through PBoxOldPaint.
  box->installEventFilter(this);
  memo = new QTextEdit(panel);
  memo->setReadOnly(true);
  memo->setAcceptRichText(false);
  memo->setLineWrapMode(QTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setFont(MemoFont());
  const int memoLeft = kMargin + side + kMargin;
  memo->setGeometry(memoLeft, kLabelHeight + 4, kClientWidth - memoLeft - kMargin,
                    height - kLabelHeight - 4 - 6);
  QTextEdit* self = memo;
  connect(memo->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this, self] { MemoOldVertScrolled(self); });
  return panel;
}

TConfirmOverWriteFrm::TConfirmOverWriteFrm(QWidget* owner, engine::TCatalogItem* existing,
                                           engine::TCatalogItem* source)
    : QDialog(owner), FRecords{existing, source} {
  setObjectName(QStringLiteral("TConfirmOverWriteFrm"));
  // Single border without title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  PanelCaption = new QLabel(this);
  PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
  PanelCaption->setTextFormat(Qt::PlainText);
  PanelCaption->setAutoFillBackground(true);
  PanelCaption->setBackgroundRole(QPalette::ToolTipBase);
  PanelCaption->setForegroundRole(QPalette::ToolTipText);
  PanelCaption->setContentsMargins(kMargin, 0, kMargin, 0);
  PanelCaption->setFrameShape(QFrame::StyledPanel);
  PanelCaption->setGeometry(0, 0, kClientWidth, kCaptionHeight);

  PanelSource = MakePanel(QStringLiteral("PanelSource"), LabelSource, PBoxOld, MemoOld);
  LabelSource->setObjectName(QStringLiteral("LabelSource"));
  QFont bold = LabelSource->font();
  bold.setBold(true);
  LabelSource->setFont(bold);
  PBoxOld->setObjectName(QStringLiteral("PBoxOld"));
  MemoOld->setObjectName(QStringLiteral("MemoOld"));
  PanelDest = MakePanel(QStringLiteral("PanelDest"), LabelDest, PBoxNew, MemoNew);
  LabelDest->setObjectName(QStringLiteral("LabelDest"));
  PBoxNew->setObjectName(QStringLiteral("PBoxNew"));
  MemoNew->setObjectName(QStringLiteral("MemoNew"));

  PanelBtn = new QWidget(this);
  PanelBtn->setObjectName(QStringLiteral("PanelBtn"));
  // Buttons with a negative result do not close the dialog; autoDefault is off so Enter goes to
  // the default BtnYes.
  auto button = [this](const char* name, const QString& text, int x, int width, int result) {
    auto* b = new QPushButton(text, PanelBtn);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 8, width, 28);
    b->setAutoDefault(false);
    if (result >= 0) connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    return b;
  };
  // Refreshing the catalog images does not close the dialog: it restarts the worker, which first
  // stops any one still running.
  BtnCreateCatalog = button("BtnCreateCatalog", QStringLiteral("更新"), kMargin, 75, -1);
  BtnCreateCatalog->setToolTip(QStringLiteral("カタログ画像を更新します。"));
  connect(BtnCreateCatalog, &QPushButton::clicked, this, [this] { BtnCreateCatalogClick(); });
  constexpr int kWidth = 80, kGap = 6;
  // Five buttons of 80 with gaps of 6 end 8 from the right edge: they start at 129, 215, 301, 387
  // and 473, the last ending at 553.
  int x = kClientWidth - kMargin - 5 * kWidth - 4 * kGap;
  BtnYes = button("BtnYes", QStringLiteral("はい(&Y)"), x, kWidth, mrYes);
  BtnYesAll = button("BtnYesAll", QStringLiteral("すべて"), x += kWidth + kGap, kWidth, mrYesToAll);
  BtnNo = button("BtnNo", QStringLiteral("いいえ(&N)"), x += kWidth + kGap, kWidth, mrNo);
  BtnNoAll =
      button("BtnNoAll", QStringLiteral("全ていいえ"), x += kWidth + kGap, kWidth, mrNoToAll);
  BtnCancel = button("BtnCancel", QStringLiteral("中止"), x += kWidth + kGap, kWidth, mrAbort);
  BtnYes->setDefault(true);

  // Only the panels of the records given are shown; the window is as tall as what it shows.
  PanelSource->setVisible(existing != nullptr);
  PanelDest->setVisible(source != nullptr);
  // Visible panels are stacked from under the caption: with both at 197 the buttons start at 434
  // and the window is 478 tall; with one, 237 and 281.
  int top = kCaptionHeight;
  for (QWidget* panel : {PanelSource, PanelDest}) {
    if (panel->isHidden()) continue;
    panel->move(0, top);
    top += panel->height();
  }
  PanelBtn->setGeometry(0, top, kClientWidth, kButtonPanelHeight);
  setFixedSize(kClientWidth, top + kButtonPanelHeight);
  BtnYes->setFocus();
}

TConfirmOverWriteFrm::~TConfirmOverWriteFrm() {
  StopWorker();
}

void TConfirmOverWriteFrm::SetCaptionText(const QString& text) {
  PanelCaption->setText(text);
}
void TConfirmOverWriteFrm::SetSourceText(const QString& text) {
  LabelSource->setText(text);
}
void TConfirmOverWriteFrm::SetDestText(const QString& text) {
  LabelDest->setText(text);
}

bool TConfirmOverWriteFrm::WorkerRunning() const {
  return FWorker && !FWorker->Finished();
}

// Does nothing without a worker, so the destructor, FormClose and StartWorker can each call it
// whether or not one exists.
void TConfirmOverWriteFrm::StopWorker() {
  if (!FWorker) return;
  FWorker->Terminate();
  FWorker->WaitFor();  // keeps the window messages going, so its last hand-over can land
  FWorker.reset();
}

void TConfirmOverWriteFrm::StartWorker() {
  StopWorker();
  FWorker = std::make_unique<TOverwriteThumbnailThread>(this, FRecords, ThumbnailBoxSide() - 4);
  FWorker->Start();
}

// Both the activation event and the zero-delay call from showEvent arrive here; the flag lets only
// the first one start the worker.
void TConfirmOverWriteFrm::FormActivate() {
  if (FActivated) return;
  FActivated = true;
  StartWorker();
}

void TConfirmOverWriteFrm::BtnCreateCatalogClick() {
  StartWorker();
}

void TConfirmOverWriteFrm::ImageReady(int which, const QImage& image) {
  FImages[static_cast<size_t>(which & 1)] = image;
  (which == 0 ? PBoxOld : PBoxNew)->update();
}

void TConfirmOverWriteFrm::MemosReady(const QString& oldText, const QString& newText) {
  for (auto [memo, text] : {std::pair{MemoOld, &oldText}, std::pair{MemoNew, &newText}}) {
    memo->setPlainText(*text);
    // The fixed-pitch font has no leading: a little room between the lines keeps the underscores
    // of file names from running into the line below.
    QTextCursor all(memo->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    // A quarter of the line height, at least 2: a font 16 high gets 4 pixels below each line, one
    // 6 high gets 2.
    spaced.setBottomMargin(std::max(2, QFontMetrics(memo->font()).height() / 4));
    all.mergeBlockFormat(spaced);
  }
}

// Paints either box: background, a 2-pixel frame, then the image centred inside that frame, shrunk
// to fit but never enlarged: 160 by 120 in 80 by 80 becomes 80 by 60, while 40 by 30 stays as it
// is.
void TConfirmOverWriteFrm::PBoxOldPaint(QWidget* box) {
  QPainter painter(box);
  painter.fillRect(box->rect(), box->palette().color(QPalette::Window));
  qDrawShadePanel(&painter, box->rect(), box->palette(), false, 2);
  const QImage& image = FImages[box == PBoxOld ? 0 : 1];
  if (image.isNull()) return;
  const QRect inner = box->rect().adjusted(2, 2, -2, -2);
  const QSize size = image.size().scaled(inner.size(), Qt::KeepAspectRatio).boundedTo(image.size());
  QRect target(QPoint(0, 0), size);
  target.moveCenter(inner.center());
  painter.drawImage(target, image);
}

void TConfirmOverWriteFrm::MemoOldVertScrolled(QTextEdit* memo) {
  // One memo's first visible line becomes the other's.
  if (FSyncingScroll) return;
  // Setting the other bar's value emits its own valueChanged, which calls back here; the flag
  // makes that echo return at once instead of bouncing between the two memos.
  FSyncingScroll = true;
  QTextEdit* other = memo == MemoOld ? MemoNew : MemoOld;
  other->verticalScrollBar()->setValue(memo->verticalScrollBar()->value());
  FSyncingScroll = false;
}

void TConfirmOverWriteFrm::FormClose() {
  StopWorker();
}

void TConfirmOverWriteFrm::done(int result) {
  // Stopping the worker keeps the messages going: a second answer meanwhile is no answer.
  if (FClosing) return;
  FClosing = true;
  // FormClose stops the worker before the base class ends the modal loop; the flag is cleared
  // afterwards so a later exec of the same window can answer again.
  FormClose();
  QDialog::done(result);
  FClosing = false;
}

void TConfirmOverWriteFrm::reject() {
  done(mrNone);  // closing the window: neither yes nor no
}

bool TConfirmOverWriteFrm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

bool TConfirmOverWriteFrm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the boxes' paint events so only PBoxOldPaint draws them; other widgets
  // and events go on to QDialog.
  if (event->type() == QEvent::Paint && (watched == PBoxOld || watched == PBoxNew)) {
    PBoxOldPaint(static_cast<QWidget*>(watched));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TConfirmOverWriteFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // Where the window system never activates the window (no window manager), the first
  // activation is the end of the showing.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TConfirmOverWriteFrm::keyPressEvent(QKeyEvent* event) {
  // The cancel key answers No.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Clicking BtnNo goes through its clicked connection, so Escape ends the dialog with mrNo and
    // the answer 0.
    BtnNo->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Runs the question with both panels; the caption names the existing file, or nothing when there
// is none, and the modal result becomes the 0..4 answer.
int AskOverwrite(QWidget* owner, engine::TCatalogItem* existing, engine::TCatalogItem* source) {
  TConfirmOverWriteFrm form(owner, existing, source);
  form.setWindowTitle(QStringLiteral("ファイルの上書きの確認"));
  form.SetCaptionText(
      engine::FormatText(QStringLiteral("指定されたフォルダには、既に %s が存在しています。"),
                         {existing != nullptr ? existing->FileName() : QString()}));
  form.SetSourceText(QStringLiteral("現在のファイル"));
  form.SetDestText(QStringLiteral("に、次の新しいファイルを上書きしますか？"));
  QApplication::beep();
  return TConfirmOverWriteFrm::AnswerOf(form.exec());
}

// The destination panel is hidden because no new record is passed, so only the existing photo is
// shown.
int AskReadOnly(QWidget* owner, engine::TCatalogItem* existing) {
  TConfirmOverWriteFrm form(owner, existing, nullptr);
  form.setWindowTitle(QStringLiteral("読みとり専用ファイルの確認"));
  form.SetCaptionText(QStringLiteral("　上書きされるファイルは読みとり専用に設定されています。"));
  form.SetSourceText(QStringLiteral("このまま実行してよろしいですか？"));
  form.SetDestText(QString());
  QApplication::beep();
  return TConfirmOverWriteFrm::AnswerOf(form.exec());
}

}  // namespace marlo::ui
