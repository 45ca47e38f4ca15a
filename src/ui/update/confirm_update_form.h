#pragma once

#include <QDialog>
#include <memory>

#include "update/update_downloader.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace marlo::ui {

// The update dialog: downloads the installer with a progress bar, then lets the user choose to
// update now or to save the installer on the desktop, and confirms the choice. Four pages
// without tabs; OK (accepted) only from the confirmation page. When the download stops or
// fails, the start-up check's dialog closes at once (rejected) and the manual check's dialog
// shows the error page.
//
// The download runs on a TUpdateDownloader thread, started when the dialog is first shown; its
// reports arrive synchronously on the UI thread. Closing the dialog tells a running download to
// stop. UI thread only.
class TConfirmUpdateForm : public QDialog {
 public:
  enum class TUpdateMethod { umNone = 0, umUpdateNow = 1, umSaveToDesktop = 2 };

  TConfirmUpdateForm(QWidget* parent, const QString& url, const QString& downloadPath,
                     bool isStartUp);
  ~TConfirmUpdateForm() override;

  // The choice of the method page (umNone until one is set).
  TUpdateMethod Method() const;
  // True while the download thread has not ended.
  bool DownloadRunning() const;
  // Tells a running download to stop and keeps the event queue running until its thread ended.
  void StopDownloadAndWait();

  QStackedWidget* PageControl = nullptr;
  QWidget* TabDownload = nullptr;
  QWidget* TabMethod = nullptr;
  QWidget* TabConfirm = nullptr;
  QWidget* TabError = nullptr;
  QLabel* LabelDownloadTitle = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* LabelProgress = nullptr;
  QLabel* LabelMethodTitle = nullptr;
  QLabel* LabelMethodText = nullptr;
  QRadioButton* RbUpdateNow = nullptr;
  QRadioButton* RbSaveDesktop = nullptr;
  QLabel* LabelConfirmTitle = nullptr;
  QLabel* LabelConfirmText = nullptr;
  QLabel* LabelConfirmHint = nullptr;
  QLabel* LabelErrorTitle = nullptr;
  QLabel* LabelErrorText = nullptr;
  QPushButton* BtnBack = nullptr;
  QPushButton* BtnNext = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  struct TDownloadLink;

  QWidget* MakePage(const QString& name, const QString& title, QLabel*& titleLabel);
  void StartDownload();
  void DownloaderStatus(update::TUpdateDownloadStatus status, int percent,
                        const QString& errorText);
  void ShowMethodPage(bool beep);
  void ShowConfirmPage();
  void ShowErrorPage(bool stopped, const QString& errorText);
  void MethodChanged();
  void BtnBackClick();
  void BtnNextClick();
  void BtnCancelClick();

  QString FUrl;
  QString FDownloadPath;
  bool FIsStartUp;
  bool FStarted = false;
  std::shared_ptr<TDownloadLink> FLink;
};

}  // namespace marlo::ui
