/*
 * Builds the pieces of an HTML manual page from a live window and a page source. ShortcutRows maps
 * each action to the first menu title that shows it, then turns each visible direct-child action
 * that has keys into a row. ShortcutTableHtml renders those rows as an escaped HTML table, and
 * FillManualPage puts that table and the version into the source's markers. ReferencedImages reads
 * any page for the PNG files it points at.
 */
#include "manual_page.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>
#include <QWidget>

#include "ui/main/main_form_actions.h"

namespace marlo::tools {
namespace {

// "ヘルプ(&Y)" -> "ヘルプ", "&Open" -> "Open", "バージョン情報(&Z)..." -> "バージョン情報...".
QString PlainCaption(QString text) {
  // Only the text before a tab is kept, and a bracketed accelerator such as "(&Y)" is removed as a
  // whole.
  text = text.section(u'\t', 0, 0);
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  // A doubled "&&" is a literal ampersand, so it is parked as \x01 while single '&' marks are
  // stripped and then restored: "A&&B" ends as "A&B".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(u'\x01', u'&');
  return text.trimmed();
}

QString Escaped(const QString& text) {
  return text.toHtmlEscaped();
}

}  // namespace

QList<TShortcutRow> ShortcutRows(const QWidget& window) {
  // The menu entries stand for the window's actions: the entry names the menu it sits in.
  QHash<const QAction*, QString> menuOf;
  for (const QMenu* menu : window.findChildren<QMenu*>()) {
    const QString title = PlainCaption(menu->title());
    if (title.isEmpty()) continue;
    for (QAction* entry : menu->actions()) {
      const QAction* target = ui::MenuEntryTarget(entry);
      // When an action appears in several menus, the first menu found names it and later ones are
      // ignored.
      if (target != nullptr && !menuOf.contains(target)) menuOf.insert(target, title);
    }
  }
  QList<TShortcutRow> rows;
  // Only direct children of the window are listed, so actions owned by other widgets never get
  // rows.
  for (const QAction* action : window.findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
    const QList<QKeySequence> keys = action->shortcuts();
    // Commands the window keeps hidden (printing) are not offered to the user.
    if (keys.isEmpty() || !action->isVisible()) continue;
    QStringList keyTexts;
    for (const QKeySequence& key : keys) {
      const QString text = key.toString(QKeySequence::NativeText);
      if (!text.isEmpty()) keyTexts << text;
    }
    const QString command = PlainCaption(action->text());
    // Keys whose native text is empty are dropped, and an action left with no key text or no
    // caption gives no row.
    if (keyTexts.isEmpty() || command.isEmpty()) continue;
    const TShortcutRow row{menuOf.value(action), command, keyTexts};
    // Rows compare all three fields, so only an exact repeat of menu, command and keys is skipped.
    if (!rows.contains(row)) rows << row;
  }
  return rows;
}

QString ShortcutTableHtml(const QList<TShortcutRow>& rows) {
  QString html = QStringLiteral(
      "<table class=\"shortcuts\">\n<thead><tr><th>キー</th><th>コマンド</th><th>メニュー</th>"
      "</tr></thead>\n<tbody>\n");
  for (const TShortcutRow& row : rows) {
    QStringList keys;
    for (const QString& key : row.Keys) keys << QStringLiteral("<kbd>%1</kbd>").arg(Escaped(key));
    // A command found in no menu shows a dash in the menu column.
    html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                .arg(keys.join(QStringLiteral("、")), Escaped(row.Command),
                     row.Menu.isEmpty() ? QStringLiteral("―") : Escaped(row.Menu));
  }
  html += QStringLiteral("</tbody>\n</table>");
  return html;
}

bool FillManualPage(const QString& source, const QString& version, const QString& table,
                    QString& page, QString& error) {
  const QString tableMark = QStringLiteral("<!-- @SHORTCUT_TABLE@ -->");
  const QString versionMark = QStringLiteral("@MARLO_VERSION@");
  if (!source.contains(tableMark)) {
    error = QStringLiteral("the page has no place for the shortcut table (%1)").arg(tableMark);
    return false;
  }
  page = source;
  // Every occurrence of the mark is replaced. The table goes in as raw HTML while the version is
  // escaped, and a missing version mark is not an error.
  page.replace(tableMark, table);
  page.replace(versionMark, Escaped(version));
  return true;
}

QStringList ReferencedImages(const QString& page) {
  static const QRegularExpression kImage(QStringLiteral("src=\"(images/[^\"]+\\.png)\""));
  QStringList images;
  // Only double-quoted src values under images/ ending in .png match, and contains keeps each path
  // at its first position.
  for (const auto& match : kImage.globalMatch(page))
    if (!images.contains(match.captured(1))) images << match.captured(1);
  return images;
}

}  // namespace marlo::tools
