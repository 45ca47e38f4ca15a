#pragma once

namespace marlo::ui {

// Loads Qt's own Japanese texts (the buttons and labels of Qt's dialogs: the folder chooser, the
// standard message-box buttons, the context menus of edit fields) from the translations folder
// of the Qt installation, so that no dialog of this Japanese program speaks English. Without the
// files the texts stay English and a line goes to the process log; the answer is then false.
// Called once at start, after the application object exists. UI thread.
bool InstallQtTranslations();
// Takes them out again (for tests that compare with Qt's own texts).
void RemoveQtTranslations();

}  // namespace marlo::ui
