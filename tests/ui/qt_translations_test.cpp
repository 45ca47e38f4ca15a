// Qt's own dialogs speak Japanese once the program has loaded Qt's translations at start: the
// folder chooser that the set-up wizard and the copy commands open shows no English caption.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "common/test_support.h"
#include "modal_answer.h"
#include "ui/common/folder_browser.h"
#include "ui/common/qt_translations.h"

namespace marlo::ui {
namespace {

// The captions of the visible buttons and labels of a window.
QStringList VisibleTexts(QWidget* window) {
  QStringList texts;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) texts << b->text();
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
  return texts;
}

TEST(QtTranslations, TheFolderChooserSpeaksJapanese) {
  ASSERT_TRUE(InstallQtTranslations())
      << "Qt's Japanese translations are missing (Debian package qt6-translations-l10n)";
  const QString folder = test::MakeTempFolder(QStringLiteral("chooser"));
  QStringList texts;
  TModalAnswer answer([&](QWidget* modal) {
    texts = VisibleTexts(modal);
    modal->close();
  });
  QString chosen = folder;
  EXPECT_FALSE(BrowseForFolder(nullptr, QStringLiteral("フォルダを選択してください。"), QString(),
                               chosen, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE));
  RemoveQtTranslations();
  ASSERT_EQ(answer.Seen(), 1);
  EXPECT_TRUE(texts.contains(QStringLiteral("キャンセル"))) << texts.join(u'|').toStdString();
  for (const char* english :
       {"Cancel", "&Cancel", "Choose", "&Choose", "Directory:", "Files of type:", "Look in:"})
    EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
}

}  // namespace
}  // namespace marlo::ui
