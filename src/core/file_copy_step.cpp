// Copying one file's bytes into place: temporary name, in-kernel copy where the file systems
// allow it, size and content checks, then a rename that replaces only when asked to.
#include "core/file_copy_step.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/ansi.h"
#include "core/shell_file_runner.h"

namespace marlo::core::shellfile {

namespace {

bool WriteAll(int fd, const char* data, int64_t count, int& error) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, data + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += n;
  }
  return true;
}

// Reads up to count bytes, fewer only at the end of the file; -1 with errno on failure.
int64_t ReadFull(int fd, char* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, data + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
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
bool CopyData(const TCopyStep& step, int in, int out, int64_t& copied, int& error) {
  copied = 0;
  const QString target = PathText(JoinPath(step.TargetFolder, step.TargetName));
  bool inKernel = !step.Hooks.WriteFault;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    int64_t n = 0;
    if (inKernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, size_t(kCopyChunk), 0);
      if (n < 0 && errno == EINTR) continue;
      // A file system that copies nothing at the start (some report 0 instead of an error)
      // gets the plain loop too; copied bytes stay, the offsets moved with them.
      if ((n < 0 && RangeCopyUnsupported(errno)) ||
          (n == 0 && copied == 0 && step.SourceFacts.st_size > 0)) {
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

bool SameContent(int in, int out, int& error) {
  const auto a = std::make_unique<char[]>(size_t(kCopyChunk));
  const auto b = std::make_unique<char[]>(size_t(kCopyChunk));
  if (::lseek(in, 0, SEEK_SET) != 0 || ::lseek(out, 0, SEEK_SET) != 0) {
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
  return ".marlo-" + QByteArray::number(::getpid()) + '-' +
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
  const int dstFd = step.TargetFolderFd;
  const QByteArray temporary = NewTemporaryName();
  TFd out(::openat(dstFd, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.Valid()) return failed(TShellProblemKind::spkWrite, target, errno);
  auto discard = [&] {
    out = TFd();
    ::unlinkat(dstFd, temporary.constData(), 0);
  };

  const int64_t size = step.SourceFacts.st_size;
  int error = 0;
  int64_t copied = 0;
  if (!CopyData(step, step.SourceFd, out.Get(), copied, error)) {
    discard();
    if (error == ECANCELED) {
      result.State = TCopyState::csCancelled;
      return result;
    }
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  if (step.Flush && ::fsync(out.Get()) != 0) {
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
  struct stat outFacts {};
  if (::fstat(out.Get(), &outFacts) != 0 || outFacts.st_size != size ||
      (step.VerifyContent && size <= TShellFileOperation::kVerifyLimit &&
       !SameContent(step.SourceFd, out.Get(), error))) {
    discard();
    return failed(TShellProblemKind::spkVerify, target, error);
  }
  if (step.SourceUnchanged && !step.SourceUnchanged()) {
    discard();
    return failed(TShellProblemKind::spkSourceChanged, step.SourcePath, 0);
  }
  const struct timespec times[2] = {step.SourceFacts.st_atim, step.SourceFacts.st_mtim};
  if (::fchmod(out.Get(), step.SourceFacts.st_mode & 07777) != 0 ||
      ::futimens(out.Get(), times) != 0 || ::close(out.Release()) != 0) {
    error = errno;
    discard();
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  const int renamed =
      step.Replace ? ::renameat(dstFd, temporary.constData(), dstFd, step.TargetName.constData())
                   : RenameNoReplaceAt(dstFd, temporary, dstFd, step.TargetName);
  if (renamed != 0) {
    error = errno;
    discard();
    return failed(TShellProblemKind::spkWrite, target, error);
  }
  if (step.Hooks.Step) step.Hooks.Step("rename", PathText(target));
  result.State = TCopyState::csDone;
  return result;
}

}  // namespace marlo::core::shellfile
