#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace marlo::engine {
class TAlbum;
}

namespace marlo::projects {

// The folder lines of a folder-structure file: one line per folder, depth first (a folder before
// its children), written as  number,"name",parent  where number counts the lines from 1, the name
// is quoted with inner quotes doubled, and parent is the parent's line number (0 for the first
// line, the root). Stateless helpers; any thread, except that the album operations follow the
// albums' own rules (changes on the main thread, or on a tree nobody else sees).

// Splits a line at commas. A field that starts with a double quote is a quoted field: doubled
// quotes stand for one, the closing quote ends it, and anything between it and the next comma is
// appended as it is; an unclosed quote runs to the end of the line. A comma at the end of the line
// adds an empty field. An empty line has no fields.
QStringList SplitFields(const QString& line);

// "name" with each inner quote doubled.
QString QuoteFolderName(const QString& name);
// number,"name",parent
QString FormatFolderLine(int number, const QString& name, int parentNumber);

// Field 2 of the first line: the structure's root name; empty without lines.
QString FolderLinesRootName(const QStringList& lines);

// The lines of a text in the narrow encoding: split at CR LF, LF or CR; a last line without an end
// counts, a final line end adds no empty line. And back: each line followed by CR LF.
QStringList TextToLines(const QByteArray& text);
QByteArray LinesToText(const QStringList& lines);

// Builds the folders of lines 2.. under root, which stands for the first line. Each line's folder
// is the child of that name under its parent, made when missing; the parent is the folder made for
// the line whose number the line gives, when that line comes earlier and has a folder, else root
// (a number that is no number, out of range or of a later line means root). A line without a
// name makes no folder. A backslash in a name becomes "-" as album names take it, so that adding
// the same lines twice merges. Returns the album of each line (index 0 = root, none where a line
// made nothing). Root none gives an empty result.
std::vector<engine::TAlbum*> AddFolderLines(const QStringList& lines, engine::TAlbum* root);

// The lines of root's tree: root first, then depth first in the albums' child order.
QStringList CollectFolderLines(const engine::TAlbum* root);

}  // namespace marlo::projects
