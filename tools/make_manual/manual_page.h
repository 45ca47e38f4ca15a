#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QWidget;

namespace marlo::tools {

// One row of the manual's shortcut table.
struct TShortcutRow {
  QString Menu;      // the menu that shows the command ("編集"), empty when none does
  QString Command;   // the command's caption without its accelerator
  QStringList Keys;  // each key sequence as the desktop writes it ("Ctrl+L")
  bool operator==(const TShortcutRow&) const = default;
};

// The rows for every visible action of the window that has keys, in the order the window created
// them; an action shown twice (one command in two places) gives one row.
QList<TShortcutRow> ShortcutRows(const QWidget& window);

// The table as HTML.
QString ShortcutTableHtml(const QList<TShortcutRow>& rows);

// The page from its source: "@MARLO_VERSION@" and "<!-- @SHORTCUT_TABLE@ -->" filled in. An error
// names what the source lacks.
bool FillManualPage(const QString& source, const QString& version, const QString& table,
                    QString& page, QString& error);

// The pictures a page refers to ("images/….png"), each once, in page order.
QStringList ReferencedImages(const QString& page);

}  // namespace marlo::tools
