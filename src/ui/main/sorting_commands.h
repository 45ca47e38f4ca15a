#pragma once

#include <QObject>
#include <QString>
#include <array>

class QAction;
class QMainWindow;
class QMenu;
class QStatusBar;

namespace marlo::ui {

class TFrameCatalogExEx;
class TFrameSendToFolder;

// The main window's keyboard sorting and its undo and redo: the digit keys of the catalog (both
// layouts), the edit menu's "元に戻す" and "やり直し" naming the step they apply, and the status
// line that reports a key without a folder or photos an undo had to leave alone. The history
// itself lives in the projects layer; this class only triggers and names its steps. Owned by
// the window. UI thread only.
class TSortingCommands : public QObject {
 public:
  TSortingCommands(QMainWindow* window, TFrameCatalogExEx* catalog, TFrameSendToFolder* tree);
  ~TSortingCommands() override;

  QAction* AcEditUndo = nullptr;
  QAction* AcEditRedo = nullptr;
  std::array<QAction*, 10> AcSortKey{};  // digit 0..9 while the catalog has the focus
  QStatusBar* StatusLine = nullptr;      // shown while it has a message

  // Puts undo and redo at the top of the edit menu.
  void AddToMenu(QMenu* edit);
  // A key pressed in the catalog: 1..9 registers into the key's folder, 0 takes the
  // registrations away.
  void SortKeyPressed(int key);
  void UndoExecute();
  void RedoExecute();
  // The window shows project (none at start): a history of another project is cleared, with a
  // notice when there was anything to undo.
  void ProjectShown(const void* project);
  // The engine is about to stop: the steps refer to its photos.
  void ClearHistory();
  void ShowStatus(const QString& text);

 private:
  void UpdateActions();
  void ReportOutcome(bool undo, const QString& name, const QStringList& skipped);
  void FocusNextUnsorted();

  QMainWindow* FWindow;
  TFrameCatalogExEx* FCatalog;
  TFrameSendToFolder* FTree;
  int FHistoryHandle = 0;
};

}  // namespace marlo::ui
