/*
 * Builds the help page's path beside the program and opens it through the installed desktop
 * services, reporting a missing page or a failed open in the error box with the path in native
 * separators.
 */
#include "ui/common/help_command.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "platform/desktop_services.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

QString HelpFilePath(const QString& programFolder) {
  return QDir(programFolder).filePath(QStringLiteral("HELP/soft.html"));
}

void ShowHelp(QWidget* owner, const QString& programFolder) {
  const QString help = HelpFilePath(programFolder);
  const QString shown = QDir::toNativeSeparators(help);
  // The file check comes first, so a missing page gets its own message instead of a failed open.
  if (!QFileInfo(help).isFile()) {
    ShowErrorBox(owner, QStringLiteral("ヘルプファイルが見つかりません。\n\n%1\n\n"
                                       "プログラムをインストールし直してください。")
                            .arg(shown));
    return;
  }
  if (!platform::DesktopServices()->OpenFile(owner, help))
    ShowErrorBox(owner, QStringLiteral("ヘルプファイルを開けませんでした。\n\n%1\n\n"
                                       "HTML ファイルを開くプログラム（ブラウザ）が設定されているか"
                                       "確認してください。")
                            .arg(shown));
}

}  // namespace marlo::ui
