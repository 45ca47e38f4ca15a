#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/errors.h"
#include "platform/exception.h"
#include "platform/foreign_windows.h"

namespace marlo::albumlink {

// Starts, shows and closes a running older edition of the album application through its windows.
// A window belongs to the edition when the executable of the process that owns it, without
// extension and ignoring case, is the edition's executable without extension.
//
// Works on the caller's thread and on the caller's connection to the desktop (borrowed, it must
// outlive this object); the waits block that thread. The user-interface thread and the
// registration worker each make their own.
class TTesmaroClassicControl {
 public:
  // Waits of the routines, in milliseconds; tests pass a shorter one. The default sleeps.
  using TWaitFunction = std::function<void(int milliseconds)>;

  TTesmaroClassicControl(const QString& executablePath, platform::TForeignWindows& windows,
                         TWaitFunction wait = {});

  const QString& ExecutablePath() const { return FExecutablePath; }
  // The registered message the edition's main window answers by showing its construction list.
  uint32_t KoujiSelectMessage() const { return FKoujiSelectMessage; }

  // Every top-level window of the edition.
  std::vector<platform::TForeignWindowId> EditionWindows();
  // The main window: a window of the edition whose title contains "テスマロ"; 0 when none.
  platform::TForeignWindowId FindMainWindow();
  // The name of the bookshelf the main window shows: its title after the first " - ".
  QString ShownBookshelfName();
  // The construction list window: a window of the edition whose title contains "工事一覧".
  platform::TForeignWindowId FindKoujiListWindow();

  // Asks every dialog of the edition (class name starting with "#") whose trimmed title equals
  // title, ignoring case, to close; waits 100 ms after each.
  void CloseDialogs(const QString& title);
  // Closes every wizard frame ("VNTR_KWWIZ_FRAME"), waits 500 ms, answers "はい(&Y)" in every
  // question dialog ("質問") that this raised, waits 500 ms.
  void CloseWizards();

  // Closes the edition: wizards, construction list dialogs, then the main window, polled every
  // 100 ms until it is gone. Raises ETesmaroControlError "テスマロの終了に失敗しました。" when
  // it is still there after 200 polls, and also when the edition's program runs (still after
  // 200 polls) but no main window of it can be seen. Does nothing when the edition does not run.
  void Close();

  // Shows the edition's construction list: starts the edition when it has no main window
  // (waiting up to 10 s in all for it to come up and show the list, answering its start-up
  // dialogs meanwhile), then
  // closes its information dialog and asks the main window for the construction list. An
  // edition that does not show the list in time is left running. True when a main window
  // exists at the end; false also when the executable could not be started.
  bool Show();

 private:
  bool BelongsToEdition(int64_t processId);
  // Whether a process of the edition's executable runs.
  bool EditionRuns();
  // Starts the executable and waits until it shows a window, ends, or the limit passes.
  // Returns the milliseconds waited; -1 when it could not be started.
  int StartEdition(int limitMs);

  QString FExecutablePath;
  QString FComparePath;  // canonical path without extension, lower case
  platform::TForeignWindows& FWindows;
  TWaitFunction FWait;
  uint32_t FKoujiSelectMessage = 0;
};

}  // namespace marlo::albumlink

namespace marlo::albumlink {

// Lets the edition list show and close older editions through their windows (a connection to
// the desktop of its own per call). Called once at start-up; UI thread.
void InstallClassicWindowControl();

}  // namespace marlo::albumlink
