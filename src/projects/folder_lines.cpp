/*
 * Converts the folder tree of albums to and from text lines of the form
 * number,"name",parentNumber. Lines are numbered from 1 in the order they are written, and a
 * parent number refers to an earlier line, with 0 for the root. CollectFolderLines writes the tree
 * in preorder, and AddFolderLines rebuilds it under a given root. TextToLines and LinesToText
 * convert between those lines and the narrow CR LF bytes stored in a section.
 */
#include "projects/folder_lines.h"

#include <functional>

#include "core/ansi.h"
#include "engine/album.h"

namespace marlo::projects {

// Splits on commas; a field that starts with a quote runs to its closing quote, with a doubled
// quote giving one quote. Example: 1,"a""b",0 gives 1, a"b and 0. An empty line gives no fields.
QStringList SplitFields(const QString& line) {
  QStringList fields;
  const qsizetype n = line.size();
  if (n == 0) return fields;
  qsizetype i = 0;
  for (;;) {
    QString field;
    if (i < n && line[i] == u'"') {
      ++i;
      while (i < n) {
        if (line[i] == u'"') {
          if (i + 1 < n && line[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
    }
    while (i < n && line[i] != u',') field += line[i++];
    fields.append(field);
    if (i >= n) break;
    ++i;  // the comma; a comma at the very end still opens one (empty) field
  }
  return fields;
}

QString QuoteFolderName(const QString& name) {
  QString quoted = name;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString FormatFolderLine(int number, const QString& name, int parentNumber) {
  return QStringLiteral("%1,%2,%3").arg(number).arg(QuoteFolderName(name)).arg(parentNumber);
}

QString FolderLinesRootName(const QStringList& lines) {
  if (lines.isEmpty()) return QString();
  const QStringList fields = SplitFields(lines.first());
  return fields.size() >= 2 ? fields[1] : QString();
}

QStringList TextToLines(const QByteArray& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  // A line ends at CR, LF or CR LF; a CR LF pair counts once. Example: "a\r\nb\n\n" gives a, b and
  // an empty line.
  for (qsizetype i = 0; i < n; ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.append(core::AnsiToString(text.mid(start, i - start)));
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last line end forms a final line; a line end at the very end adds no empty
  // line.
  if (start < n) lines.append(core::AnsiToString(text.mid(start)));
  return lines;
}

QByteArray LinesToText(const QStringList& lines) {
  QByteArray text;
  for (const QString& line : lines) {
    text += core::StringToAnsi(line);
    text += "\r\n";
  }
  return text;
}

std::vector<engine::TAlbum*> AddFolderLines(const QStringList& lines, engine::TAlbum* root) {
  std::vector<engine::TAlbum*> made;
  if (root == nullptr) return made;
  // made[i] is the album made for line i; it stays null for a skipped line.
  made.assign(static_cast<size_t>(lines.size()), nullptr);
  if (made.empty()) return made;
  made[0] = root;
  for (qsizetype line = 1; line < lines.size(); ++line) {
    const QStringList fields = SplitFields(lines[line]);
    QString name = fields.size() >= 2 ? fields[1] : QString();
    name.replace(u'\\', u'-');
    if (name.isEmpty()) continue;
    bool ok = false;
    const int number = fields.size() >= 3 ? fields[2].trimmed().toInt(&ok) : 0;
    // The parent number is 1-based, so parent 2 means made[1]. A missing or unreadable number, a
    // forward reference or a skipped parent line attaches the folder to the root.
    const qsizetype parentIndex = (ok ? static_cast<qsizetype>(number) : 0) - 1;
    engine::TAlbum* parent = root;
    if (parentIndex >= 0 && parentIndex < line && made[static_cast<size_t>(parentIndex)] != nullptr)
      parent = made[static_cast<size_t>(parentIndex)];
    made[static_cast<size_t>(line)] = parent->FindOrCreateChild(name);
  }
  return made;
}

QStringList CollectFolderLines(const engine::TAlbum* root) {
  QStringList lines;
  if (root == nullptr) return lines;
  const std::function<void(const engine::TAlbum*, int)> walk = [&](const engine::TAlbum* album,
                                                                   int parentNumber) {
    lines.append(FormatFolderLine(static_cast<int>(lines.size()) + 1, album->Name(), parentNumber));
    // This is the number of the line just appended, which the children name as their parent.
    const int number = static_cast<int>(lines.size());
    for (const engine::TAlbum* child = album->FirstChild(); child != nullptr;
         child = album->NextChild(child))
      walk(child, number);
  };
  walk(root, 0);
  return lines;
}

}  // namespace marlo::projects
