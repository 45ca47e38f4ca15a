#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "core/stream.h"

namespace marlo::engine {

// The 24-byte header in front of the folder, album and history data files: the marker
// "NORKADF" with a zero byte, the version, a count (the folder file's number of items, 0 in the
// others) and the time of saving. Only the marker is checked when reading; the time tells which
// folder file and album file were written by the same save.
struct TDataFileHeader {
  static constexpr int kSize = 24;
  static constexpr int32_t kVersion = 10;
  static constexpr std::array<char, 8> kMagic = {'N', 'O', 'R', 'K', 'A', 'D', 'F', '\0'};

  int32_t Version = kVersion;
  int32_t Count = 0;
  double SaveTime = 0;
};

// Writes the 24 bytes at the stream's position.
void WriteDataFileHeader(core::TStream& stream, const TDataFileHeader& header);
// Reads 24 bytes into header; false when the marker differs. A stream shorter than the header
// raises core::EReadError.
bool ReadDataFileHeader(core::TStream& stream, TDataFileHeader& header);

// "<component>:データファイルのマーカが異常です。"
QString MarkerErrorText(const QString& component);
// Raises ENorkaEngineError with MarkerErrorText.
[[noreturn]] void RaiseMarkerError(const QString& component);

// What the first bytes of a data file on disk say, read without loading the body. Any thread.
struct TDataFileProbe {
  bool Exists = false;      // a regular file of that name is there
  bool HeaderRead = false;  // 24 bytes could be read
  bool MagicOk = false;     // and they start with the marker
  TDataFileHeader Header;

  bool Usable() const { return HeaderRead && MagicOk; }
};
TDataFileProbe ProbeDataFile(const QString& fileName);

}  // namespace marlo::engine
