#include "engine/item_stream_io.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "core/ansi.h"

namespace marlo::engine {

namespace {

// The length of the string that follows, checked.
int32_t ReadStreamStringLength(core::TStream& stream) {
  const int32_t length = ReadValue<int32_t>(stream);
  if (length < 0 || length > kMaxStreamString)
    throw core::EReadError(QStringLiteral("Invalid string length %1 in stream").arg(length));
  return length;
}

// The bytes of a long string, grown only with the bytes that really arrive, so that a damaged
// length cannot reserve memory.
QString ReadLongStreamString(core::TStream& stream, int32_t length) {
  char chunk[8192];
  QByteArray bytes;
  int32_t left = length;
  while (left > 0) {
    const int32_t part = std::min<int32_t>(left, sizeof(chunk));
    stream.ReadBuffer(chunk, part);
    bytes.append(chunk, part);
    left -= part;
  }
  return core::AnsiToString(bytes);
}

}  // namespace

QString ReadStreamString(core::TStream& stream) {
  const int32_t length = ReadStreamStringLength(stream);
  if (length == 0) return QString();
  // Most strings are short: converted straight from the stack, without a byte array of their own.
  char chunk[8192];
  if (length > int32_t(sizeof(chunk))) return ReadLongStreamString(stream, length);
  stream.ReadBuffer(chunk, length);
  return core::AnsiToString(QByteArray::fromRawData(chunk, length));
}

QString ReadStreamString(core::TStream& stream, TStreamStringReuse& reuse) {
  const int32_t length = ReadStreamStringLength(stream);
  if (length == 0) return QString();
  // Long texts are seldom repeated.
  char chunk[256];
  if (length > int32_t(sizeof(chunk))) return ReadLongStreamString(stream, length);
  stream.ReadBuffer(chunk, length);
  if (reuse.Raw.size() == length && std::memcmp(reuse.Raw.constData(), chunk, size_t(length)) == 0)
    return reuse.Value;
  reuse.Raw = QByteArray(chunk, length);
  reuse.Value = core::AnsiToString(reuse.Raw);
  return reuse.Value;
}

qsizetype EncodeStreamString(const QString& text, char* out, qsizetype room) {
  // The length in front, then the UTF-8 of each character, which for texts without surrogates
  // is their narrow encoding.
  if (room < 4 + 3 * text.size()) return -1;
  qsizetype n = 4;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c < 0x80) {
      out[n++] = char(c);
    } else if (c < 0x800) {
      out[n++] = char(0xC0 | (c >> 6));
      out[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
      out[n++] = char(0xE0 | (c >> 12));
      out[n++] = char(0x80 | ((c >> 6) & 0x3F));
      out[n++] = char(0x80 | (c & 0x3F));
    } else {
      return -1;
    }
  }
  const int32_t length = static_cast<int32_t>(n - 4);
  std::memcpy(out, &length, 4);
  return n;
}

void WriteStreamString(core::TStream& stream, const QString& text) {
  if (text.isEmpty()) {
    WriteValue<int32_t>(stream, 0);
    return;
  }
  // Short texts without surrogates (nearly all) are encoded on the stack. Anything else takes
  // the general conversion.
  constexpr qsizetype kShort = 1024;
  if (text.size() <= kShort) {
    char out[4 + 3 * kShort];
    const qsizetype n = EncodeStreamString(text, out, sizeof(out));
    if (n >= 0) {
      stream.WriteBuffer(out, n);
      return;
    }
  }
  const QByteArray bytes = core::StringToAnsi(text);
  WriteValue<int32_t>(stream, static_cast<int32_t>(bytes.size()));
  if (!bytes.isEmpty()) stream.WriteBuffer(bytes.constData(), bytes.size());
}

}  // namespace marlo::engine
