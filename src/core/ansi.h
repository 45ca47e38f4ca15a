#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::core {

// The program keeps text as QString. Wherever a byte string is stored or exchanged in the
// system's narrow encoding (data files, registry byte strings, exchange files), these two
// functions are the only conversions; on this platform the narrow encoding is UTF-8.
inline QString AnsiToString(const QByteArray& bytes) {
  return QString::fromUtf8(bytes);
}
inline QByteArray StringToAnsi(const QString& text) {
  return text.toUtf8();
}

}  // namespace marlo::core
