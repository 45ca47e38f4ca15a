#pragma once

#include "ui/dialogs/info_edit_form.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

namespace marlo::core {
class TNorkaConfigItem;
}

namespace marlo::ui {

// The four photo information dialogs. Each writes its change through the logic in
// projects/photo_info_edit.h; UI thread only.

// "ファイル名の変更": renames the photo's file in its folder, never over another file.
class TRenameFormEx : public TInfoEditForm {
 public:
  explicit TRenameFormEx(QWidget* parent);
  QLineEdit* EditNewName;
  void EditNewNameChange();
  void BtnOkClick();

 protected:
  void PhotoChanged() override;
};

// "撮影者の変更": the photographer of a photo, or without a photo the default photographer
// (the first of the configuration's list).
class TPhotographerForm : public TInfoEditForm {
 public:
  TPhotographerForm(QWidget* parent, bool writeToFile, core::TNorkaConfigItem* config);
  QComboBox* CBPhotographer;
  QString Current() const { return FCurrent; }
  void CBPhotographerChange();
  void BtnOkClick();

 protected:
  void PhotoChanged() override;
  void showEvent(QShowEvent* event) override;

 private:
  core::TNorkaConfigItem* FConfig;
  QString FCurrent;
  bool FShownOnce = false;
};

// "撮影日時の変更": writes the shooting date into the file.
class TEditExifDateForm : public TInfoEditForm {
 public:
  explicit TEditExifDateForm(QWidget* parent);
  QDateEdit* DTDate;
  QTimeEdit* DTTime;
  // Days of DTDate plus the time of DTTime.
  double NewValue() const;
  void DTDateChange();
  void BtnOkClick();

 protected:
  void PhotoChanged() override;
};

// "コメントの編集": the photo's comment on one line.
class TEditCommentForm : public TInfoEditForm {
 public:
  TEditCommentForm(QWidget* parent, bool writeToFile);
  QPlainTextEdit* MemoComment;
  void BtnOkClick();

 protected:
  void PhotoChanged() override;
};

// Openers: false at once without a photo; otherwise a question beep, the dialog shown modally,
// and true when it closed with OK. UI thread.
bool EditFileName(QWidget* owner, engine::TCatalogItem* photo);
bool EditPhotographer(QWidget* owner, engine::TCatalogItem* photo, bool writeToFile);
// The dialog without a photo: sets the default photographer.
bool EditDefaultPhotographer(QWidget* owner);
bool EditShootingDate(QWidget* owner, engine::TCatalogItem* photo);
bool EditComment(QWidget* owner, engine::TCatalogItem* photo, bool writeToFile);

}  // namespace marlo::ui
