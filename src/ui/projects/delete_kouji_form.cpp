/*
 * Builds and runs the confirmation dialog for deleting a project. The constructor lays out a
 * fixed-size form whose OK button starts disabled, and CBNameClick ties OK's enabled state to the
 * check box that names the project. paintEvent draws the standard warning icon beside the text.
 * ConfirmDeleteKouji shows the form modally; only when it is accepted does it prune the project's
 * destination albums and mark the item deleted.
 */
#include "ui/projects/delete_kouji_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/kouji_item.h"
#include "ui/projects/kouji_glyphs.h"

namespace marlo::ui {

namespace {

// The album type of the sort destinations, whose roots hold one tree per project.
constexpr int kDestinationAlbumType = 9;

}  // namespace

TDeleteKoujiForm::TDeleteKoujiForm(QWidget* owner, const engine::TKoujiItem& item)
    : QDialog(owner) {
  setObjectName(QStringLiteral("TDeleteKoujiForm"));
  setWindowTitle(QStringLiteral("削除の確認"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The widgets below use absolute positions inside this 371 by 129 size; there is no layout.
  setFixedSize(371, 129);
  FWarningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setText(
      QStringLiteral("選択した工事を削除します。\r\n元に戻せませんが、よろしいですか？"));
  Label1->setGeometry(56, 14, 305, 36);

  CBName = new QCheckBox(this);
  CBName->setObjectName(QStringLiteral("CBName"));
  // An "&" in the name is text, not an accelerator.
  QString name = item.KoujiName();
  name.replace(QLatin1Char('&'), QStringLiteral("&&"));
  CBName->setText(QStringLiteral("「 %1 」を削除する。").arg(name));
  CBName->setGeometry(56, 58, 305, 22);

  BtnOk = new QPushButton(ButtonGlyph(QStringLiteral("BTN_PLAY")), QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setGeometry(185, 92, 84, 28);
  BtnOk->setDefault(true);
  // OK stays disabled until CBNameClick sees the box ticked.
  BtnOk->setEnabled(false);
  BtnCancel =
      new QPushButton(ButtonGlyph(QStringLiteral("BTN_CANC")), QStringLiteral("キャンセル"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setGeometry(277, 92, 84, 28);
  BtnCancel->setAutoDefault(false);

  connect(CBName, &QCheckBox::clicked, this, [this] { CBNameClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  BtnCancel->setFocus();
}

TDeleteKoujiForm::~TDeleteKoujiForm() = default;

QPoint TDeleteKoujiForm::IconPosition() const {
  // Centres the icon horizontally in the margin left of Label1 and places it a third of the way
  // down: with Label1 at x 56 and the form 129 high, the icon lands at (12, 32).
  return QPoint((Label1->x() - kIconSize) / 2, (height() - kIconSize) / 3);
}

void TDeleteKoujiForm::CBNameClick() {
  // Connected to clicked, so it follows the user's toggles; unticking the box disables OK again.
  BtnOk->setEnabled(CBName->isChecked());
}

void TDeleteKoujiForm::FormPaint() {
  QPainter painter(this);
  const QPoint at = IconPosition();
  FWarningIcon.paint(&painter, QRect(at, QSize(kIconSize, kIconSize)));
}

void TDeleteKoujiForm::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  FormPaint();
}

void TDeleteKoujiForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Focus returns to Cancel every time the dialog is shown, so a stray Space press cancels rather
  // than confirms.
  BtnCancel->setFocus();
}

bool ConfirmDeleteKouji(QWidget* owner, engine::TKoujiItem* item, engine::TAlbumList* albums) {
  // With no item there is no dialog and nothing is deleted.
  if (item == nullptr) return false;
  TDeleteKoujiForm form(owner, *item);
  QApplication::beep();
  if (form.exec() != QDialog::Accepted) return false;
  if (albums != nullptr) {
    // The project's whole destination tree goes with it.
    engine::TAlbum* root =
        albums->FindOrCreateAlbumByPath(kDestinationAlbumType, item->ServerPath());
    // Prunes the tree rooted at the album for the project's server path; when no album comes back,
    // the project is still marked deleted below.
    if (root != nullptr) albums->PruneAlbums(root, engine::atUnknown);
  }
  item->SetDeleted(true);
  return true;
}

}  // namespace marlo::ui
