/*
 * Builds the four photo-edit dialogs on TInfoEditForm, plus the functions that open them. Each
 * dialog adds its value controls to the base layout and makes one of them the edit control. OK is
 * enabled only while the entered value differs from the current one, except in the comment dialog,
 * where it stays on. On OK the change goes to the projects functions: a refusal shows their
 * message and keeps the dialog open, while success beeps and accepts. Each opener builds its
 * dialog on the stack, hands it the photo through RunModal and reports whether it closed with OK.
 */
#include "ui/dialogs/info_edit_forms.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "projects/photo_info_edit.h"
#include "ui/common/error_box.h"
#include "ui/common/question_box.h"

namespace marlo::ui {

using projects::TEditResult;
using projects::TRenameResult;

namespace {

// Wraps each OK handler in GuardedCall with the form. The form is also the connection's context,
// so the connection ends with the form.
void ConnectOk(TInfoEditForm* form, const std::function<void()>& click) {
  QObject::connect(form->BtnOk, &QPushButton::clicked, form,
                   [form, click] { GuardedCall(form, click); });
}

}  // namespace

// ---- file name ----

TRenameFormEx::TRenameFormEx(QWidget* parent) : TInfoEditForm(parent) {
  setObjectName(QStringLiteral("TRenameFormEx"));
  setWindowTitle(QStringLiteral("ファイル名の変更"));
  PanelTitle->setText(QStringLiteral("新しいファイル名を入力して下さい。"));
  LabelOldTitle->setText(QStringLiteral("古い名前"));
  LabelNewTitle->setText(QStringLiteral("新しい名前"));
  EditNewName = new QLineEdit(Panel1);
  EditNewName->setObjectName(QStringLiteral("EditNewName"));
  ValueLayout()->addWidget(EditNewName);
  connect(EditNewName, &QLineEdit::textChanged, this, [this] { EditNewNameChange(); });
  SetEditControl(EditNewName);
  ConnectOk(this, [this] { BtnOkClick(); });
}

void TRenameFormEx::PhotoChanged() {
  // Without a photo, both the old value and the edit box are empty.
  const QString name = Photo() != nullptr ? Photo()->FileName() : QString();
  LabelOldValue->setText(name);
  EditNewName->setText(name);
  // Called directly because setText emits no textChanged when the text is already the same, e.g.
  // an empty name on a new dialog.
  EditNewNameChange();
}

void TRenameFormEx::EditNewNameChange() {
  BtnOk->setEnabled(Photo() != nullptr &&
                    projects::RenameOkEnabled(EditNewName->text(), Photo()->FileName()));
}

void TRenameFormEx::BtnOkClick() {
  if (Photo() == nullptr) return;
  const TRenameResult result = projects::RenamePhotoFile(*Photo(), EditNewName->text());
  // Any result other than rrRenamed shows its message and leaves the dialog open, so the user can
  // correct the name.
  if (result != TRenameResult::rrRenamed) {
    ShowError(projects::RenameMessage(result));
    return;
  }
  QApplication::beep();
  accept();
}

// ---- photographer ----

TPhotographerForm::TPhotographerForm(QWidget* parent, bool writeToFile,
                                     core::TNorkaConfigItem* config)
    : TInfoEditForm(parent, writeToFile), FConfig(config) {
  setObjectName(QStringLiteral("TPhotographerForm"));
  setWindowTitle(QStringLiteral("撮影者の変更"));
  PanelTitle->setText(QStringLiteral("新しい撮影者の名前を入力して下さい。"));
  LabelOldTitle->setText(QStringLiteral("現在の撮影者"));
  LabelNewTitle->setText(QStringLiteral("新しい撮影者"));
  CBPhotographer = new QComboBox(Panel1);
  CBPhotographer->setObjectName(QStringLiteral("CBPhotographer"));
  // Editable with no completer and NoInsert, so typed names are never added to the list or
  // completed from it.
  CBPhotographer->setEditable(true);
  CBPhotographer->setCompleter(nullptr);
  CBPhotographer->setInsertPolicy(QComboBox::NoInsert);
  CBPhotographer->setAttribute(Qt::WA_InputMethodEnabled);
  ValueLayout()->addWidget(CBPhotographer);
  QStringList names;
  if (FConfig != nullptr) FConfig->GetPhotographers(names);
  CBPhotographer->addItems(names);
  // Without a photo this is the default photographer: the old value is the first configured name,
  // or the not-set text with an empty edit field when the list is empty.
  if (names.isEmpty()) {
    CBPhotographer->setCurrentIndex(-1);
    CBPhotographer->setEditText(QString());
    LabelOldValue->setText(QString::fromUtf16(projects::kNotSetText));
  } else {
    CBPhotographer->setCurrentIndex(0);
    FCurrent = names.first();
    LabelOldValue->setText(FCurrent);
  }
  connect(CBPhotographer, &QComboBox::editTextChanged, this, [this] { CBPhotographerChange(); });
  SetEditControl(CBPhotographer);
  ConnectOk(this, [this] { BtnOkClick(); });
  // Sets the initial OK state, since the signal was connected after the values were filled in.
  CBPhotographerChange();
}

void TPhotographerForm::PhotoChanged() {
  // With no photo, the constructor's default-photographer values stay.
  if (Photo() == nullptr) return;
  FCurrent = Photo()->Photographer();
  LabelOldValue->setText(FCurrent.isEmpty() ? QString::fromUtf16(projects::kNotSetText) : FCurrent);
  CBPhotographer->setEditText(FCurrent);
  CBPhotographerChange();
}

void TPhotographerForm::showEvent(QShowEvent* event) {
  // Only on the first show without a photo: the thumbnail box is hidden and the window shrinks to
  // the panel's width.
  if (!FShownOnce && Photo() == nullptr) {
    PBox->hide();
    setFixedWidth(Panel1->width());
  }
  FShownOnce = true;
  TInfoEditForm::showEvent(event);
}

void TPhotographerForm::CBPhotographerChange() {
  BtnOk->setEnabled(projects::PhotographerOkEnabled(CBPhotographer->currentText(), FCurrent));
}

void TPhotographerForm::BtnOkClick() {
  // Photo() is null for the default photographer. Only erSame keeps the dialog open; every other
  // result is accepted.
  const TEditResult result =
      projects::ChangePhotographer(Photo(), FCurrent, CBPhotographer->currentText(), FConfig);
  if (result == TEditResult::erSame) {
    ShowError(projects::PhotographerSameMessage());
    return;
  }
  QApplication::beep();
  accept();
}

// ---- shooting date ----

TEditExifDateForm::TEditExifDateForm(QWidget* parent) : TInfoEditForm(parent) {
  setObjectName(QStringLiteral("TEditExifDateForm"));
  setWindowTitle(QStringLiteral("撮影日時の変更"));
  PanelTitle->setText(QStringLiteral("新しい撮影日時を指定してください。"));
  LabelOldTitle->setText(QStringLiteral("現在の撮影日時"));
  LabelNewTitle->setText(QStringLiteral("新しい撮影日時"));
  DTDate = new QDateEdit(Panel1);
  DTDate->setObjectName(QStringLiteral("DTDate"));
  DTDate->setCalendarPopup(true);
  DTDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  // Dates before the year 100 cannot be entered.
  DTDate->setMinimumDate(QDate(100, 1, 1));
  DTTime = new QTimeEdit(Panel1);
  DTTime->setObjectName(QStringLiteral("DTTime"));
  DTTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  ValueLayout()->addWidget(DTDate);
  ValueLayout()->addWidget(DTTime);
  connect(DTDate, &QDateEdit::dateChanged, this, [this] { DTDateChange(); });
  connect(DTTime, &QTimeEdit::timeChanged, this, [this] { DTDateChange(); });
  SetEditControl(DTDate);
  // Puts the time between the date and OK, which SetEditControl had linked directly.
  setTabOrder(DTDate, DTTime);
  setTabOrder(DTTime, BtnOk);
  ConnectOk(this, [this] { BtnOkClick(); });
}

double TEditExifDateForm::NewValue() const {
  // Date and time are combined and converted to the double day count that ShootingDate also uses.
  return core::QDateTimeToDateTime(QDateTime(DTDate->date(), DTTime->time()));
}

void TEditExifDateForm::PhotoChanged() {
  if (Photo() == nullptr) return;
  const double shot = Photo()->ShootingDate();
  LabelOldValue->setText(projects::FormatShootingDateOld(shot));
  const QDateTime when = core::DateTimeToQDateTime(shot);
  DTDate->setDate(when.date());
  DTTime->setTime(when.time());
  // Called directly because setDate and setTime emit nothing when the values are unchanged.
  DTDateChange();
}

void TEditExifDateForm::DTDateChange() {
  // Differences under half a second, 0.5/86400 of a day, count as no change. For example, a 1 s
  // change is about 0.0000116 days, which is above 0.0000058, so OK is enabled.
  BtnOk->setEnabled(Photo() != nullptr &&
                    std::fabs(NewValue() - Photo()->ShootingDate()) >= 0.5 / 86400);
}

void TEditExifDateForm::BtnOkClick() {
  if (Photo() == nullptr) return;
  const double value = NewValue();
  QApplication::beep();
  QString question = projects::ShootingDateQuestion(value);
  question.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  TQuestion ask{question};
  ask.Caption = windowTitle();
  // The question box carries the dialog's title. Answering No leaves the dialog open without
  // changing anything.
  if (!AskQuestion(this, ask)) return;
  const TEditResult result = projects::ChangePhotoShootingDate(*Photo(), value);
  if (result == TEditResult::erSame) {
    ShowError(projects::ShootingDateSameMessage());
    return;
  }
  // A failed write shows its message and then closes the dialog as Rejected, unlike erSame, which
  // keeps it open.
  if (result == TEditResult::erFailed) {
    ShowError(projects::ShootingDateFailedMessage());
    done(QDialog::Rejected);
    return;
  }
  QApplication::beep();
  accept();
}

// ---- comment ----

TEditCommentForm::TEditCommentForm(QWidget* parent, bool writeToFile)
    : TInfoEditForm(parent, writeToFile) {
  setObjectName(QStringLiteral("TEditCommentForm"));
  setWindowTitle(QStringLiteral("コメントの編集"));
  PanelTitle->setText(QStringLiteral("写真に設定するコメントを入力して下さい。"));
  // The comment dialog shows only the instruction and the text box.
  LabelOldTitle->hide();
  LabelOldValue->hide();
  LabelNewTitle->hide();
  MemoComment = new QPlainTextEdit(Panel1);
  MemoComment->setObjectName(QStringLiteral("MemoComment"));
  MemoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoComment->setAttribute(Qt::WA_InputMethodEnabled);
  ValueLayout()->addWidget(MemoComment);
  // Enter starts a new line here (line breaks are taken out when the comment is stored).
  SetEditControl(MemoComment);
  // Nothing in this dialog disables OK; an unchanged comment is caught when OK is clicked.
  BtnOk->setEnabled(true);
  ConnectOk(this, [this] { BtnOkClick(); });
}

void TEditCommentForm::PhotoChanged() {
  MemoComment->setPlainText(Photo() != nullptr ? Photo()->Comment() : QString());
}

void TEditCommentForm::BtnOkClick() {
  if (Photo() == nullptr) return;
  if (projects::ChangeComment(*Photo(), MemoComment->toPlainText()) == TEditResult::erSame) {
    // An unchanged comment closes the dialog without a message, as if it had been cancelled.
    done(QDialog::Rejected);
    return;
  }
  QApplication::beep();
  accept();
}

// ---- openers ----

namespace {

// SetPhoto, and with it PhotoChanged, runs only for a real photo, so the default-photographer
// dialog keeps its constructor values. The result is true only for Accepted.
bool RunModal(TInfoEditForm& form, engine::TCatalogItem* photo) {
  if (photo != nullptr) form.SetPhoto(photo);
  QApplication::beep();
  return form.exec() == QDialog::Accepted;
}

}  // namespace

bool EditFileName(QWidget* owner, engine::TCatalogItem* photo) {
  // A null photo returns false without building a dialog.
  if (photo == nullptr) return false;
  TRenameFormEx form(owner);
  return RunModal(form, photo);
}

bool EditPhotographer(QWidget* owner, engine::TCatalogItem* photo, bool writeToFile) {
  if (photo == nullptr) return false;
  TPhotographerForm form(owner, writeToFile, engine::NorkaConfig());
  return RunModal(form, photo);
}

bool EditDefaultPhotographer(QWidget* owner) {
  // No photo and writeToFile false: the dialog edits the configured default photographer.
  TPhotographerForm form(owner, false, engine::NorkaConfig());
  return RunModal(form, nullptr);
}

bool EditShootingDate(QWidget* owner, engine::TCatalogItem* photo) {
  if (photo == nullptr) return false;
  TEditExifDateForm form(owner);
  return RunModal(form, photo);
}

bool EditComment(QWidget* owner, engine::TCatalogItem* photo, bool writeToFile) {
  if (photo == nullptr) return false;
  TEditCommentForm form(owner, writeToFile);
  return RunModal(form, photo);
}

}  // namespace marlo::ui
