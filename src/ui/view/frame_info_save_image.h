#pragma once
#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/exception.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

struct TSaveReceiver;

// Everything a save needs, read from the photo and the controls on the UI thread, so that the
// worker never touches the photo record.
struct TSaveImageRequest {
  QString SourcePath;
  uint8_t Kind = 0;
  int Turn = 0;
  bool MirrorA = false;
  bool MirrorB = false;
  std::array<uint8_t, 28> Correction{};
  bool Resize = false;
  bool KeepAspect = false;
  int Width = 0;
  int Height = 0;
  int Quality = 80;
  QString Destination;
  // The user asked to save what can be decoded of a damaged or cut JPEG.
  bool AllowIncomplete = false;
};

// A JPEG that does not decode completely (damaged or cut short): its missing part would be saved
// grey for good. Raised by SaveImageCopy unless the request allows it; nothing was written.
MARLO_DECLARE_EXCEPTION(EIncompletePhotoError, ENorkaException);

// Saves a corrected copy of a photo: decode at full size, orientation, optional resize,
// corrections, baseline JPEG with the source's Exif adapted, then the project marker of the
// source spliced in. Returns the size written (0 when the decode gave nothing, -1 when the Exif
// could not be carried over). Raises EIncompletePhotoError for a JPEG that does not decode
// completely (unless AllowIncomplete), and on encode, write and marker errors. Any thread.
int64_t SaveImageCopy(const TSaveImageRequest& request);

// The first free name for a copy: name(n).ext with the lowest n >= 1 when name.ext is taken.
// folder ends with a delimiter. Reads the disk; UI thread (a handful of stat calls).
QString ProposeSaveName(const QString& folder, const QString& fileName);

// The save panel of the viewer: resize, quality, overwrite or save under another name. The save
// runs on a worker thread; errors are shown in the standard error box. The photo is not owned.
// UI thread only.
class TFrameInfoSaveImage : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameInfoSaveImage(QWidget* parent = nullptr);
  ~TFrameInfoSaveImage() override;

  void SetItem(engine::TCatalogItem* photo);
  engine::TCatalogItem* Item() const { return FItem; }
  // Restores the remembered check states, or remembers them (for the process only).
  void Activate();
  void Deactivate();
  void CBResizeClick();
  void btnSaveClick();
  // Starts saving the shown photo to a path; SaveFinished follows. A JPEG that does not decode
  // completely is saved only when the user says so to the question that then comes up.
  void SaveToPath(const QString& destination);
  bool IsSaving() const { return FSaving; }

  QCheckBox* CBResize = nullptr;
  QSpinBox* SpinW = nullptr;
  QSpinBox* SpinH = nullptr;
  QCheckBox* CBInSize = nullptr;
  QSpinBox* SpinCompress = nullptr;
  QRadioButton* RBSameName = nullptr;
  QRadioButton* RBAnotherName = nullptr;
  QPushButton* btnSave = nullptr;

 Q_SIGNALS:
  // written: the size written, 0 for nothing saved; failed: an error was shown.
  void SaveFinished(qint64 written, bool failed);

 private:
  void StartSave(const TSaveImageRequest& request);
  void SaveDone(const TSaveImageRequest& request, int64_t written, const QString& error,
                bool incomplete);

  engine::TCatalogItem* FItem = nullptr;
  bool FSaving = false;
  std::shared_ptr<TSaveReceiver> FReceiver;
};

}  // namespace marlo::ui
