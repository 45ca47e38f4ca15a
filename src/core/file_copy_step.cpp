// Copying one file's bytes into place: temporary name, in-kernel copy where the file systems
// allow it, size and content checks, then a rename that replaces only when asked to.
#include "core/file_copy_step.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/ansi.h"
#include "core/shell_file_runner.h"
#include "platform/system_info.h"

namespace marlo::core::shellfile {

namespace {

bool WriteAll(const TFileHandle& fd, const char* data, int64_t count, int& error) {
  int64_t done = 0;
  while (done < count) {
    const int64_t n = platform::WriteSome(fd, data + done, count - done);
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += n;
  }
  return true;
}

// Reads up to count bytes, fewer only at the end of the file; -1 with errno on failure.
int64_t ReadFull(const TFileHandle& fd, char* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t n = platform::ReadSome(fd, data + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

// The errors with which copy_file_range says "not between these two files": the plain loop
// takes over.
bool RangeCopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == ETXTBSY;
}

// Copies from the offset of in to the offset of out until the end of in. The kernel copies
// where it can (no trip through user memory; on some file systems a shared extent); a test's
// write fault forces the plain loop so that the fault hits a real write.
bool CopyData(const TCopyStep& step, const TFileHandle& in, const TFileHandle& out, int64_t& copied,
              int& error) {
  copied = 0;
  const QString target = PathText(JoinPath(step.TargetFolder, step.TargetName));
  bool inKernel = !step.Hooks.WriteFault;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    int64_t n = 0;
    if (inKernel) {
      n = platform::CopySome(in, out, kCopyChunk);
      // A file system that copies nothing at the start (some report 0 instead of an error)
      // gets the plain loop too; copied bytes stay, the offsets moved with them.
      if ((n < 0 && RangeCopyUnsupported(errno)) ||
          (n == 0 && copied == 0 && step.SourceFacts.Size > 0)) {
        inKernel = false;
        continue;
      }
      if (n < 0) {
        error = errno;
        return false;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(size_t(kCopyChunk));
      n = ReadFull(in, buffer.get(), kCopyChunk);
      if (n < 0) {
        error = errno;
        return false;
      }
      if (n > 0 && step.Hooks.WriteFault) {
        error = step.Hooks.WriteFault(target, copied, n);
        if (error != 0) return false;
      }
      if (n > 0 && !WriteAll(out, buffer.get(), n, error)) return false;
    }
    if (n == 0) return true;
    if (step.Hooks.Step) step.Hooks.Step("write", target);
    copied += n;
    if (step.Progress && !step.Progress(n)) {
      error = ECANCELED;
      return false;
    }
  }
}

bool SameContent(const TFileHandle& in, const TFileHandle& out, int& error) {
  const auto a = std::make_unique<char[]>(size_t(kCopyChunk));
  const auto b = std::make_unique<char[]>(size_t(kCopyChunk));
  if (platform::SeekTo(in, 0, platform::TSeekFrom::sfStart) != 0 ||
      platform::SeekTo(out, 0, platform::TSeekFrom::sfStart) != 0) {
    error = errno;
    return false;
  }
  for (;;) {
    const int64_t na = ReadFull(in, a.get(), kCopyChunk);
    const int64_t nb = ReadFull(out, b.get(), kCopyChunk);
    if (na < 0 || nb < 0) {
      error = errno;
      return false;
    }
    if (na != nb || std::memcmp(a.get(), b.get(), size_t(na)) != 0) return false;
    if (na == 0) return true;
  }
}

}  // namespace

QByteArray NewTemporaryName() {
  static std::atomic<int64_t> counter{0};
  return ".marlo-" + QByteArray::number(platform::CurrentProcessId()) + '-' +
         QByteArray::number(counter.fetch_add(1, std::memory_order_relaxed) + 1) + ".tmp";
}

TCopyStepResult WriteCopy(const TCopyStep& step) {
  TCopyStepResult result;
  const QByteArray target = JoinPath(step.TargetFolder, step.TargetName);
  auto failed = [&](TShellProblemKind kind, const QByteArray& path, int error) {
    result.State = TCopyState::csFailed;
    result.Kind = kind;
    result.Path = path;
    result.Error = error;
    return result;
  };
  const TFileHandle& dstDir = *step.TargetFolderHandle;
  const QByteArray temporary = NewTemporaryName();
  TFileHandle out = platform::OpenAt(
      dstDir, temporary, platform::ofReadWrite | platform::ofCreate | platform::ofExclusive, 0600);
  if (!out.Valid()) return failed(TShellProblemKind::spkWrite, target, errno);
  auto discard = [&] {
    out = TFileHandle();
    platform::RemoveAt(dstDir, temporary, false);
  };

  const int64_t size = step.SourceFacts.Size;
  int error = 0;
  int64_t copied = 0;
  if (!CopyData(step, *step.Source, out, copied, error)) {
    discard();
    if (error == ECANCELED) {
      result.State = TCopyState::csCancelled;
      return result;
    }
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  if (step.Flush && !platform::FlushToDisk(out)) {
    error = errno;
    discard();
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  if (step.Flush && step.Hooks.Step)
    step.Hooks.Step("fsync", PathText(JoinPath(step.TargetFolder, temporary)));
  if (copied != size) {
    discard();
    return failed(TShellProblemKind::spkSourceChanged, step.SourcePath, 0);
  }
  if (step.Hooks.BeforeVerify)
    step.Hooks.BeforeVerify(PathText(JoinPath(step.TargetFolder, temporary)));
  platform::TFileFacts outFacts;
  if (!platform::FactsOf(out, outFacts) || outFacts.Size != size ||
      (step.VerifyContent && size <= TShellFileOperation::kVerifyLimit &&
       !SameContent(*step.Source, out, error))) {
    discard();
    return failed(TShellProblemKind::spkVerify, target, error);
  }
  if (step.SourceUnchanged && !step.SourceUnchanged()) {
    discard();
    return failed(TShellProblemKind::spkSourceChanged, step.SourcePath, 0);
  }
  if (!platform::SetPermissions(out, step.SourceFacts.Permissions) ||
      !platform::SetTimes(out, step.SourceFacts.AccessTime, step.SourceFacts.WriteTime) ||
      !out.Close()) {
    error = errno;
    discard();
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  const bool renamed =
      step.Replace ? platform::RenameAt(dstDir, temporary, dstDir, step.TargetName)
                   : platform::RenameNoReplaceAt(dstDir, temporary, dstDir, step.TargetName);
  if (!renamed) {
    error = errno;
    discard();
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  if (step.Hooks.Step) step.Hooks.Step("rename", PathText(target));
  result.State = TCopyState::csDone;
  return result;
}

}  // namespace marlo::core::shellfile
