#pragma once

#include <QString>

class QWidget;

namespace marlo::ui {

// The help page of the program: "HELP/soft.html" in the program's folder.
QString HelpFilePath(const QString& programFolder);

// "ヘルプ": opens the help page with the desktop's handler. A missing page, or one that the
// desktop cannot open, is reported in the error box with the path, so that the command never
// ends without a word. UI thread.
void ShowHelp(QWidget* owner, const QString& programFolder);

}  // namespace marlo::ui
