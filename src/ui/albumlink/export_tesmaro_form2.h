#pragma once

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <memory>

#include "albumlink/export_wizard.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace marlo::engine {
class TCustomFolder;
}

namespace marlo::albumlink {
class TTesmaroAppItem;
class TKoujiItem;
class TBksItem;
class TCustomAlbumRegister;
}  // namespace marlo::albumlink

namespace marlo::ui {

class TGFrameBase;
class TPictureButton;
struct TGFrameFacts;

// The album registration wizard: a fixed 800 × 600 borderless window that walks through the
// edition, the construction, the bookrack (current edition), a confirmation, the running
// registration and its outcome. One at a time; it owns the kept construction and bookrack
// copies. The registration worker frees itself; the wizard only forgets it when it ends. The
// folders are the engine's destination albums and must outlive the wizard. UI thread.
class TExportTesmaroForm2 : public QDialog {
  Q_OBJECT
 public:
  TExportTesmaroForm2(QWidget* parent, engine::TCustomFolder* root, engine::TCustomFolder* selected,
                      albumlink::TExportWizardSources sources);
  ~TExportTesmaroForm2() override;

  // Opens the wizard for a destination folder when both folders are given and no wizard is
  // open: without photos to register, a beep and an error box; otherwise the main window hides
  // while the wizard runs modally. True when the wizard was shown. The catalog's sort order is
  // the order the registration lists the photos in; whether there are any does not depend on it.
  static bool Execute(
      QWidget* mainWindow, engine::TCustomFolder* root, engine::TCustomFolder* selected,
      uint8_t sortKind, bool sortAscending,
      albumlink::TExportWizardSources sources = albumlink::DefaultExportWizardSources());
  // The open wizard, if any.
  static TExportTesmaroForm2* Current();

  albumlink::TExportPage Page() const { return FPage; }
  TGFrameBase* Frame() const { return FFrame; }
  // Whether a registration is running.
  bool Registering() const { return FWorker != nullptr; }

  QLabel* LabelTitle = nullptr;
  TPictureButton* BtnBack = nullptr;
  TPictureButton* BtnNext = nullptr;
  TPictureButton* BtnAbort = nullptr;
  TPictureButton* BtnClose = nullptr;

 public Q_SLOTS:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RequestPage(albumlink::TExportPage page);
  void ApplyPendingPage();
  void ApplyPage(albumlink::TExportPage page);
  void UpdateButtons();
  bool Chosen() const;
  void NextClick();
  void BackClick();
  void StartRegistration();
  void WorkerProgress(albumlink::TCustomAlbumRegister* sender, int status, int value);
  bool CurrentEdition() const;
  TGFrameFacts MakeFacts() const;

  engine::TCustomFolder* FRoot;
  engine::TCustomFolder* FSelected;
  albumlink::TExportWizardSources FSources;
  albumlink::TExportPage FPage = albumlink::TExportPage::epNone;
  albumlink::TExportPage FPendingPage = albumlink::TExportPage::epNone;
  std::shared_ptr<albumlink::TTesmaroAppItem> FEdition;
  std::unique_ptr<albumlink::TKoujiItem> FKouji;
  std::unique_ptr<albumlink::TBksItem> FBks;
  albumlink::TCustomAlbumRegister* FWorker = nullptr;
  int FAlreadyCount = 0, FRegistCount = 0, FFailedCount = 0;
  QStringList FFailedPhotos;
  QString FErrorText;
  QWidget* FTitleBar = nullptr;
  QWidget* FPageHost = nullptr;
  TGFrameBase* FFrame = nullptr;
  QPoint FDragOffset;
  bool FDragging = false;
};

// The small dialog that switches the album application edition the program works with: a list
// of the installed editions with the selected one preselected. UI thread.
class TSelectTesmaroForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectTesmaroForm(QWidget* parent);
  // Shows the dialog over the process-wide edition list; OK selects the chosen edition. True
  // when OK was pressed.
  static bool Execute(QWidget* parent);
  QListWidget* LBTesmaro = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
};

}  // namespace marlo::ui
