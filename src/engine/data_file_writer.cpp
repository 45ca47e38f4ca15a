/*
 * Puts a new version of a data file beside the old one, syncs it and renames it into place. It
 * also provides process-wide hooks shared with the keeper: an observer told of each disk call, and
 * a crash plan read from the environment. GBytesWritten and GStepsPassed count across the whole
 * process, so the crash limits cover all files written, not one. Small writes collect in a buffer,
 * and Flush puts them at their offset through WriteAllAt. Sync comes before Commit, and the
 * keeper's PrepareReplace runs between the sync and the rename.
 */
#include "engine/data_file_writer.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/ansi.h"
#include "engine/data_file_keeper.h"
#include "platform/system_info.h"

namespace marlo::engine {

namespace {

struct TCrashPlan {
  int64_t Bytes = -1;
  int64_t Step = -1;
};

const TCrashPlan& CrashPlan() {
  // The plan is parsed once, on first use. "bytes:N" needs N ≥ 0 and "step:N" needs N ≥ 1.
  // Anything else, including a bad number, leaves both at -1, which means off. For example,
  // "step:2" kills the process at the second DataFileCrashStep of the process.
  static const TCrashPlan plan = [] {
    TCrashPlan p;
    const QByteArray value = qgetenv("MARLO_DATAFILE_CRASH_AT");
    bool ok = false;
    if (value.startsWith("bytes:")) {
      const qlonglong n = value.mid(6).toLongLong(&ok);
      if (ok && n >= 0) p.Bytes = n;
    } else if (value.startsWith("step:")) {
      const qlonglong n = value.mid(5).toLongLong(&ok);
      if (ok && n >= 1) p.Step = n;
    }
    return p;
  }();
  return plan;
}

std::atomic<TDataFileCallObserver> GCallObserver{nullptr};
std::atomic<int64_t> GBytesWritten{0};
std::atomic<int64_t> GStepsPassed{0};

[[noreturn]] void Die() {
  platform::KillCurrentProcess();
}

// Writes all bytes at offset; false with errno set on failure. With the crash plan's byte limit,
// writes the part below the limit and dies.
bool WriteAllAt(const platform::TFileHandle& file, const char* data, int64_t count,
                int64_t offset) {
  const int64_t limit = CrashPlan().Bytes;
  int64_t allowed = count;
  bool die = false;
  if (limit >= 0) {
    const int64_t before = GBytesWritten.load();
    if (before + count > limit) {
      // For example, with a limit of 100, 90 bytes already written and a 30-byte write, allowed is
      // 10. Those 10 bytes go to disk, and then the process dies.
      allowed = std::max<int64_t>(0, limit - before);
      die = true;
    }
  }
  int64_t done = 0;
  while (done < allowed) {
    const int64_t n = platform::WriteSomeAt(file, data + done, allowed - done, offset + done);
    if (n <= 0) {
      // A write that moves no bytes is reported as a full disk, so the error text has a reason.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += n;
  }
  GBytesWritten += done;
  if (die) Die();
  return true;
}

}  // namespace

void SetDataFileCallObserver(TDataFileCallObserver observer) {
  GCallObserver = observer;
}

void NoteDataFileCall(const QString& call) {
  if (const TDataFileCallObserver observer = GCallObserver.load()) observer(call);
}

void DataFileCrashStep() {
  const int64_t step = ++GStepsPassed;
  if (CrashPlan().Step == step) Die();
}

int64_t DataFileBytesWritten() {
  return GBytesWritten.load();
}

int64_t DataFileStepsPassed() {
  return GStepsPassed.load();
}

TDataFileWriter::TDataFileWriter(QString fileName) : FFileName(std::move(fileName)) {
  const QByteArray temp = core::StringToAnsi(TempName());
  FHandle = platform::OpenPath(
      temp,
      platform::ofReadWrite | platform::ofCreate | platform::ofTruncate | platform::ofNoFollow,
      0666);
  if (!FHandle.Valid()) {
    // errno is taken at once, because building the message could change it.
    const int error = errno;
    throw core::EFCreateError(QStringLiteral("ファイル \"%1\" を作成できません。%2")
                                  .arg(TempName(), QString::fromLocal8Bit(std::strerror(error))));
  }
  FBuffer.reserve(size_t(kBufferSize));
}

TDataFileWriter::~TDataFileWriter() {
  // The handle is closed before the removal. After Commit the temporary name no longer exists, so
  // nothing is removed.
  FHandle = platform::TFileHandle();
  if (!FCommitted) platform::RemovePath(core::StringToAnsi(TempName()));
}

void TDataFileWriter::RaiseWriteError(const QString& what, int error) const {
  throw core::EWriteError(QStringLiteral("ファイル \"%1\" の%2に失敗しました。%3")
                              .arg(TempName(), what, QString::fromLocal8Bit(std::strerror(error))));
}

int64_t TDataFileWriter::Read(void*, int64_t) {
  return 0;
}

void TDataFileWriter::Flush() {
  if (FBuffer.empty()) return;
  // The run goes out at FBufferStart, where it began, not at FPosition. FFileSize only grows, so
  // rewriting the header leaves it unchanged.
  if (!WriteAllAt(FHandle, FBuffer.data(), int64_t(FBuffer.size()), FBufferStart))
    RaiseWriteError(QStringLiteral("書き込み"), errno);
  NoteDataFileCall(QStringLiteral("write ") + TempName());
  FFileSize = std::max<int64_t>(FFileSize, FBufferStart + int64_t(FBuffer.size()));
  FBuffer.clear();
}

int64_t TDataFileWriter::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (!FHandle.Valid()) RaiseWriteError(QStringLiteral("書き込み"), EBADF);
  const char* data = static_cast<const char*>(buffer);
  // The buffer holds one contiguous run; a write elsewhere or too large goes out first.
  if (!FBuffer.empty() && FPosition != FBufferStart + int64_t(FBuffer.size())) Flush();
  if (int64_t(FBuffer.size()) + count > kBufferSize) Flush();
  // Large pieces (the folder and album writers hand over their buffers) go out directly.
  if (count >= kDirectWriteSize) {
    Flush();
    if (!WriteAllAt(FHandle, data, count, FPosition))
      RaiseWriteError(QStringLiteral("書き込み"), errno);
    NoteDataFileCall(QStringLiteral("write ") + TempName());
    FPosition += count;
    FFileSize = std::max(FFileSize, FPosition);
    return count;
  }
  // A new run starts where the stream now stands.
  if (FBuffer.empty()) FBufferStart = FPosition;
  FBuffer.insert(FBuffer.end(), data, data + count);
  FPosition += count;
  return count;
}

int64_t TDataFileWriter::Size() {
  // Bytes still in the buffer count too, so the size may reach past what is on disk.
  return std::max<int64_t>(FFileSize, FBufferStart + int64_t(FBuffer.size()));
}

int64_t TDataFileWriter::Seek(int64_t offset, core::TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == core::TSeekOrigin::soCurrent) target = FPosition + offset;
  if (origin == core::TSeekOrigin::soEnd) target = Size() + offset;
  // Negative targets are clamped to 0. A position past the end is accepted, and the next flush
  // writes there.
  FPosition = std::max<int64_t>(0, target);
  return FPosition;
}

void TDataFileWriter::SetSize(int64_t size) {
  // The buffer is flushed first, so buffered bytes cannot land after the resize.
  Flush();
  if (!platform::Resize(FHandle, size)) RaiseWriteError(QStringLiteral("書き込み"), errno);
  FFileSize = size;
  FPosition = std::min(FPosition, size);
}

void TDataFileWriter::Sync() {
  // The handle is closed after the fsync, so Sync ends the writing. FSynced turns a second call,
  // such as Commit after an explicit Sync, into nothing.
  if (FSynced) return;
  Flush();
  if (!SyncHandle(FHandle, QStringLiteral("fsync ") + TempName()))
    RaiseWriteError(QStringLiteral("書き込み"), errno);
  if (!FHandle.Close()) RaiseWriteError(QStringLiteral("書き込み"), errno);
  FSynced = true;
  DataFileCrashStep();
}

void TDataFileWriter::Commit() {
  Sync();
  TDataFileKeeper& keeper = TDataFileKeeper::Instance();
  keeper.PrepareReplace(FFileName);
  if (!RenameFile(TempName(), FFileName)) RaiseWriteError(QStringLiteral("置き換え"), errno);
  // FCommitted is set right after the rename, so the destructor leaves the file alone. NoteGood
  // then marks this version as the one the next save turns into the ".bak".
  FCommitted = true;
  DataFileCrashStep();
  SyncFolderOf(FFileName);
  keeper.NoteGood(FFileName);
}

}  // namespace marlo::engine
