#include "ui/update/update_ui.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "core/log_file.h"
#include "ui/update/confirm_update_form.h"
#include "update/update_background_check.h"
#include "update/update_check.h"
#include "update/update_files.h"
#include "update/update_request.h"

namespace marlo::ui {

namespace {

const QString kLogTag = QStringLiteral("TUpdateCheck");
// How often a found update looks again whether another modal window still holds the screen.
constexpr int kOfferRetryMs = 500;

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

// The part of the check after the service answered.
int OfferUpdate(QWidget* parent, const update::TUpdateCheckResult& check, bool isStartUp) {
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

// Offers the found update over window once no other modal window is open (a box of the start,
// a dialog the user opened meanwhile): the offer never comes up over another question.
void OfferWhenFree(QPointer<QWidget> window, const update::TUpdateCheckResult& check,
                   const std::function<void()>& closeWindow) {
  if (window == nullptr || !window->isVisible()) return;
  if (QApplication::activeModalWidget() != nullptr) {
    QTimer::singleShot(kOfferRetryMs, window,
                       [window, check, closeWindow] { OfferWhenFree(window, check, closeWindow); });
    return;
  }
  update::ClearPendingUpdater();
  if (OfferUpdate(window, check, true) == uorUpdateNow && window && closeWindow) closeWindow();
}

}  // namespace

int CheckAndOfferUpdate(QWidget* parent, bool isStartUp) {
  update::ClearPendingUpdater();
  return OfferUpdate(parent, update::CheckForUpdateEx(isStartUp), isStartUp);
}

update::TBackgroundUpdateCheck* StartStartUpUpdateCheck(QWidget* window,
                                                        std::function<void()> closeWindow) {
  if (window == nullptr || !update::IsInternetConnected()) return nullptr;
  QPointer<QWidget> target(window);
  auto* check = new update::TBackgroundUpdateCheck(
      [target, closeWindow = std::move(closeWindow)](const update::TUpdateCheckResult& result) {
        if (!result.Address.isEmpty()) OfferWhenFree(target, result, closeWindow);
      },
      window);
  check->Start(true);
  return check;
}

bool RunManualUpdateCheck(QWidget* parent) {
  return CheckAndOfferUpdate(parent, false) == uorUpdateNow;
}

void RunPendingUpdater() {
  update::StartPendingUpdater(QCoreApplication::applicationFilePath());
}

}  // namespace marlo::ui
