#include "imaging/file_reader.h"

#include "core/buffered_stream.h"

namespace marlo::imaging {

TFileReader::TFileReader(const QString& path)
    : FFile(std::make_unique<core::TFileStream>(path, core::fmOpenRead | core::fmShareDenyNone)),
      FBuffered(std::make_unique<core::TBufferedStream>(*FFile, ReadBufferSize)) {}

TFileReader::~TFileReader() {
  FBuffered.reset();  // the buffer refers to the file, so it goes first
}

core::TStream& TFileReader::Stream() {
  return *FBuffered;
}

}  // namespace marlo::imaging
