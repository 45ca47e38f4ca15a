/*
 * Edits a photo's correction record through six lists and an auto-correction check box. SetItem
 * loads the item's stored bytes into the controls. Each user change rebuilds the record from the
 * controls, stores it inside a photo step and raises a correction-changed event, and catalog
 * events for the same item reload the controls. FLoading marks the times the controls are set from
 * code, so their change signals store nothing. PhotoLeft stores the controls' state for the old
 * item before SetItem switches, and Activate and Deactivate register and unregister UpdateHandler
 * at most once each.
 */
#include "ui/view/frame_info_effect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "projects/photo_steps.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

namespace {

// Effect code of automatic correction in the last byte of the record.
constexpr uint8_t KAutoEffect = 35;

// Each list item maps to its table entry by index. Item i of CBCont stores KContrastValues[i], so
// item 0 stores -45 and the standard item 3 stores 0; SetControls maps back with IndexOf.
constexpr int32_t KContrastValues[] = {-45, -30, -15, 0, 15, 30, 45};
constexpr uint8_t KSharpValues[] = {37, 12, 11, 0, 8, 9, 10};
constexpr uint8_t KColorValues[] = {0, 1, 2, 3};
// Index 0 stores zero. KAutoEffect is not in this table, so only the check box writes that code.
constexpr uint8_t KEtcValues[] = {0, 16, 17, 13, 14, 15, 39, 21, 22, 40};
// The index of the zero entry in each table, used when a stored code matches no entry.
constexpr int KStandardContrast = 3;
constexpr int KStandardSharp = 3;

// "+0.0;-0.0;標準": sign always shown, zero as the word.
QString ExposureText(double value) {
  // Sizes under 0.05 count as zero and show the word, so no "-0.0" appears. For example, 0.6 gives
  // "+0.6" and -3 gives "-3.0".
  if (std::fabs(value) < 0.05) return QStringLiteral("標準");
  return (value > 0 ? QStringLiteral("+") : QStringLiteral("-")) +
         QString::number(std::fabs(value), 'f', 1);
}

// Compares as int and returns the first match. With no match it returns fallback, so an unknown
// stored code shows as the standard item.
template <class T, size_t N>
int IndexOf(const T (&values)[N], int value, int fallback) {
  for (size_t i = 0; i < N; ++i)
    if (static_cast<int>(values[i]) == value) return static_cast<int>(i);
  return fallback;
}

// Gives fallback for -1, the index of a list with no current item, and for any index past the
// table.
template <class T, size_t N>
T ValueAt(const T (&values)[N], int index, T fallback) {
  return index >= 0 && static_cast<size_t>(index) < N ? values[index] : fallback;
}

// Makes the visible count equal to the item count, at least one, so the drop-down shows every item
// without scrolling; callers may lower it afterwards.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->addItems(items);
  list->setMaxVisibleItems(std::max<int>(static_cast<int>(items.size()), 1));
  return list;
}

}  // namespace

TFrameInfoEffect::TFrameInfoEffect(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FrameInfoEffect1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* title = new QLabel(QStringLiteral("写真の補整"), this);
  title->setObjectName(QStringLiteral("LabelTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);

  QStringList exposure;
  // Twenty-one steps of 0.3 from -3.0 to +3.0, with index 10 as zero. BuildRecord stores index i
  // as i*10-100, so index 11 stores 10.
  for (int i = -10; i <= 10; ++i) exposure << ExposureText(i * 0.3);
  CBExposure = MakeList(this, "CBExposure", exposure);
  CBExposure->setMaxVisibleItems(21);
  QStringList gamma;
  // Thirty-one steps of 0.1 from 0.0 to 3.0, with index 10 as standard. BuildRecord stores
  // index*10, so standard is Gamma 100.
  for (int k = 0; k <= 30; ++k)
    gamma << (k == 10 ? QStringLiteral("標準") : QString::number(k * 0.1, 'f', 1));
  CBGamma2 = MakeList(this, "CBGamma2", gamma);
  CBGamma2->setMaxVisibleItems(20);
  CBCont = MakeList(this, "CBCont",
                    {QStringLiteral("超軟調"), QStringLiteral("軟調"), QStringLiteral("やや軟調"),
                     QStringLiteral("標準"), QStringLiteral("やや硬調"), QStringLiteral("硬調"),
                     QStringLiteral("超硬調")});
  CBSharp = MakeList(this, "CBSharp",
                     {QStringLiteral("最弱"), QStringLiteral("弱く"), QStringLiteral("やや弱く"),
                      QStringLiteral("標準"), QStringLiteral("やや強く"), QStringLiteral("強く"),
                      QStringLiteral("最強")});
  CBColor = MakeList(this, "CBColor",
                     {QStringLiteral("標準"), QStringLiteral("グレイスケール"),
                      QStringLiteral("セピアカラー"), QStringLiteral("反転イメージ")});
  CBEtcFilter =
      MakeList(this, "CBEtcFilter",
               {QStringLiteral("標準"), QStringLiteral("エンボス１"), QStringLiteral("エンボス２"),
                QStringLiteral("最大値"), QStringLiteral("最小値"), QStringLiteral("メディアン"),
                QStringLiteral("鉛筆風？"), QStringLiteral("スケッチ風?"),
                QStringLiteral("イラスト風?1"), QStringLiteral("イラスト風?2")});
  CBAutoEffect = new QCheckBox(QStringLiteral("有効にする"), this);
  CBAutoEffect->setObjectName(QStringLiteral("CBAutoEffect"));
  BtnEffectClear = new QPushButton(QStringLiteral("補正をクリア"), this);
  BtnEffectClear->setObjectName(QStringLiteral("BtnEffectClear"));

  int row = 0;
  // Puts a right-aligned caption in column 0 and the control in column 1 of the next row. labelOut
  // hands back the caption when it is needed later, as UpdateEtcEnabled needs the ETC caption.
  auto addRow = [&](const QString& caption, QWidget* control, QLabel** labelOut = nullptr) {
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    ++row;
    if (labelOut != nullptr) *labelOut = label;
  };
  addRow(QStringLiteral("露出補正"), CBExposure);
  addRow(QStringLiteral("ガンマ補正"), CBGamma2);
  addRow(QStringLiteral("仕上がり"), CBCont);
  addRow(QStringLiteral("シャープ"), CBSharp);
  addRow(QStringLiteral("COLOR"), CBColor);
  addRow(QStringLiteral("ETC.."), CBEtcFilter, &LabelEtcFilter);
  LabelEtcFilter->setObjectName(QStringLiteral("LabelEtcFilter"));
  addRow(QStringLiteral("自動補正"), CBAutoEffect);
  grid->addWidget(BtnEffectClear, row, 1, Qt::AlignRight);

  // The controls are set before any signal is connected, so building the panel stores nothing and
  // raises no event.
  FLoading = true;
  SetControls(imaging::TImageCorrectionRec::Neutral());
  FLoading = false;
  for (QComboBox* list : {CBExposure, CBGamma2, CBCont, CBSharp, CBColor, CBEtcFilter})
    connect(list, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall(this, [this] { CBExposureChange(); }); });
  // Uses clicked rather than toggled: setChecked from SetControls emits no clicked, so only a
  // user's click stores.
  connect(CBAutoEffect, &QCheckBox::clicked, this,
          [this] { GuardedCall(this, [this] { CBExposureChange(); }); });
  connect(BtnEffectClear, &QPushButton::clicked, this,
          [this] { GuardedCall(this, [this] { BtnEffectClearClick(); }); });
}

// Unregisters if still subscribed, and swallows any exception so that none leaves the destructor.
TFrameInfoEffect::~TFrameInfoEffect() {
  if (FSubscribed) {
    try {
      Deactivate();
    } catch (...) {
    }
  }
}

// Maps a record to list indexes. Exposure -30 gives trunc(-3+10)=7, and 15 gives trunc(11.5)=11.
// Gamma 100 gives 10. Values outside a list clamp to its ends, and table codes with no match take
// the fallback index.
void TFrameInfoEffect::SetControls(const imaging::TImageCorrectionRec& record) {
  CBExposure->setCurrentIndex(
      std::clamp(static_cast<int>(std::trunc(record.Exposure / 10.0 + 10)), 0, 20));
  CBGamma2->setCurrentIndex(std::clamp(static_cast<int>(std::trunc(record.Gamma / 10.0)), 0, 30));
  CBCont->setCurrentIndex(IndexOf(KContrastValues, record.Contrast, KStandardContrast));
  CBSharp->setCurrentIndex(IndexOf(KSharpValues, record.Effect1, KStandardSharp));
  CBColor->setCurrentIndex(IndexOf(KColorValues, record.Effect2, 0));
  // The auto code and an ETC filter share Effect3. With auto on, the list goes back to its
  // standard item and is disabled.
  if (record.Effect3 == KAutoEffect) {
    CBAutoEffect->setChecked(true);
    CBEtcFilter->setCurrentIndex(0);
  } else {
    CBAutoEffect->setChecked(false);
    CBEtcFilter->setCurrentIndex(IndexOf(KEtcValues, record.Effect3, 0));
  }
  UpdateEtcEnabled();
}

// The list and its caption follow the check box. This runs from SetControls and on every user
// change.
void TFrameInfoEffect::UpdateEtcEnabled() {
  CBEtcFilter->setEnabled(!CBAutoEffect->isChecked());
  LabelEtcFilter->setEnabled(!CBAutoEffect->isChecked());
}

// Starts from base, so fields this panel does not edit keep their stored values; each edited field
// is then written from its control's current index.
imaging::TImageCorrectionRec TFrameInfoEffect::BuildRecord(
    const imaging::TImageCorrectionRec& base) const {
  imaging::TImageCorrectionRec r = base;
  r.Exposure = CBExposure->currentIndex() * 10 - 100;
  r.Gamma = CBGamma2->currentIndex() * 10;
  r.Contrast = ValueAt(KContrastValues, CBCont->currentIndex(), 0);
  r.Effect1 = ValueAt(KSharpValues, CBSharp->currentIndex(), uint8_t{0});
  r.Effect2 = ValueAt(KColorValues, CBColor->currentIndex(), uint8_t{0});
  r.Effect3 = CBAutoEffect->isChecked()
                  ? KAutoEffect
                  : ValueAt(KEtcValues, CBEtcFilter->currentIndex(), uint8_t{0});
  // The flag covers only what this panel edits.
  r.Applied = (r.Exposure != 0 || r.Gamma != 100 || r.Contrast != 0 || r.Effect1 != 0 ||
               r.Effect2 != 0 || r.Effect3 != 0)
                  ? 1
                  : 0;
  return r;
}

// Callers ensure FItem is not null. The recorder for a correction step over this one item lives
// until the method returns, so SetCorrection runs within its lifetime.
void TFrameInfoEffect::Store(const imaging::TImageCorrectionRec& record) {
  const projects::TPhotoStepRecorder step(projects::TPhotoStepKind::pskCorrection, {FItem}, nullptr,
                                          true);
  FItem->SetCorrection(record.ToBytes());
}

// Stores nothing while loading or without an item. The item's stored record is the base, so fields
// outside the panel stay.
void TFrameInfoEffect::PhotoLeft() {
  if (FLoading || FItem == nullptr) return;
  Store(BuildRecord(imaging::TImageCorrectionRec::FromBytes(FItem->Correction())));
}

// Setting the same item does nothing. Otherwise the old item's state is stored first, then the new
// item's record is loaded, or the neutral record for null. FLoading is lowered again if loading
// throws, so the panel does not go on ignoring changes.
void TFrameInfoEffect::SetItem(engine::TCatalogItem* photo) {
  if (photo == FItem) return;
  PhotoLeft();
  FItem = photo;
  FLoading = true;
  try {
    SetControls(photo != nullptr ? imaging::TImageCorrectionRec::FromBytes(photo->Correction())
                                 : imaging::TImageCorrectionRec::Neutral());
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
}

// Shared by all lists and the check box. The ETC enabled state is updated first, since the check
// box may be what changed. Then the record is stored and cuCorrectionChanged is raised, and while
// active this panel's UpdateHandler reloads the same values under FLoading.
void TFrameInfoEffect::CBExposureChange() {
  if (FLoading || FItem == nullptr) return;
  UpdateEtcEnabled();
  Store(BuildRecord(imaging::TImageCorrectionRec::FromBytes(FItem->Correction())));
  engine::RaiseCatalogUpdateEvent(FItem, engine::cuCorrectionChanged);
}

// Resets the controls under FLoading so their signals store nothing, then stores the neutral
// record whole. Unlike BuildRecord, this resets fields outside the panel too.
void TFrameInfoEffect::BtnEffectClearClick() {
  if (FItem == nullptr) return;
  const imaging::TImageCorrectionRec reset = imaging::TImageCorrectionRec::Neutral();
  FLoading = true;
  SetControls(reset);
  FLoading = false;
  Store(reset);
  engine::RaiseCatalogUpdateEvent(FItem, engine::cuCorrectionChanged);
}

// FSubscribed makes repeat calls do nothing, and the destructor relies on it to unregister.
void TFrameInfoEffect::Activate() {
  if (FSubscribed) return;
  engine::RegisterCatalogUpdateEvent(
      this, QStringLiteral("TFrameInfoEffect"), true,
      engine::MakeCatalogUpdateHandler<&TFrameInfoEffect::UpdateHandler>(this));
  FSubscribed = true;
}

// FSubscribed is cleared before unregistering, so if the call throws, the destructor does not try
// again.
void TFrameInfoEffect::Deactivate() {
  if (!FSubscribed) return;
  FSubscribed = false;
  engine::UnRegisterCatalogUpdateEvent(
      this, engine::MakeCatalogUpdateHandler<&TFrameInfoEffect::UpdateHandler>(this));
}

// Reloads only for the shown item and only on a correction change or a saved image. FLoading keeps
// the reload from storing back and raising another event.
void TFrameInfoEffect::UpdateHandler(engine::TCatalogItem* photo, uint8_t reason) {
  if (photo == nullptr || photo != FItem) return;
  if (reason != engine::cuCorrectionChanged && reason != engine::cuImageSaved) return;
  FLoading = true;
  SetControls(imaging::TImageCorrectionRec::FromBytes(photo->Correction()));
  FLoading = false;
}

}  // namespace marlo::ui
