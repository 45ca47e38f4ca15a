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
void WriteStreamString(core::TStream& stream, const QString& text);

}  // namespace marlo::engine
