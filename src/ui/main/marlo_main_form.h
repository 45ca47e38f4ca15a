#pragma once

#include <QMainWindow>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QAction;
class QWidget;

namespace marlo::ui {

// The program's only main window. Its first show starts the engine; closing it stops the
// workers and then the engine. UI thread only.
class TMarloMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMarloMainForm(QWidget* parent = nullptr);
  ~TMarloMainForm() override;

  // Set when the first show has run (also when it failed); cleared when closing begins.
  bool Ready() const { return FReady; }
  // Brings the window to the front, restoring it when minimised (another start asked for it).
  void ActivateFromOtherInstance();

  // The thread master's progress, delivered on the UI thread.
  void ThreadMasterProgress(bool active, int percent);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void ApplicationIdleFirst();
  void UpdateProgressVisibility();
  void BuildLayout();

  bool FReady = false;
  bool FShown = false;
  bool FClosing = false;
  bool FThreadMasterBusy = false;
  bool FUpdaterBusy = false;

  QWidget* PanelKouji = nullptr;
  QComboBox* ComboKoujiItems = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* LabelSourcePathEmpty = nullptr;
  QLabel* LabelUpdater = nullptr;
  QProgressBar* PBar1 = nullptr;
  QWidget* PBoxHeader = nullptr;
  QWidget* PBoxFooter = nullptr;
  QWidget* PanelTarget = nullptr;
  QWidget* PanelCatalog = nullptr;
  QWidget* PanelTool = nullptr;
  QWidget* PanelSideChange = nullptr;
  QAction* AcFileClose = nullptr;
};

}  // namespace marlo::ui
