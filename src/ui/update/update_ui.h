#pragma once

#include <functional>

class QWidget;

namespace marlo::update {
class TBackgroundUpdateCheck;
}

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

// The start-up check of the process entry, started once the main window is shown: when the
// machine reports a connection, the request runs in the background within the start-up check's
// total time limit, so the window never waits for the service. When a newer version is found,
// the update dialog is offered over window as soon as no other modal window is open; nothing is
// shown otherwise. When the user chooses to install now, closeWindow is called (the pending
// updater runs once the program has ended). Returns the running check, owned by window (it
// stops with the window), or null when none was started. UI thread.
update::TBackgroundUpdateCheck* StartStartUpUpdateCheck(QWidget* window,
                                                        std::function<void()> closeWindow);

// The main window's "アップデート" action: the manual check. True when the main window must close
// so that the pending updater runs when the program ends. UI thread.
bool RunManualUpdateCheck(QWidget* parent);

// Starts the pending updater, if any, for this program. Called by the process entry after the
// main window has closed (and the message loop ended). UI thread.
void RunPendingUpdater();

}  // namespace marlo::ui
