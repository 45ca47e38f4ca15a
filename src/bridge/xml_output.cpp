/*
 * Guards the library's XML output: one function checks a target path before writing, and the other
 * makes text fit the XML 1.0 character rules.
 */
#include "bridge/xml_output.h"

#include <QFile>

#include "platform/file_system.h"

namespace qorvix {

void CheckOutputPath(const QString& path) {
  marlo::platform::TFileFacts facts;
  const QByteArray native = QFile::encodeName(path);
  // A failed lookup is taken to mean nothing exists there yet, so writing may go ahead.
  if (!marlo::platform::FactsOfPath(native, facts, false)) return;  // nothing there yet
  if (!facts.IsFile()) throw EXmlOutputError(QStringLiteral("%1 is not a regular file.").arg(path));
}

QString XmlSafeText(const QString& text, bool* replaced) {
  QString result;
  bool changed = false;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text[i].unicode();
    const bool pair =
        QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode());
    // A valid surrogate pair is accepted as a whole. U+FFFE and U+FFFF fall outside every range,
    // so they are replaced.
    const bool allowed = pair || (c >= 0x20 && c < 0xD800) || c == u'\t' || c == u'\n' ||
                         c == u'\r' || (c >= 0xE000 && c <= 0xFFFD);
    // No copy is built until the first bad character, and clean input is returned as it is.
    // Example: "a", U+0001, "b" copies "a", then appends U+FFFD and "b".
    if (!allowed && !changed) {
      result = text.left(i);  // the first replacement: copy what came before
      changed = true;
    }
    if (!changed) {
      i += pair ? 1 : 0;
      continue;
    }
    if (!allowed) {
      result += QChar(QChar::ReplacementCharacter);
      continue;
    }
    result += text[i];
    if (pair) result += text[++i];
  }
  if (replaced) *replaced = changed;
  return changed ? result : text;
}

}  // namespace qorvix
