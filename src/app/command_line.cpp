/*
 * Answers the two informational options and picks the language and text of their output, all
 * before any Qt object exists. The caller tests the request first, then, for a request other than
 * Run, asks for the language and prints the matching text.
 */
#include "app/command_line.h"

#include <cstdlib>
#include <string_view>

namespace marlo::app {

TCommandLineRequest ParseCommandLine(const std::vector<std::string>& arguments) {
  // Index 0 is skipped as the program's own name. The scan stops at the first recognised option,
  // so "marlo -h -v" shows the help.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--version" || argument == "-v") return TCommandLineRequest::ShowVersion;
    if (argument == "--help" || argument == "-h") return TCommandLineRequest::ShowHelp;
  }
  return TCommandLineRequest::Run;
}

bool UserLanguageIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An unset or empty variable passes the decision on to the next one in the list.
    if (value == nullptr || *value == '\0') continue;
    // The first non-empty variable decides even when it is not Japanese. For example, LC_ALL=C
    // with LANG=ja_JP.UTF-8 gives false, because LANG is never read.
    return std::string_view(value).starts_with("ja");
  }
  return false;
}

std::string VersionText(bool japanese) {
  if (japanese) return "ヴァントレルマルロ バージョン " MARLO_VERSION_TEXT "\n";
  return "marlo " MARLO_VERSION_TEXT "\n";
}

std::string HelpText(bool japanese) {
  if (japanese) {
    return "使い方: marlo [オプション]\n"
           "工事現場の写真を工事の写真整理フォルダに仕分けます。\n"
           "\n"
           "オプション:\n"
           "  -h, --help       この説明を表示して終了します\n"
           "  -v, --version    バージョンを表示して終了します\n"
           "\n"
           "環境変数:\n"
           "  MARLO_REGISTRY_DIR   設定ファイルのフォルダ (既定: ~/.config/marlo-registry)\n"
           "  QT_QPA_PLATFORM      画面の種類 (例: offscreen で画面なしに起動)\n"
           "\n"
           "オプションなしで起動すると、メインウィンドウを開きます。\n";
  }
  return "Usage: marlo [options]\n"
         "Sorts construction-site photos into the folder structure of a construction project.\n"
         "\n"
         "Options:\n"
         "  -h, --help       show this help and exit\n"
         "  -v, --version    show the version and exit\n"
         "\n"
         "Environment:\n"
         "  MARLO_REGISTRY_DIR   folder of the settings files (default: ~/.config/marlo-registry)\n"
         "  QT_QPA_PLATFORM      window system (e.g. offscreen to start without a display)\n"
         "\n"
         "Without options marlo opens its main window.\n";
}

}  // namespace marlo::app
