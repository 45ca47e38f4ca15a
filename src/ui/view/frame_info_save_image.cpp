/*
 * Saves a corrected JPEG copy of the shown photo on a worker thread and hands the result back to
 * the panel on the UI thread. SaveToPath copies the photo's path, orientation and correction
 * bytes, together with the control values, into a TSaveImageRequest. StartSave disables the
 * button, sets a wait cursor and runs SaveImageCopy on the global thread pool; the worker then
 * posts the outcome to SaveDone as a queued call. A shared TSaveReceiver, whose pointer the
 * destructor clears under its lock, tells a finishing worker whether the panel still exists. An
 * incomplete JPEG comes back as a question, and a yes restarts the save with AllowIncomplete;
 * overwriting the shown photo resets its corrections and raises cuImageSaved.
 */
#include "ui/view/frame_info_save_image.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>
#include <exception>
#include <mutex>

#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "imaging/exif_save.h"
#include "imaging/image_correction.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/image_turns.h"
#include "imaging/jpeg_codec.h"
#include "imaging/qendc_marker.h"
#include "imaging/resample.h"
#include "ui/common/error_box.h"
#include "ui/common/question_box.h"
#include "ui/view/view_geometry.h"

namespace marlo::ui {

// Hands a worker's result to the panel on the UI thread, or drops it once the panel is gone.
struct TSaveReceiver {
  // The worker holds this while it checks Receiver and posts the result, and the destructor holds
  // it while clearing Receiver, so the check and the post can't straddle the panel's destruction.
  std::mutex Lock;
  // The panel while it exists, nullptr once its destructor has run; read and written only under
  // Lock.
  QObject* Receiver = nullptr;
};

namespace {

// Remembered for the process, not in the configuration.
bool GResizeChecked = false;
// Deactivate copies the two check boxes here and Activate copies them back, so the choice survives
// switching panels but starts unchecked in every process.
bool GKeepAspectChecked = false;

}  // namespace

int64_t SaveImageCopy(const TSaveImageRequest& r) {
  // Only JPEGs are checked, and only on the first attempt, since the retry the user agrees to sets
  // AllowIncomplete. The check runs before anything is decoded or written, so a refusal leaves the
  // destination untouched.
  if (r.Kind == imaging::fkJpeg && !r.AllowIncomplete) {
    core::TFileStream file(r.SourcePath, core::fmOpenRead | core::fmShareDenyNone);
    if (!imaging::JpegDecodesCompletely(file))
      throw EIncompletePhotoError(
          QStringLiteral("写真「%1」は壊れているか途中で切れているため、最後まで読み込めません。")
              .arg(r.SourcePath));
  }
  imaging::TBitmap24 bitmap;
  imaging::LoadImage(bitmap, r.Kind, r.SourcePath, {}, 0);
  // Orientation is applied before the resize, so Width and Height describe the turned picture.
  imaging::ApplyTurnAndFlips(r.Turn, r.MirrorA, r.MirrorB, {}, bitmap);
  // An empty decode writes nothing and returns 0; SaveDone then leaves the photo's corrections in
  // place.
  if (bitmap.Empty()) return 0;
  if (r.Resize) {
    // The spin boxes allow 0, so each side is raised to at least 1 (0 × 600 becomes 1 × 600). With
    // KeepAspect, FitSaveSize computes both sides again from the requested and the source sizes.
    int width = std::max(r.Width, 1);
    int height = std::max(r.Height, 1);
    if (r.KeepAspect)
      FitSaveSize(r.Width, r.Height, bitmap.Width(), bitmap.Height(), width, height);
    imaging::TBitmap24 resized(width, height);
    imaging::Resample(bitmap, resized, imaging::rmSinc);
    bitmap = std::move(resized);
  }
  // Corrections run after the resample, on the output pixels.
  imaging::ApplyCorrectionRecord(bitmap, r.Correction);
  imaging::TQendcAppMarkerItem marker;
  // The marker is read before the JPEG is written, because on an overwrite Destination is
  // SourcePath and the write replaces the file it came from.
  const bool hasMarker = marker.LoadFromFile(r.SourcePath);
  const int64_t written = imaging::SaveJpegWithExif(bitmap, r.Quality, r.SourcePath, r.Destination,
                                                    r.MirrorB, r.MirrorA, r.Turn);
  // The marker is spliced in only after a positive size; after 0 or -1 it is left out.
  if (hasMarker && written > 0) marker.SaveToFile(r.Destination, r.Destination);
  return written;
}

// Splits at the last dot, so "a.b.jpg" gives stem "a.b" and ".jpg", and a name without a dot gets
// no extension. It tries the name itself first, then stem(1), stem(2) and so on: with IMG.jpg and
// IMG(1).jpg taken it returns IMG(2).jpg. After 99999 numbered tries it returns the last candidate
// whether or not it exists.
QString ProposeSaveName(const QString& folder, const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const QString stem = dot < 0 ? fileName : fileName.left(dot);
  const QString extension = dot < 0 ? QString() : fileName.mid(dot);
  QString candidate = fileName;
  for (int n = 1; QFileInfo::exists(folder + candidate) && n < 100000; ++n)
    candidate = QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(extension);
  return candidate;
}

TFrameInfoSaveImage::TFrameInfoSaveImage(QWidget* parent)
    : QFrame(parent), FReceiver(std::make_shared<TSaveReceiver>()) {
  // Set before any save can start; the shared record outlives the panel for as long as a worker
  // still holds a copy.
  FReceiver->Receiver = this;
  setObjectName(QStringLiteral("FrameInfoSaveImage1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* title = new QLabel(QStringLiteral("写真の保存"), this);
  title->setObjectName(QStringLiteral("LabelTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);

  CBResize = new QCheckBox(QStringLiteral("リサイズする (幅　Ｘ　高さ)"), this);
  CBResize->setObjectName(QStringLiteral("CBResize"));
  layout->addWidget(CBResize);
  auto* sizeRow = new QHBoxLayout;
  SpinW = new QSpinBox(this);
  SpinW->setObjectName(QStringLiteral("SpinW"));
  SpinH = new QSpinBox(this);
  SpinH->setObjectName(QStringLiteral("SpinH"));
  // 0 is allowed here; SaveImageCopy raises it to 1.
  for (QSpinBox* spin : {SpinW, SpinH}) spin->setRange(0, 16000);
  sizeRow->addWidget(SpinW);
  sizeRow->addWidget(new QLabel(QStringLiteral("Ｘ"), this));
  sizeRow->addWidget(SpinH);
  layout->addLayout(sizeRow);
  CBInSize = new QCheckBox(QStringLiteral("縦横比を保持する"), this);
  CBInSize->setObjectName(QStringLiteral("CBInSize"));
  layout->addWidget(CBInSize);
  layout->addWidget(new QLabel(QStringLiteral("保存画質（JPEG圧縮率）"), this));
  auto* qualityRow = new QHBoxLayout;
  SpinCompress = new QSpinBox(this);
  SpinCompress->setObjectName(QStringLiteral("SpinCompress"));
  SpinCompress->setRange(10, 100);
  SpinCompress->setValue(80);
  qualityRow->addWidget(SpinCompress);
  qualityRow->addWidget(new QLabel(QStringLiteral("％"), this));
  qualityRow->addStretch();
  layout->addLayout(qualityRow);
  layout->addWidget(new QLabel(QStringLiteral("保存名"), this));
  RBSameName = new QRadioButton(QStringLiteral("同名で上書き保存"), this);
  RBSameName->setObjectName(QStringLiteral("RBSameName"));
  RBAnotherName = new QRadioButton(QStringLiteral("別名で保存"), this);
  RBAnotherName->setObjectName(QStringLiteral("RBAnotherName"));
  // With this default, a click on the save button opens the file dialog rather than overwriting.
  RBAnotherName->setChecked(true);
  layout->addWidget(RBSameName);
  layout->addWidget(RBAnotherName);
  btnSave = new QPushButton(QStringLiteral("写真を保存"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  layout->addWidget(btnSave);
  layout->addStretch();

  connect(CBResize, &QCheckBox::clicked, this, [this] { CBResizeClick(); });
  connect(btnSave, &QPushButton::clicked, this,
          [this] { GuardedCall(this, [this] { btnSaveClick(); }); });
  // Disables the size controls to match the unchecked box.
  CBResizeClick();
}

// Once Receiver is cleared, a worker that finishes later posts nothing. SaveDone will then never
// run, so a wait cursor left by StartSave is restored here.
TFrameInfoSaveImage::~TFrameInfoSaveImage() {
  std::lock_guard guard(FReceiver->Lock);
  FReceiver->Receiver = nullptr;
  if (FSaving) QApplication::restoreOverrideCursor();
}

// Only pre-fills the size boxes with the photo's stored size. nullptr keeps the old values, but
// saving then does nothing; a save already running keeps its own copied request.
void TFrameInfoSaveImage::SetItem(engine::TCatalogItem* photo) {
  FItem = photo;
  if (photo == nullptr) return;
  SpinW->setValue(photo->Width());
  SpinH->setValue(photo->Height());
}

void TFrameInfoSaveImage::Activate() {
  CBResize->setChecked(GResizeChecked);
  CBInSize->setChecked(GKeepAspectChecked);
  // setChecked does not emit clicked, so the enabled states are brought up to date by hand.
  CBResizeClick();
}

void TFrameInfoSaveImage::Deactivate() {
  GResizeChecked = CBResize->isChecked();
  GKeepAspectChecked = CBInSize->isChecked();
}

void TFrameInfoSaveImage::CBResizeClick() {
  const bool on = CBResize->isChecked();
  SpinW->setEnabled(on);
  SpinH->setEnabled(on);
  CBInSize->setEnabled(on);
}

void TFrameInfoSaveImage::btnSaveClick() {
  // FSaving also covers a click that arrives while a save is already under way.
  if (FItem == nullptr || FSaving) return;
  if (RBAnotherName->isChecked()) {
    QString folder = FItem->FolderPath();
    // ProposeSaveName needs the trailing '/'; chopped(1) strips it again for setDirectory.
    if (!folder.endsWith(u'/')) folder += u'/';
    const QString candidate = ProposeSaveName(folder, FItem->FileName());
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SPDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.setNameFilter(QStringLiteral("JPEGファイル(*.jpg;*.jpeg) (*.jpg *.jpeg)"));
    // Confirming an overwrite of an existing file is left to the dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setSizeGripEnabled(true);
    dialog.setDirectory(folder.chopped(1));
    dialog.selectFile(candidate);
    // Cancelling, or accepting with no file selected, ends without saving.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveToPath(dialog.selectedFiles().constFirst());
  } else {
    QApplication::beep();
    // Overwriting the photo itself always asks first, with No as the default answer.
    TQuestion question{QStringLiteral("写真を上書きで保存します。よろしいですか？")};
    question.DefaultYes = false;
    if (AskQuestion(this, question)) SaveToPath(FItem->FullPath());
  }
}

// Everything is read here on the UI thread. Correction is copied as it stands now, so later edits
// to the photo do not change a save that is already running.
void TFrameInfoSaveImage::SaveToPath(const QString& destination) {
  if (FItem == nullptr || FSaving) return;
  TSaveImageRequest request;
  request.SourcePath = FItem->FullPath();
  request.Kind = FItem->FileKind();
  request.Turn = FItem->GetRotation();
  request.MirrorA = FItem->GetMirrorA();
  request.MirrorB = FItem->GetMirrorB();
  request.Correction = FItem->Correction();
  request.Resize = CBResize->isChecked();
  request.KeepAspect = CBInSize->isChecked();
  request.Width = SpinW->value();
  request.Height = SpinH->value();
  request.Quality = SpinCompress->value();
  request.Destination = destination;
  StartSave(request);
}

void TFrameInfoSaveImage::StartSave(const TSaveImageRequest& request) {
  // FSaving and the disabled button allow one save at a time; SaveDone or the destructor restores
  // the cursor set here.
  FSaving = true;
  btnSave->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The worker captures this shared record, not the panel, and touches the panel only through a
  // non-null Receiver found under the lock.
  std::shared_ptr<TSaveReceiver> receiver = FReceiver;
  QThreadPool::globalInstance()->start([receiver, request] {
    int64_t written = 0;
    QString error;
    bool incomplete = false;
    try {
      written = SaveImageCopy(request);
    } catch (const EIncompletePhotoError& e) {
      error = e.Message();
      incomplete = true;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
      // An empty what() is replaced, so SaveDone cannot take a failure for a success by finding an
      // empty error.
      if (error.isEmpty()) error = QStringLiteral("写真を保存できませんでした。");
    } catch (...) {
      error = QStringLiteral("写真を保存できませんでした。");
    }
    std::lock_guard guard(receiver->Lock);
    // The panel is gone: the result is dropped.
    if (receiver->Receiver == nullptr) return;
    auto* panel = static_cast<TFrameInfoSaveImage*>(receiver->Receiver);
    // Queued to the panel, so SaveDone runs on the UI thread. The request travels with it so that
    // a retry can reuse it.
    QMetaObject::invokeMethod(
        panel,
        [panel, request, written, error, incomplete] {
          panel->SaveDone(request, written, error, incomplete);
        },
        Qt::QueuedConnection);
  });
}

void TFrameInfoSaveImage::SaveDone(const TSaveImageRequest& request, int64_t written,
                                   const QString& error, bool incomplete) {
  // The cursor, FSaving and the button are restored first, on every path.
  QApplication::restoreOverrideCursor();
  FSaving = false;
  btnSave->setEnabled(true);
  if (incomplete) {
    // Saving what could be decoded would make the missing part (grey) permanent, over the
    // photo itself when it is overwritten: only when the user says so.
    QApplication::beep();
    TQuestion question{error + QStringLiteral("\r\n読み込めた部分だけを保存すると、欠けた部分は"
                                              "灰色のまま残ります。それでも保存しますか？")};
    question.Icon = QMessageBox::Warning;
    question.DefaultYes = false;
    question.ObjectName = QStringLiteral("IncompletePhotoBox");
    // The retry is offered only while the panel still shows the same photo; otherwise AskQuestion
    // is skipped and nothing is saved.
    if (FItem != nullptr && FItem->FullPath() == request.SourcePath &&
        AskQuestion(this, question)) {
      TSaveImageRequest again = request;
      again.AllowIncomplete = true;
      // The new StartSave sets the cursor and FSaving again, balancing the restore above.
      StartSave(again);
      return;
    }
    Q_EMIT SaveFinished(0, false);
    return;
  }
  if (!error.isEmpty()) {
    ShowErrorBox(this, error);
    // written is still 0 here, since the worker assigns it only when SaveImageCopy returns.
    Q_EMIT SaveFinished(written, true);
    return;
  }
  // The corrections are now part of the pixels of the photo itself.
  const bool overwritten =
      FItem != nullptr &&
      request.Destination.compare(request.SourcePath, Qt::CaseInsensitive) == 0 &&
      FItem->FullPath() == request.SourcePath;
  // Any nonzero size counts, -1 included. Resetting the corrections keeps them from being applied
  // a second time over pixels that already contain them, and cuImageSaved makes TFrameView reload
  // the file.
  if (overwritten && written != 0) {
    GuardedCall(this, [this] {
      FItem->ResetCorrection();
      engine::RaiseCatalogUpdateEvent(FItem, engine::cuImageSaved);
    });
  }
  Q_EMIT SaveFinished(written, false);
}

}  // namespace marlo::ui
