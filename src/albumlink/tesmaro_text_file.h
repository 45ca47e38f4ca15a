#pragma once

#include <QString>
#include <QStringList>

namespace marlo::albumlink {

// The older album application writes its small text files either in the narrow encoding or as
// UTF-16 with a byte order mark. These helpers read them the way the application does.
// Stateless; any thread.

// Largest text file read; the files read here are a few KiB, anything bigger is refused.
inline constexpr qint64 kMaxTextFileSize = 16 * 1024 * 1024;

// Reads a file into lines: FF FE starts UTF-16LE, FE FF UTF-16BE (both without the mark), any
// other start the narrow encoding; lines end at CR LF, CR or LF. False (with the reason in
// error, when given) for a missing file ("%s is not exists."), no line list ("ALines is nil."),
// a read error, a file over kMaxTextFileSize and a file of two bytes or less.
bool ReadTextLines(const QString& path, QStringList* lines, QString* error = nullptr);

// The value of the first "name=value" line whose name equals name ignoring case, wherever it
// stands; empty when there is none.
QString FindLineValue(const QStringList& lines, const QString& name);

// The value of key in [section] of an INI-style file, section and key compared ignoring case,
// spaces around names and values trimmed; empty when the file, section or key is missing.
QString ReadIniValue(const QString& path, const QString& section, const QString& key);

// Writes an INI-style file: the sections given, in order, as "[section]" and "key=value" lines
// in UTF-16LE with a byte order mark and CR LF line ends, replacing the file atomically. Raises
// core::EFCreateError / core::EWriteError when it cannot be written.
struct TIniSection {
  QString Name;
  QList<QPair<QString, QString>> Values;
};
void WriteIniFile(const QString& path, const QList<TIniSection>& sections);

// Writes text as UTF-16LE with the byte order mark FF FE, replacing the file atomically; raises
// as WriteIniFile.
void WriteUnicodeTextFile(const QString& path, const QString& text);

}  // namespace marlo::albumlink
