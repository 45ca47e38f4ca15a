#pragma once

#include <QString>
#include <cstdint>

#include "core/stream.h"

namespace marlo::engine {

// Little helpers for the engine's binary streams: little-endian integers and strings stored as
// a 32-bit byte length followed by the narrow-encoded bytes. Readers raise core::EReadError on
// truncated or implausible data and never allocate more than the bytes actually present.
inline constexpr int32_t kMaxStreamString = 16 * 1024 * 1024;

template <class T>
T ReadValue(core::TStream& stream) {
  T value{};
  stream.ReadBuffer(&value, sizeof(T));
  return value;
}

template <class T>
void WriteValue(core::TStream& stream, T value) {
  stream.WriteBuffer(&value, sizeof(T));
}

QString ReadStreamString(core::TStream& stream);

// The last string read for one field of consecutive records (a photographer, a camera model, a
// registration path): a record that holds the same bytes shares that string instead of making
// its own copy. One per field and reading thread.
struct TStreamStringReuse {
  QByteArray Raw;
  QString Value;
};
// ReadStreamString that shares the previous value of the field when the bytes are the same.
QString ReadStreamString(core::TStream& stream, TStreamStringReuse& reuse);
void WriteStreamString(core::TStream& stream, const QString& text);
// Puts text as WriteStreamString writes it (length and bytes) at out, when it has no surrogates
// and fits in room bytes; returns the bytes put, or -1 (nothing usable was put).
qsizetype EncodeStreamString(const QString& text, char* out, qsizetype room);

}  // namespace marlo::engine
