/*
 * Writes the companion files of an older edition's album folder: the album's classification in
 * kphotoInf.ini and, beside each photo, an XML information file and a comment text file. Each
 * writer derives its file name from the album or photo path, and leaves encoding and file
 * replacement to the text-file helpers.
 */
#include "albumlink/classic_album_files.h"

#include <QFileInfo>

#include "albumlink/tesmaro_text_file.h"

namespace marlo::albumlink {

namespace {

// One tag per classification level, in level order; WritePhotoInfoFile fills the first five levels
// from these and drops deeper ones.
const char* const kLevelFormats[] = {
    "<写真-大分類>%1</写真-大分類>",
    "<写真区分>%1</写真区分>",
    "<工種>%1</工種>",
    "<種別>%1</種別>",
    "<細別>%1</細別>",
};

}  // namespace

// Only a dot after the last slash counts as an extension: "a/c.jpg" gives "a/c.xml", but "a.b/c"
// gives "a.b/c.xml".
QString ChangeFileExt(const QString& path, const QString& ext) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return (dot > slash ? path.left(dot) : path) + ext;
}

void WriteAlbumKaisou(const QString& albumFolder, const QStringList& path) {
  const QString file = albumFolder + QStringLiteral("/kphotoInf.ini");
  QList<TIniSection> sections;
  QStringList lines;
  // A missing or unreadable file just means starting with no sections.
  if (ReadTextLines(file, &lines)) {
    // Keep the sections the application wrote itself; ours is written anew.
    TIniSection* current = nullptr;
    for (const QString& raw : lines) {
      const QString line = raw.trimmed();
      if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        sections.append({line.mid(1, line.size() - 2), {}});
        current = &sections.last();
      } else if (current && line.contains(QLatin1Char('='))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        current->Values.append({line.left(equals), line.mid(equals + 1)});
      }
    }
    // Every existing ALBUMXML section goes, in any letter case, so repeated calls leave exactly
    // one.
    sections.removeIf([](const TIniSection& s) {
      return s.Name.compare(QStringLiteral("ALBUMXML"), Qt::CaseInsensitive) == 0;
    });
  }
  TIniSection own{QStringLiteral("ALBUMXML"), {}};
  for (int i = 0; i < path.size(); ++i) own.Values.append({QString::number(i), path[i]});
  // Prepending puts the classification section first in the file.
  sections.prepend(own);
  WriteIniFile(file, sections);
}

QString WritePhotoInfoFile(const QString& photoPath, const QStringList& path) {
  if (path.isEmpty()) return QString();
  QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UNICODE\"?>\r\n<写真情報>\r\n");
  for (int i = 0; i < path.size() && i < 5; ++i)
    text +=
        QString::fromUtf8(kLevelFormats[i]).arg(path[i].toHtmlEscaped()) + QStringLiteral("\r\n");
  text += QStringLiteral("</写真情報>\r\n");
  const QString file = ChangeFileExt(photoPath, QStringLiteral(".xml"));
  WriteUnicodeTextFile(file, text);
  return file;
}

QString WriteCommentFile(const QString& photoPath, const QString& comment) {
  if (comment.isEmpty()) return QString();
  const QString file = ChangeFileExt(photoPath, QStringLiteral(".txt"));
  WriteUnicodeTextFile(file, comment);
  return file;
}

}  // namespace marlo::albumlink
