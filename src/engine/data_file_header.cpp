/*
 * Writes and reads the fixed data-file header, which is 8 marker bytes, version, count and save
 * time as a double. ProbeDataFile uses it to tell apart a missing file, an unreadable or short
 * one, and one whose marker is wrong.
 */
#include "engine/data_file_header.h"

#include <cstring>

#include "core/errors.h"
#include "core/file_access.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

void WriteDataFileHeader(core::TStream& stream, const TDataFileHeader& header) {
  stream.WriteBuffer(TDataFileHeader::kMagic.data(), 8);
  WriteValue<int32_t>(stream, header.Version);
  WriteValue<int32_t>(stream, header.Count);
  WriteValue<double>(stream, header.SaveTime);
}

bool ReadDataFileHeader(core::TStream& stream, TDataFileHeader& header) {
  std::array<char, 8> magic{};
  stream.ReadBuffer(magic.data(), 8);
  // Every field is read even when the marker does not match; only the return value reports the
  // marker.
  header.Version = ReadValue<int32_t>(stream);
  header.Count = ReadValue<int32_t>(stream);
  header.SaveTime = ReadValue<double>(stream);
  return magic == TDataFileHeader::kMagic;
}

QString MarkerErrorText(const QString& component) {
  return component + QStringLiteral(":データファイルのマーカが異常です。");
}

void RaiseMarkerError(const QString& component) {
  throw ENorkaEngineError(MarkerErrorText(component));
}

TDataFileProbe ProbeDataFile(const QString& fileName) {
  TDataFileProbe probe;
  // A path that is not a regular file returns with every flag false.
  if (!core::IsRegularFile(fileName)) return probe;
  probe.Exists = true;
  try {
    core::TFileStream file(fileName, core::fmOpenRead | core::fmShareDenyNone);
    probe.MagicOk = ReadDataFileHeader(file, probe.Header);
    // HeaderRead becomes true only after the whole header has been read; a failed read leaves
    // Exists true and the other two flags false.
    probe.HeaderRead = true;
  } catch (const ENorkaException&) {
    probe.MagicOk = false;  // unreadable or shorter than a header
  }
  return probe;
}

}  // namespace marlo::engine
