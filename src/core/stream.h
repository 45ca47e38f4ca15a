#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/exception.h"
#include "platform/file_system.h"

namespace marlo::core {

MARLO_DECLARE_EXCEPTION(EStreamError, ENorkaException);
// Raised when a file cannot be created or opened (messages name the file and the system reason).
MARLO_DECLARE_EXCEPTION(EFCreateError, EStreamError);
MARLO_DECLARE_EXCEPTION(EFOpenError, EStreamError);
// Raised by ReadBuffer/WriteBuffer when fewer bytes than asked could be moved.
MARLO_DECLARE_EXCEPTION(EReadError, EStreamError);
MARLO_DECLARE_EXCEPTION(EWriteError, EStreamError);

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Abstract byte stream: the common shape of files, memory blocks and the buffered stream.
// Read/Write move up to count bytes and return how many moved; ReadBuffer/WriteBuffer raise
// when not all could be moved. One thread at a time.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from its start when count is 0); returns the count.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(QByteArray data) : FData(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return FData.size(); }
  const QByteArray& Data() const { return FData; }
  QByteArray& Data() { return FData; }
  void Clear() {
    FData.clear();
    FPosition = 0;
  }

 private:
  QByteArray FData;
  int64_t FPosition = 0;
};

// Open modes of TFileStream (the values of the stream classes of the original platform).
inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// A regular file on disk, named by the exact bytes of its path (see core/ansi.h). fmCreate
// creates or truncates; the other modes open an existing file with the access in the low two
// bits. Sharing bits are accepted and not enforced by this platform. A folder, FIFO or device is
// refused at once rather than waited on.
// Raises EFCreateError / EFOpenError with the file name and the system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(const QString& fileName, uint16_t mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return FFile.size(); }
  const QString& FileName() const { return FFileName; }

 private:
  // Hands an open file (or an invalid handle) to FFile, closing it when that fails.
  bool AdoptHandle(platform::TFileHandle&& file, QIODevice::OpenMode mode);

  QString FFileName;
  QFile FFile;
};

}  // namespace marlo::core
