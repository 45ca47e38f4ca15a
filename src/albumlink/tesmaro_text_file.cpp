/*
 * Reads and writes the small text and INI files of the album application. ReadTextLines detects a
 * UTF-16 byte-order mark of either endianness, and otherwise decodes the bytes as ANSI. It turns
 * every kind of line break into one and splits the text into lines. FindLineValue and ReadIniValue
 * look up "name=value" entries in such lines. Writing always produces UTF-16 little-endian with a
 * mark and CR LF breaks. It replaces the whole file through a checked write, which turns a failure
 * into core::EWriteError.
 */
#include "albumlink/tesmaro_text_file.h"

#include <QFile>
#include <QFileInfo>

#include "core/ansi.h"
#include "core/stream.h"
#include "platform/checked_file_write.h"

namespace marlo::albumlink {

namespace {

QString Utf16Text(const QByteArray& bytes, qsizetype from, bool bigEndian) {
  QString text;
  // An odd final byte is dropped; e.g. 7 bytes after a 2-byte mark give 2 units.
  const qsizetype units = (bytes.size() - from) / 2;
  text.reserve(units);
  for (qsizetype i = 0; i < units; ++i) {
    const auto a = static_cast<uint8_t>(bytes[from + 2 * i]);
    const auto b = static_cast<uint8_t>(bytes[from + 2 * i + 1]);
    text += QChar(bigEndian ? static_cast<char16_t>((a << 8) | b)
                            : static_cast<char16_t>((b << 8) | a));
  }
  return text;
}

// The message is stored only when the caller passed an error string.
bool Fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// Replaces the file as one checked step: a full disk raises and leaves the old file.
void WriteWhole(const QString& path, const QByteArray& bytes) {
  try {
    platform::WriteFileChecked(path, bytes);
  } catch (const platform::ECheckedWriteError& e) {
    throw core::EWriteError(QStringLiteral("Stream write error (%1). %2").arg(path, e.Message()));
  }
}

QByteArray Utf16LeWithMark(const QString& text) {
  // The little-endian mark FF FE, which ReadTextLines recognises on reading.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.reserve(2 + text.size() * 2);
  for (const QChar c : text) {
    // Low byte first; characters outside the basic plane go out as their two surrogate units.
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

}  // namespace

bool ReadTextLines(const QString& path, QStringList* lines, QString* error) {
  if (!QFileInfo(path).isFile()) return Fail(error, QStringLiteral("%1 is not exists.").arg(path));
  if (!lines) return Fail(error, QStringLiteral("ALines is nil."));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Fail(error, file.errorString());
  if (file.size() > kMaxTextFileSize)
    return Fail(error, QStringLiteral("%1 is too large.").arg(path));
  // Asks for one byte more than the limit, so a file that grew after the size check is still
  // caught.
  const QByteArray bytes = file.read(kMaxTextFileSize + 1);
  if (file.error() != QFileDevice::NoError) return Fail(error, file.errorString());
  if (bytes.size() > kMaxTextFileSize)
    return Fail(error, QStringLiteral("%1 is too large.").arg(path));
  // Two bytes or fewer count as empty, so a file holding only a mark fails.
  if (bytes.size() <= 2) return Fail(error, QStringLiteral("%1 is empty.").arg(path));
  QString text;
  if (static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)
    text = Utf16Text(bytes, 2, false);
  else if (static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF)
    text = Utf16Text(bytes, 2, true);
  else
    text = core::AnsiToString(bytes);
  // CR LF is replaced before lone CR, so "a\r\nb\rc" gives three lines, with no empty one between
  // a and b.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList split = text.split(QLatin1Char('\n'));
  // A final line break ends the last line; it does not start an empty one.
  if (!split.isEmpty() && split.last().isEmpty()) split.removeLast();
  *lines = split;
  return true;
}

QString FindLineValue(const QStringList& lines, const QString& name) {
  for (const QString& line : lines) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    // Only the text before the first '=' is the name, compared ignoring case and untrimmed; the
    // value keeps everything after it, later '=' included.
    if (QStringView(line).left(equals).compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(equals + 1);
  }
  return QString();
}

QString ReadIniValue(const QString& path, const QString& section, const QString& key) {
  QStringList lines;
  // An unreadable or empty file gives an empty value, the same as a missing key.
  if (!ReadTextLines(path, &lines)) return QString();
  bool inSection = false;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // Names are trimmed and compared ignoring case; a later header with another name ends the
      // section, and a repeated one starts it again.
      inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    // Unlike FindLineValue, key and value are trimmed; the first match in file order wins.
    if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
      return line.mid(equals + 1).trimmed();
  }
  return QString();
}

void WriteIniFile(const QString& path, const QList<TIniSection>& sections) {
  QString text;
  for (const TIniSection& section : sections) {
    // Nothing is escaped, so a key or value holding '=' or a line break is written as it stands.
    text += QLatin1Char('[') + section.Name + QStringLiteral("]\r\n");
    for (const auto& [key, value] : section.Values)
      text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
  }
  WriteWhole(path, Utf16LeWithMark(text));
}

void WriteUnicodeTextFile(const QString& path, const QString& text) {
  WriteWhole(path, Utf16LeWithMark(text));
}

}  // namespace marlo::albumlink
