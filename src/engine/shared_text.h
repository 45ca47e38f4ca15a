#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/stream.h"

namespace marlo::engine {

// A text that many photo records hold alike (a photographer, a camera model, a registration
// place): kept once for the whole program, together with the bytes the data files store for it
// (the 32-bit length and the narrow-encoded text), so a save copies them as they are. Made once
// and never changed or freed, so a record may hand out its text without further locking.
struct TSharedText {
  QString Text;
  QByteArray Stored;
};

// The shared text equal to text; nullptr for an empty text. Any thread.
const TSharedText* ShareText(const QString& text);

// The shared text whose stored bytes are bytes[0..length) (without the length in front);
// nullptr for length 0. Any thread.
const TSharedText* ShareStoredText(const char* bytes, int32_t length);

// The text of a shared text; empty for nullptr.
inline QString SharedTextValue(const TSharedText* text) {
  return text == nullptr ? QString() : text->Text;
}

// Writes a shared text as the data files store a string.
void WriteSharedText(core::TStream& stream, const TSharedText* text);

// Reads a string of the data files as a shared text. The last text read through the same hint
// is compared first, so a run of records that hold the same text costs no look-up.
const TSharedText* ReadSharedText(core::TStream& stream, const TSharedText*& hint);

// How many distinct texts are shared (for the memory figures of the benchmarks).
size_t SharedTextCount();

}  // namespace marlo::engine
