#pragma once
#include <QFrame>

#include "imaging/image_correction.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

// The correction panel of the viewer: six lists and a check box that edit the shown photo's
// correction record. Every change is stored in the photo at once and announced (reason 14), so
// the view re-applies the corrections to the bitmap it already has. The photo is not owned.
// UI thread only.
class TFrameInfoEffect : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameInfoEffect(QWidget* parent = nullptr);
  ~TFrameInfoEffect() override;

  // The shown photo changes: the controls of the old one are stored in it, the new one's record
  // is shown (nullptr: neutral controls).
  void SetItem(engine::TCatalogItem* photo);
  engine::TCatalogItem* Item() const { return FItem; }
  // Follow photo update events while the viewer is active.
  void Activate();
  void Deactivate();
  void UpdateHandler(engine::TCatalogItem* photo, uint8_t reason);

  // The record the controls stand for, over a base record (the bytes they do not edit are kept).
  imaging::TImageCorrectionRec BuildRecord(const imaging::TImageCorrectionRec& base) const;
  // Shows a record in the controls; values no list holds show "標準".
  void SetControls(const imaging::TImageCorrectionRec& record);

  QComboBox* CBExposure = nullptr;
  QComboBox* CBGamma2 = nullptr;
  QComboBox* CBCont = nullptr;
  QComboBox* CBSharp = nullptr;
  QComboBox* CBColor = nullptr;
  QComboBox* CBEtcFilter = nullptr;
  QLabel* LabelEtcFilter = nullptr;
  QCheckBox* CBAutoEffect = nullptr;
  QPushButton* BtnEffectClear = nullptr;

 private:
  void CBExposureChange();
  void BtnEffectClearClick();
  void PhotoLeft();
  void UpdateEtcEnabled();
  void Store(const imaging::TImageCorrectionRec& record);

  engine::TCatalogItem* FItem = nullptr;
  bool FLoading = false;
  bool FSubscribed = false;
};

}  // namespace marlo::ui
