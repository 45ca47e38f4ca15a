/*
 * Builds the shared photo-edit dialog: a black thumbnail box on the left, sized from the catalog's
 * thumbnail size index, and a fixed-width right panel with the instruction, the old value, a
 * layout for a subclass's value controls and OK/キャンセル. SetPhoto stores the photo, clears the
 * thumbnail, starts LoadThumbnail and then calls the subclass's PhotoChanged. LoadThumbnail takes
 * the thumbnail from the cache's in-memory ring at once, or else reads it on a helper thread that
 * posts the image back to the UI thread. The destructor joins that thread. The box paints itself
 * by asking its window for the photo and the size index.
 */
#include "ui/dialogs/info_edit_form.h"

#include <QtWidgets/qdrawutil.h>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "core/config_item.h"
#include "engine/image_cache_ex.h"
#include "engine/norka_engine.h"
#include "imaging/bitmap24.h"
#include "ui/common/error_box.h"
#include "ui/projects/kouji_glyphs.h"
#include "ui/view/bitmap_image.h"

namespace marlo::ui {

namespace {

// Fixed width of the right panel; the dialog's width is this plus the thumbnail box's width.
constexpr int kPanelWidth = 310;
constexpr int kBorder = 1;  // the system border width and height of this platform's dialogs

}  // namespace

TThumbnailBox::TThumbnailBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PBox"));
  // paintEvent fills every pixel black first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TThumbnailBox::SetImage(const QImage& image) {
  FImage = image;
  update();
}

// Draws only black unless the window is a TInfoEditForm with a photo. It then draws a raised
// square of the form's box size, centred, and fits the image inside it with 2 pixels to spare on
// each side, keeping the aspect ratio. For example, index 2 gives a 128 square, so a 160x120 image
// is drawn at 124x93.
void TThumbnailBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  auto* form = dynamic_cast<TInfoEditForm*>(window());
  if (form == nullptr || form->Photo() == nullptr) return;
  const int size = TInfoEditForm::ThumbnailBoxSize(form->ThumbnailSizeIndex());
  QRect box(0, 0, size, size);
  box.moveCenter(rect().center());
  qDrawShadePanel(&p, box, palette(), false, 1);
  if (FImage.isNull()) return;
  const QImage scaled =
      FImage.scaled(box.size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QRect target(QPoint(0, 0), scaled.size());
  target.moveCenter(box.center());
  p.drawImage(target, scaled);
}

int TInfoEditForm::ThumbnailBoxSize(int index) {
  static constexpr int sizes[] = {80, 96, 128, 160, 192};
  // Out-of-range indexes clamp: -1 gives 80 and 7 gives 192.
  return sizes[std::clamp(index, 0, 4)];
}

TInfoEditForm::TInfoEditForm(QWidget* parent, bool writeToFile)
    : QDialog(parent), FWriteToFile(writeToFile) {
  setObjectName(QStringLiteral("TInfoEditForm"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  // The catalog's thumbnail size, so that the dialog shows the photo as the grid did.
  if (core::TNorkaConfigItem* config = engine::NorkaConfig())
    FThumbnailSizeIndex = std::clamp<int>(config->CatalogSize2(), 0, 4);
  // The same box size sets both the thumbnail box's minimum and the initial window size below.
  const int size = ThumbnailBoxSize(FThumbnailSizeIndex);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PBox = new TThumbnailBox(this);
  // Leaves 4 border widths on each side of the square; with index 2 the box is at least 136x136.
  PBox->setMinimumSize(size + 8 * kBorder, size + 8 * kBorder);
  layout->addWidget(PBox, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(kPanelWidth);
  layout->addWidget(Panel1);

  auto* right = new QVBoxLayout(Panel1);
  right->setContentsMargins(4, 4, 4, 4);
  PanelTitle = new QLabel(Panel1);
  PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
  PanelTitle->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PanelTitle->setLineWidth(1);
  PanelTitle->setAutoFillBackground(true);
  PanelTitle->setBackgroundRole(QPalette::ToolTipBase);
  PanelTitle->setForegroundRole(QPalette::ToolTipText);
  PanelTitle->setWordWrap(true);
  PanelTitle->setMargin(6);
  QFont titleFont;
  titleFont.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                         QStringLiteral("IPAGothic")});
  titleFont.setPixelSize(12);
  PanelTitle->setFont(titleFont);
  right->addWidget(PanelTitle);
  right->addSpacing(6);
  LabelOldTitle = new QLabel(Panel1);
  LabelOldTitle->setObjectName(QStringLiteral("LabelOldTitle"));
  right->addWidget(LabelOldTitle);
  LabelOldValue = new QLabel(Panel1);
  LabelOldValue->setObjectName(QStringLiteral("LabelOldValue"));
  LabelOldValue->setIndent(12);
  LabelOldValue->setTextFormat(Qt::PlainText);
  right->addWidget(LabelOldValue);
  LabelNewTitle = new QLabel(Panel1);
  LabelNewTitle->setObjectName(QStringLiteral("LabelNewTitle"));
  right->addWidget(LabelNewTitle);
  FValueLayout = new QVBoxLayout();
  FValueLayout->setContentsMargins(12, 0, 0, 0);
  right->addLayout(FValueLayout);
  right->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnOk = new QPushButton(QStringLiteral("OK"), Panel1);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setIcon(ButtonGlyph(QStringLiteral("BTN_PLAY")));
  BtnOk->setDefault(true);
  BtnOk->setEnabled(false);
  BtnCancel = new QPushButton(QStringLiteral("キャンセル"), Panel1);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setIcon(ButtonGlyph(QStringLiteral("BTN_CANC")));
  // Only OK is ever the default: a focused キャンセル must not take Enter over.
  BtnOk->setAutoDefault(false);
  BtnCancel->setAutoDefault(false);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  right->addLayout(buttons);

  // The window is tall enough for both the thumbnail box and the panel's preferred height. Its
  // width is box plus panel, e.g. 136 + 310 = 446 at index 2.
  const int height = std::max(8 * kBorder + size, Panel1->sizeHint().height());
  resize(8 * kBorder + size + kPanelWidth, height);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TInfoEditForm::~TInfoEditForm() {
  // Joining keeps the reader from posting to a form that is gone, and keeps the unique_ptr from
  // destroying a QThread that is still running.
  if (FThumbnailReader) FThumbnailReader->wait();
}

void TInfoEditForm::SetPhoto(TCatalogItem* photo) {
  FPhoto = photo;
  // Clears the previous photo's thumbnail so that it never shows beside the new photo's values.
  PBox->SetImage(QImage());
  LoadThumbnail();
  PhotoChanged();
}

void TInfoEditForm::LoadThumbnail() {
  const std::shared_ptr<engine::TImageCacheEX> cache = engine::NorkaImageCache();
  if (!cache || FPhoto == nullptr) return;
  // The grid has just drawn this photo, so its thumbnail is normally still in memory.
  imaging::TBitmap24 bitmap;
  int found = FThumbnailSizeIndex;
  // taRingOnly asks only the in-memory ring, so the UI thread reads no file here. copy() gives the
  // QImage pixels of its own, independent of the local bitmap.
  if (cache->GetThumbnail(FPhoto, bitmap, false, found, engine::TThumbnailAccess::taRingOnly)) {
    SetThumbnail(BitmapToImage(bitmap).copy());
    return;
  }
  // Only one reader at a time. A reader still busy with an earlier photo is joined before reset
  // destroys its QThread.
  if (FThumbnailReader) FThumbnailReader->wait();
  // The photo and size index are copied so that the thread never reads members that SetPhoto may
  // change while it runs.
  TCatalogItem* photo = FPhoto;
  const int sizeIndex = FThumbnailSizeIndex;
  QPointer<TInfoEditForm> self(this);
  FThumbnailReader.reset(QThread::create([self, cache, photo, sizeIndex, form = this] {
    imaging::TBitmap24 read;
    int index = sizeIndex;
    if (!cache->GetThumbnail(photo, read, false, index, engine::TThumbnailAccess::taFiles)) return;
    QImage image = BitmapToImage(read).copy();
    // The dialog joins this thread before it goes, so it is still there to post to.
    QMetaObject::invokeMethod(
        form,
        [self, photo, image] {
          // The queued call runs on the form's thread. It drops the image when the dialog is gone
          // or has meanwhile got another photo, so a slow read cannot replace a newer thumbnail.
          if (self && self->Photo() == photo) self->SetThumbnail(image);
        },
        Qt::QueuedConnection);
  }));
  FThumbnailReader->start();
}

void TInfoEditForm::SetThumbnail(const QImage& image) {
  PBox->SetImage(image);
}

// An empty QImage until a thumbnail has arrived.
const QImage& TInfoEditForm::Thumbnail() const {
  return PBox->Image();
}

void TInfoEditForm::SetEditControl(QWidget* control) {
  FEditControl = control;
  // Tab order becomes edit control, OK, キャンセル; subclasses may put more controls between the edit
  // control and OK.
  setTabOrder(control, BtnOk);
  setTabOrder(BtnOk, BtnCancel);
  control->setFocus(Qt::OtherFocusReason);
}

void TInfoEditForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FEditControl == nullptr) return;
  FEditControl->setFocus(Qt::OtherFocusReason);
  // Selects the whole text so that typing replaces it. A combo box is handled only when it is
  // editable, since only then does it have a line edit.
  if (auto* line = qobject_cast<QLineEdit*>(FEditControl))
    line->selectAll();
  else if (auto* combo = qobject_cast<QComboBox*>(FEditControl)) {
    if (combo->lineEdit() != nullptr) combo->lineEdit()->selectAll();
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(FEditControl))
    spin->selectAll();
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(FEditControl))
    memo->selectAll();
}

void TInfoEditForm::ShowError(const QString& text) {
  QString shown = text;
  // For example, "A\r\nB" shows as two lines without a stray carriage return.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ShowErrorBox(this, shown);
}

}  // namespace marlo::ui
