#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::core {

// The program keeps text as QString. Wherever a byte string is stored or exchanged in the
// system's narrow encoding (file names, data files, registry byte strings, exchange files), these
// two functions are the only conversions; on this platform the narrow encoding is UTF-8.
//
// The pair is lossless for bytes: a byte that is not part of a valid UTF-8 sequence becomes the
// lone surrogate U+DC80..U+DCFF on the way in and the same byte again on the way out, so a file
// whose name is not valid UTF-8 keeps its exact name through listing, data files and opening.
// Other lone surrogates (never produced by AnsiToString) are written as U+FFFD.
// Stateless; any thread.
QString AnsiToString(const QByteArray& bytes);
QByteArray StringToAnsi(const QString& text);

}  // namespace marlo::core
