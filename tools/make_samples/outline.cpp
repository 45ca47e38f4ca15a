/*
 * Turns an indented outline into numbered folder lines. Each line that is not blank and not a #
 * comment is one folder, its depth is its leading spaces divided by two, and it takes the next
 * number in file order plus the number of the nearest folder one level up. numberAtDepth holds the
 * current chain of ancestors. Any break in the format clears the output and reports the file and
 * line.
 */
#include "outline.h"

#include <QFile>
#include <vector>

#include "projects/folder_lines.h"

namespace marlo::tools {

bool ReadOutline(const QString& fileName, QStringList& folderLines, QString& error) {
  folderLines.clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
    return false;
  }
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  std::vector<int> numberAtDepth;  // line number of the last folder seen at each depth
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i];
    const QString name = line.trimmed();
    if (name.isEmpty() || name.startsWith(u'#')) continue;
    const auto fail = [&](const QString& why) {
      error = QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(why);
      folderLines.clear();
      return false;
    };
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ') ++spaces;
    // Only a tab directly after the leading spaces is caught here.
    if (spaces < line.size() && line[spaces] == u'\t') return fail(QStringLiteral("tab in indent"));
    if (spaces % 2 != 0) return fail(QStringLiteral("indent is not a multiple of two spaces"));
    const size_t depth = static_cast<size_t>(spaces / 2);
    if (folderLines.isEmpty() && depth != 0) return fail(QStringLiteral("the root is indented"));
    if (!folderLines.isEmpty() && depth == 0) return fail(QStringLiteral("a second root"));
    if (depth > numberAtDepth.size()) return fail(QStringLiteral("indent skips a level"));
    const int number = static_cast<int>(folderLines.size()) + 1;
    const int parent = depth == 0 ? 0 : numberAtDepth[depth - 1];
    // Cutting the chain to depth drops deeper entries: for A, "  B", "    C", "  D" the numbers
    // are 1 to 4 with parents 0, 1, 2, 1.
    numberAtDepth.resize(depth);
    numberAtDepth.push_back(number);
    folderLines.append(projects::FormatFolderLine(number, name, parent));
  }
  if (folderLines.isEmpty()) {
    error = QStringLiteral("%1: no folders").arg(fileName);
    return false;
  }
  return true;
}

}  // namespace marlo::tools
