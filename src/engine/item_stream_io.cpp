#include "engine/item_stream_io.h"

#include <QByteArray>
#include <algorithm>

#include "core/ansi.h"

namespace marlo::engine {

QString ReadStreamString(core::TStream& stream) {
  const int32_t length = ReadValue<int32_t>(stream);
  if (length < 0 || length > kMaxStreamString)
    throw core::EReadError(QStringLiteral("Invalid string length %1 in stream").arg(length));
  // Grow only with the bytes that really arrive, so a damaged length cannot reserve memory.
  QByteArray bytes;
  int32_t left = length;
  char chunk[8192];
  while (left > 0) {
    const int32_t part = std::min<int32_t>(left, sizeof(chunk));
    stream.ReadBuffer(chunk, part);
    bytes.append(chunk, part);
    left -= part;
  }
  return core::AnsiToString(bytes);
}

void WriteStreamString(core::TStream& stream, const QString& text) {
  const QByteArray bytes = core::StringToAnsi(text);
  WriteValue<int32_t>(stream, static_cast<int32_t>(bytes.size()));
  if (!bytes.isEmpty()) stream.WriteBuffer(bytes.constData(), bytes.size());
}

}  // namespace marlo::engine
