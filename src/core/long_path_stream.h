#pragma once

#include <QString>
#include <cstdint>

#include "core/stream.h"
#include "platform/file_system.h"

namespace marlo::core::longpath {

// A file stream that also opens paths longer than the system's path limit, by walking to the
// file folder by folder. Used by the album application link, whose album folders can lie deep.
//
// fmCreate (0xFFFF) creates or truncates the file for reading and writing; a failure raises
// EFCreateError. Any other mode opens an existing file: the low two bits select the access
// (0 read, 1 write, 2 both), bits 4-7 the sharing (0 to 4; accepted, not enforced here). An
// invalid mode (access 3, sharing above 4) fails like a missing file; a failure raises EFOpenError.
// The handle is closed when the stream is freed. One thread at a time.
class TFileStream : public marlo::core::TStream {
 public:
  TFileStream(const QString& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  const QString& FileName() const { return FFileName; }

 private:
  QString FFileName;
  platform::TFileHandle FHandle;
};

// Opens a path of any length; an invalid handle with errno set on failure.
platform::TFileHandle OpenLongPath(const QString& path, platform::TOpenFlags flags,
                                   uint32_t permissions = 0666);

}  // namespace marlo::core::longpath
