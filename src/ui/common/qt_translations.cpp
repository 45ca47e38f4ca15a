/*
 * Keeps Qt's Japanese translators in a static list: InstallQtTranslations empties it, then loads
 * and installs each catalog found in Qt's translations folder, and RemoveQtTranslations uninstalls
 * and frees them.
 */
#include "ui/common/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

#include "core/log_file.h"

namespace marlo::ui {

namespace {

std::vector<std::unique_ptr<QTranslator>>& Installed() {
  static std::vector<std::unique_ptr<QTranslator>> translators;
  return translators;
}

}  // namespace

bool InstallQtTranslations() {
  // Removing first lets a second call replace the set instead of installing duplicates.
  RemoveQtTranslations();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qtbase holds the dialogs of Qt Widgets; "qt" is the collection that names every module.
  for (const char* name : {"qtbase_ja", "qt_ja"}) {
    auto translator = std::make_unique<QTranslator>();
    // A missing catalog is skipped; a log line is written only when neither loads.
    if (!translator->load(QString::fromLatin1(name), folder)) continue;
    QCoreApplication::installTranslator(translator.get());
    Installed().push_back(std::move(translator));
  }
  if (Installed().empty()) {
    core::WriteLogTagged(
        QStringLiteral("marlo"),
        QStringLiteral("Qt の日本語の翻訳ファイルが見つかりません: %1").arg(folder));
    return false;
  }
  return true;
}

void RemoveQtTranslations() {
  for (const auto& translator : Installed()) QCoreApplication::removeTranslator(translator.get());
  Installed().clear();
}

}  // namespace marlo::ui
