#pragma once

#include <QString>
#include <memory>

#include "core/stream.h"

namespace marlo::imaging {

// A photo file opened for reading with sharing allowed, read in 16 KiB blocks so that the
// parsers can take small pieces cheaply. Raises the stream's open error when the file cannot be
// opened. One thread at a time.
class TFileReader {
 public:
  explicit TFileReader(const QString& path);
  ~TFileReader();
  core::TStream& Stream();

 private:
  std::unique_ptr<core::TFileStream> FFile;
  std::unique_ptr<core::TStream> FBuffered;
};

inline constexpr int ReadBufferSize = 16384;

}  // namespace marlo::imaging
