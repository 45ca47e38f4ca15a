/*
 * Lays out the planned-count dialog in code: a prompt, a grid with the folder name and a spin box
 * with its unit, and Set and Cancel buttons wired to accept and reject. The caller reads Value
 * after the dialog closes. The full name is kept in FFolderName so resizeEvent can cut it again
 * for each width, while the tooltip always shows it whole.
 */
#include "ui/tree/set_max_count_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/projects/kouji_glyphs.h"

namespace marlo::ui {

TSetMaxCountForm::TSetMaxCountForm(QWidget* parent, const QString& folderName, int count)
    : QDialog(parent), FFolderName(folderName) {
  setObjectName(QStringLiteral("SetMaxCountForm"));
  setWindowTitle(QStringLiteral("登録予定数の設定"));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(QStringLiteral("フォルダの登録予定数を入力してください。"), this);
  prompt->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(prompt);
  auto* grid = new QGridLayout();
  auto* folderCaption = new QLabel(QStringLiteral("フォルダ："), this);
  folderCaption->setObjectName(QStringLiteral("Label2"));
  LabelPath = new QLabel(this);
  LabelPath->setObjectName(QStringLiteral("LabelPath"));
  LabelPath->setToolTip(folderName);
  LabelPath->setMinimumWidth(200);
  // An Ignored width policy lets a long name shrink below its text width instead of widening the
  // dialog, with 200 pixels as the floor.
  LabelPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* countCaption = new QLabel(QStringLiteral("登録予定数："), this);
  countCaption->setObjectName(QStringLiteral("Label3"));
  SpinMax = new QSpinBox(this);
  SpinMax->setObjectName(QStringLiteral("SpinMax"));
  // A starting count outside 0..640000 is clamped by the spin box.
  SpinMax->setRange(0, 640000);
  SpinMax->setValue(count);
  auto* unit = new QLabel(QStringLiteral("枚"), this);
  unit->setObjectName(QStringLiteral("Label4"));
  grid->addWidget(folderCaption, 0, 0);
  grid->addWidget(LabelPath, 0, 1, 1, 2);
  grid->addWidget(countCaption, 1, 0);
  grid->addWidget(SpinMax, 1, 1);
  grid->addWidget(unit, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnOk = new QPushButton(ButtonGlyph(QStringLiteral("BTN_PLAY")), QStringLiteral("設定"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // Set is the default button, so Enter accepts even from the spin box. Cancel never becomes
  // auto-default, so giving it focus does not take Enter over.
  BtnOk->setDefault(true);
  BtnOk->setAutoDefault(true);
  BtnCancel =
      new QPushButton(ButtonGlyph(QStringLiteral("BTN_CANC")), QStringLiteral("中止"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setAutoDefault(false);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  QObject::connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The full name is set first, and the first resize replaces it with the cut form.
  LabelPath->setText(folderName);
  // The count is selected and focused, so typing replaces it at once.
  SpinMax->selectAll();
  SpinMax->setFocus();
}

int TSetMaxCountForm::Value() const {
  return SpinMax->value();
}

void TSetMaxCountForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The name is cut at its end with an ellipsis when it does not fit.
  LabelPath->setText(LabelPath->fontMetrics().elidedText(FFolderName, Qt::ElideRight,
                                                         std::max(20, LabelPath->width())));
}

}  // namespace marlo::ui
