#pragma once

class QWidget;

namespace marlo::ui {

// What the update check ended with.
enum TUpdateOfferResult {
  uorNothing = 0,         // no update, not reachable, declined, or a step failed
  uorUpdateNow = 1,       // the installer is prepared: the caller must end the program
  uorSavedToDesktop = 2,  // the installer lies on the desktop
};

// What the manual check says when the update service could not be reached.
inline constexpr char16_t kUpdateNotReachedText[] =
    u"アップデートの確認ができませんでした。\n"
    u"アップデートサービスに接続できませんでした。インターネットに接続されているか確認してから、"
    u"もう一度お試しください。";

// Checks for a newer version and, when there is one, downloads it in the update dialog and
// carries out the user's choice. The manual check (isStartUp false) tells the user when the
// program is up to date, and that the check failed when the service could not be reached; the
// start-up check shows nothing unless an update is offered, and nothing at all when the service
// cannot be reached. Blocks the UI thread for the check itself (at most the receive timeout). UI
// thread.
int CheckAndOfferUpdate(QWidget* parent, bool isStartUp);

// The start-up check of the process entry, after it removed the last update download: runs the
// check when the machine reports a connection. True when the update is to be installed now:
// then neither the splash nor the main window is to be created. UI thread.
bool RunStartUpUpdateCheck(QWidget* parent);

// The main window's "アップデート" action: the manual check. True when the main window must close
// so that the pending updater runs when the program ends. UI thread.
bool RunManualUpdateCheck(QWidget* parent);

// Starts the pending updater, if any, for this program. Called by the process entry after the
// main window has closed (and the message loop ended). UI thread.
void RunPendingUpdater();

}  // namespace marlo::ui
