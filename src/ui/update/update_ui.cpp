#include "ui/update/update_ui.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include "core/log_file.h"
#include "ui/update/confirm_update_form.h"
#include "update/update_check.h"
#include "update/update_files.h"
#include "update/update_request.h"

namespace marlo::ui {

namespace {

const QString kLogTag = QStringLiteral("TUpdateCheck");

void ShowUpToDate(QWidget* parent) {
  QApplication::beep();
  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                  QStringLiteral("現在使用してるアプリケーションは、最新バージョンです。\r\n"
                                 "アップデートの必要はありません。"),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("UpToDateBox"));
  box.exec();
}

// The manual check failed: no word about versions, since none was learnt.
void ShowNotReached(QWidget* parent) {
  QApplication::beep();
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                  QString::fromUtf16(kUpdateNotReachedText), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("UpdateNotReachedBox"));
  box.exec();
}

}  // namespace

int CheckAndOfferUpdate(QWidget* parent, bool isStartUp) {
  update::ClearPendingUpdater();
  const update::TUpdateCheckResult check = update::CheckForUpdateEx(isStartUp);
  const QString url = check.Address;
  if (url.isEmpty()) {
    if (!isStartUp) {
      if (check.Reached)
        ShowUpToDate(parent);
      else
        ShowNotReached(parent);
    }
    return uorNothing;
  }
  if (!update::PrepareUpdateFolder()) {
    core::WriteLogTagged(
        kLogTag, QStringLiteral("update folder not available: %1").arg(update::UpdateFolder()));
    return uorNothing;
  }
  const QString download = update::UpdateDownloadPath();
  TConfirmUpdateForm form(parent, url, download, isStartUp);
  const bool ok = form.exec() == QDialog::Accepted;
  // The download thread has ended before the file is moved or deleted.
  form.StopDownloadAndWait();
  if (!ok) return uorNothing;
  switch (form.Method()) {
    case TConfirmUpdateForm::TUpdateMethod::umUpdateNow:
      if (update::PrepareInstallNow(download, QCoreApplication::applicationFilePath()))
        return uorUpdateNow;
      core::WriteLogTagged(kLogTag, QStringLiteral("installer could not be prepared"));
      return uorNothing;
    case TConfirmUpdateForm::TUpdateMethod::umSaveToDesktop:
      if (!update::SaveInstallerToDesktop(download).isEmpty()) return uorSavedToDesktop;
      core::WriteLogTagged(kLogTag, QStringLiteral("installer could not be saved on the desktop"));
      return uorNothing;
    case TConfirmUpdateForm::TUpdateMethod::umNone:
      break;
  }
  QFile::remove(download);
  return uorNothing;
}

bool RunStartUpUpdateCheck(QWidget* parent) {
  if (!update::IsInternetConnected()) return false;
  return CheckAndOfferUpdate(parent, true) == uorUpdateNow;
}

bool RunManualUpdateCheck(QWidget* parent) {
  return CheckAndOfferUpdate(parent, false) == uorUpdateNow;
}

void RunPendingUpdater() {
  update::StartPendingUpdater(QCoreApplication::applicationFilePath());
}

}  // namespace marlo::ui
