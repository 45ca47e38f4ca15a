#pragma once

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <memory>

#include "ui/main/main_form_actions.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QAction;
class QWidget;
class QVBoxLayout;
class QMenu;
class QToolBar;
class QToolButton;
class QSplitter;
class QHelpEvent;

namespace marlo::engine {
class TCalendar;
class TCalendarRoot;
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::ui {

class TFrameCatalogExEx;
class TFrameInfoPreview;
class TFrameInfoKouji;
class TFrameInfoSendTo;
class TFrameToolBtns;
class TFrameTargetsEx;
class TFrameSendToFolder;
class TViewExPage;
class TSortingCommands;

// The program's only main window. Its first show starts the engine; closing it stops the
// workers and then the engine. UI thread only.
class TMarloMainForm : public QMainWindow, public TMainFormActions, public TMainFormHooks {
  Q_OBJECT
 public:
  explicit TMarloMainForm(QWidget* parent = nullptr);
  ~TMarloMainForm() override;

  // Set when the first show has run (also when it failed); cleared when closing begins.
  bool Ready() const { return FReady; }
  // Brings the window to the front, restoring it when minimised (another start asked for it).
  // Nothing once closing has begun: the window stays hidden while it goes down.
  void ActivateFromOtherInstance();
  // The program is asked to quit (a termination signal, the session ending). Ends every open error
  // box and modal dialog, then closes the window (saving what can be saved) as soon as no nested
  // loop that uses it is left on the stack. Safe at any time, also while closing, and repeatedly.
  void RequestQuit();
  // How long closing waits for the workers before it logs those left and goes on (30 s).
  void SetWorkerWaitLimit(int milliseconds) { FWorkerWaitLimitMs = milliseconds; }

  // The thread master's progress, delivered on the UI thread.
  void ThreadMasterProgress(bool active, int percent);

  // 0: list (catalog grid with the side panels), 1: viewer (the enlarged photo).
  int ViewMode() const { return FViewMode; }
  TFrameCatalogExEx* FrameCatalog = nullptr;
  TViewExPage* ViewPage() const { return FViewPage.get(); }
  // 0: source side (仕分け元), 1: destination side (仕分け先).
  int Side() const { return FSide; }
  // Updates the actions' enabled, visible and checked state (run on idle).
  void SetupActions();
  // One idle task: the first idle, a pending reload, a pending resize, else SetupActions.
  void ApplicationEvents1Idle();
  // The source updater has walked the current project's source folder to its end and the
  // catalog has taken in what it filed; it stays so until the project changes or a walk is asked
  // for again.
  bool SourceSettled() const { return FSourceSettled && !FUpdaterBusy && !FReloadPending; }

  QMenu* PopupCatalog = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* BtnSideChange = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void ApplicationIdleFirst();
  void ApplicationEvents1ShowHint(QHelpEvent* event);
  void ApplySettingsAtShow();
  // The project band (marlo_main_form_project.cpp).
  void ImportSampleKouji();
  void FillKoujiCombo();
  void ComboKoujiItemsChange();
  void ACServerSelectExecute();
  void RefreshForProject();
  void StartSourceUpdater();
  void FileUpdaterStatus(int32_t kind, int32_t count);
  void UpdateProgressVisibility();
  void BuildLayout();
  void WaitForWorkers();
  // The catalog, the image view and the information panels (marlo_main_form_views.cpp).
  void BuildViews();
  void StartViews();
  void OpenCatalogFirst();
  // The day node of a date, none when the date has no day node with photos filed.
  static engine::TCalendar* FindDayNode(engine::TCalendarRoot* calendars, double date);
  // The latest day node with photos filed, none when the calendar holds no photo.
  static engine::TCalendar* NewestDayNode(engine::TCalendarRoot* calendars);
  // Opens the last viewed day that waits for the updater's walk, once it is filed (or gives up
  // when the walk ended without it); true when the catalog now shows it. After a project change
  // it waits for the end of the walk and then opens the project's last viewed day, else its
  // newest day with photos.
  bool OpenStartDay(bool walkEnded);
  // A project other than the one shown became current: the catalog waits for its photos.
  void BeginProjectChange(const QString& shownName, const QString& currentName, bool hasSource);
  void StopViews();
  // The date chooser's day is shown in the catalog; the project's destination root in the tree.
  void CalendarDateChosen(const QDate& date);
  void ShowDestinationRoot(const QString& serverPath);
  void ApplicationIdle();
  void SetViewMode(int mode);
  void CatalogFocusChanged(engine::TCatalogItem* photo);
  void UpdateViewActions();
  // The action list, menus, tool bar and popup (marlo_main_form_actions.cpp, _menus.cpp).
  void CreateActions();
  void ConnectActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildPopup();
  bool ShortcutsAllowed() const;
  // Handlers (marlo_main_form_commands.cpp).
  void CatalogCommand(int command);
  void EditPhotoInfo(int which);
  void AcFilePropertyExecute();
  void AcEditUnRegistAlbumExecute();
  void AcShowUpdateExecute();
  void SetSort(int key, int ascending);
  void SetCatalogSize(int index);
  void TrackBar1Change(int index);
  void AcShowNotCopiedOnlyExecute();
  void AcImageAutoContExecute();
  void SetMouseZoom(bool zoom);
  void SetFitWindow(bool fit);
  void AcImageCommentExecute();
  void AcImagePageExecute(QAction* page);
  void AcToolCreateAlbumExecute();
  void AcToolUpdateExecute();
  void AcOptionExecute(QAction* option);
  void AcHelpShowExecute();
  void AcHelpShowVersionExecute();
  void FollowAutoCorrection(engine::TCatalogItem* photo);
  void SendToMove(int step);
  // Sides and panels (marlo_main_form_sides.cpp).
  void BuildSideChange();
  void SetSide(int side);
  void AcJumpExportedFolderExecute();
  void AcJumpInportedCalendarExecute();
  void FrameSendToFolder1TVFoldersDblClick();
  void ShowDestinationPanel(bool show);
  // The grid gets the width it needs from the side panels; after a window resize panels that a
  // smaller window narrowed take back the widths the user gave them, as far as there is room.
  void RecomputePanelWidths(bool windowResized = false);
  void UpdateSendToVisibility();
  void UpdateToolButtons();
  void ApplySideSort();
  void RestoreLayoutFromConfig();
  void SaveLayoutToConfig();
  QString HeaderDestinationPath() const;

  bool FReady = false;
  bool FShown = false;
  bool FCloseBegun = false;  // set when the close request is first handled
  bool FClosed = false;      // the close handler has run
  int FHandlerDepth = 0;     // first-show handler on the stack
  int FBaseLoopLevel = -1;   // event-loop level the window's handlers run in
  int FWorkerWaitLimitMs = 30000;
  bool FThreadMasterBusy = false;
  bool FUpdaterBusy = false;
  bool FReloadPending = false;  // the source updater changed photos; the catalog reloads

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
  QSplitter* FSplitter = nullptr;
  QWidget* FMiddle = nullptr;
  QWidget* FExtraPanel = nullptr;
  int FSide = 1;  // the first showing switches to the source side
  bool FFirstIdlePending = false;
  bool FResizePending = false;
  bool FWindowResized = false;  // the pending resize comes from the window
  bool FInSetup = false;
  bool FInIdle = false;
  bool FLayoutRestored = false;
  // The widths of the source and the destination panel as restored or as the user last set them;
  // a small window narrows the panels for a while, a larger one gives them these widths back.
  int FPanelWidths[2] = {0, 0};
  bool FDateGuard = false;  // the calendar and the catalog follow each other once
  // The last viewed day to open once the updater has filed its photos (0: none waits). While it
  // waits, the focus the catalog sets by itself is not taken as the day the user viewed.
  double FStartDay = 0;
  // After a project change the catalog opens the project's day once the walk has ended.
  bool FOpenProjectDay = false;
  // The project the window shows (its name; empty before the first refresh) and the last viewed
  // day of each project left in this session.
  bool FProjectShown = false;
  QString FShownProject;
  QHash<QString, double> FProjectDays;
  bool FSourceSettled = false;  // see SourceSettled
  engine::TCustomFolder* FRememberedFolder = nullptr;
  engine::TCatalogItem* FRememberedPhoto = nullptr;
  int FRememberedRowOffset = 0;
  engine::TCustomFolder* FHeaderFolder = nullptr;  // the destination path the header shows
  QVBoxLayout* FTargetLayout = nullptr;
  QVBoxLayout* FToolLayout = nullptr;
  TFrameInfoPreview* FrameInfoPreview1 = nullptr;
  TFrameInfoKouji* FrameInfoKouji1 = nullptr;
  TFrameInfoSendTo* FrameInfoSendTo1 = nullptr;
  TFrameToolBtns* FrameToolBtns1 = nullptr;
  TFrameTargetsEx* FrameTargetsEx1 = nullptr;
  TFrameSendToFolder* FrameSendToFolder1 = nullptr;
  std::unique_ptr<TViewExPage> FViewPage;
  TSortingCommands* FSorting = nullptr;  // keyboard sorting, undo and redo
  int FViewMode = 0;
  bool FViewsStarted = false;
};

}  // namespace marlo::ui
