#include "imaging/file_reader.h"

namespace marlo::imaging {

TFileReader::TFileReader(const QString& path)
    : FFile(std::make_unique<core::TFileStream>(path, core::fmOpenRead | core::fmShareDenyNone)) {}

TFileReader::~TFileReader() = default;

core::TStream& TFileReader::Stream() {
  return FBuffered ? *FBuffered : *FFile;
}

}  // namespace marlo::imaging
