#pragma once

namespace marlo::ui {

class TMarloMainForm;

// Connects the main window's album application and update commands to their windows: the
// registration wizard, the edition switch, starting the chosen edition, the manual update check.
// UI thread; the form owns nothing of it.
void ConnectAlbumLinkAndUpdate(TMarloMainForm& form);

// The album application list of the process: found at start-up (with the older editions' window
// control and the bridge's exchange folder), freed at the end. UI thread.
void StartAlbumLink();
void StopAlbumLink();

}  // namespace marlo::ui
