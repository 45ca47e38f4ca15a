#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/stream.h"

namespace marlo::engine {

// Writes a new version of a data file so that a crash or power cut at any moment leaves either
// the old or the new complete file: the bytes go to "<file>.new" in the same folder, Commit
// syncs them to disk, lets TDataFileKeeper keep the previous version (normally as the ".bak",
// made by a hard link so that the data file never disappears), renames the new file over the
// old one and syncs the folder. Writes are collected in a buffer and may seek back (the folder
// file rewrites its header). One thread; the engine writes its files on the UI thread.
class TDataFileWriter final : public core::TStream {
 public:
  static constexpr int64_t kBufferSize = 1 << 20;
  static constexpr int64_t kDirectWriteSize = 64 << 10;

  // Creates the temporary file, replacing a leftover of an interrupted save. Raises
  // core::EFCreateError with the file name and the system's reason.
  explicit TDataFileWriter(QString fileName);
  // Without Commit the temporary file is removed; the data file stays as it was.
  ~TDataFileWriter() override;
  TDataFileWriter(const TDataFileWriter&) = delete;
  TDataFileWriter& operator=(const TDataFileWriter&) = delete;

  // Write-only: Read moves nothing.
  int64_t Read(void* buffer, int64_t count) override;
  // Raises core::EWriteError when the disk refuses the bytes (full, failing).
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, core::TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  // Writes out what is buffered and syncs the new version to disk, without putting it in place
  // yet (files that must agree are all synced before the first is put in place). Raises
  // core::EWriteError. Commit does it when it was not done.
  void Sync();
  // Puts the new version in place as described above. Raises core::EWriteError; the old version
  // then stays where it was.
  void Commit();

  const QString& FileName() const { return FFileName; }
  QString TempName() const { return FFileName + QStringLiteral(".new"); }

 private:
  void Flush();
  [[noreturn]] void RaiseWriteError(const QString& what, int error) const;

  QString FFileName;
  platform::TFileHandle FHandle;
  std::vector<char> FBuffer;
  int64_t FBufferStart = 0;  // file offset of FBuffer[0]
  int64_t FPosition = 0;
  int64_t FFileSize = 0;  // bytes on disk so far
  bool FSynced = false;
  bool FCommitted = false;
};

// Observes the system calls that put a data file on disk, in order: "write <file>" for bytes
// of the new version, "fsync <file>", "rename <from> -> <to>", "fsync-folder <folder>". Tests
// install one to see that nothing is renamed into place before it is on disk. Null: none.
using TDataFileCallObserver = void (*)(const QString& call);
void SetDataFileCallObserver(TDataFileCallObserver observer);
void NoteDataFileCall(const QString& call);

// Crash-test hook, read once from the environment variable MARLO_DATAFILE_CRASH_AT: "bytes:N"
// kills the process with SIGKILL once N bytes of data files have been written (the write that
// crosses N is cut there), "step:N" at the N-th step of putting files in place (new file synced,
// ".bak" linked, ".bak" in place, new file in place). Without the variable nothing happens.
void DataFileCrashStep();
// Totals of this process, so that a test learns how many points a save has.
int64_t DataFileBytesWritten();
int64_t DataFileStepsPassed();

}  // namespace marlo::engine
