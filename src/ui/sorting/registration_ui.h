#pragma once

namespace marlo::ui {

// Gives photo registration its user interface: the warning sound and Yes/No box of the
// "change the registration?" questions (answered Yes by default, modal for the program) and the
// busy cursor while photos are registered. Installed once at start; UI thread.
void InstallRegistrationUi();

}  // namespace marlo::ui
