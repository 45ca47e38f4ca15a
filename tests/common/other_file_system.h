#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marlo::test {

#ifdef _WIN32
// Windows offers the tests neither a second memory file system nor one they may mount, so the
// functions below find none and say why; tests that need one skip there with that reason
// (MARLO_REQUIRE_OTHER_FILE_SYSTEM, MARLO_REQUIRE_SMALL_FILE_SYSTEM) where Linux fails them.
inline constexpr char kNoOtherFileSystem[] =
    "a second file system is required and Windows offers the tests no memory file system";

inline QByteArray MakeOtherFileSystemFolder(const QByteArray&, const char*) {
  return {};
}

class TSmallFileSystem {
 public:
  TSmallFileSystem(const QByteArray&, int)
      : FWhy(QStringLiteral(
            "a small full file system is required and Windows has no memory file system the "
            "tests could mount")) {}
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  const QByteArray& Path() const { return FPath; }
  QString PathText() const { return QString::fromLocal8Bit(FPath); }
  const QString& Why() const { return FWhy; }
  bool Fill() const { return false; }

 private:
  QByteArray FPath;
  QString FWhy;
};

#define MARLO_REQUIRE_OTHER_FILE_SYSTEM(folder) \
  if ((folder).isEmpty()) GTEST_SKIP() << ::marlo::test::kNoOtherFileSystem
#define MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk) \
  if ((disk).Path().isEmpty()) GTEST_SKIP() << (disk).Why().toStdString()

#else
// Stop a test that needs the second or the small file system when there is none: a failure
// with the reason, since the test run is expected to provide them.
#define MARLO_REQUIRE_OTHER_FILE_SYSTEM(folder) \
  ASSERT_FALSE((folder).isEmpty()) << ::marlo::test::kNoOtherFileSystem
#define MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk) \
  ASSERT_FALSE((disk).Path().isEmpty()) << (disk).Why().toStdString()

// What tests that need a second file system say when there is none: they fail, never skip.
inline constexpr char kNoOtherFileSystem[] =
    "a second file system is required: /dev/shm must be a memory file system other than the one "
    "holding the test's folder (./test.sh provides it)";

// A fresh folder on another file system than the one holding near (the memory file system),
// or empty when there is none (see kNoOtherFileSystem). The caller removes it.
inline QByteArray MakeOtherFileSystemFolder(const QByteArray& near, const char* prefix) {
  struct stat here {
  }, there{};
  if (::stat(near.constData(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
      !S_ISDIR(there.st_mode) || here.st_dev == there.st_dev)
    return {};
  QByteArray pattern = QByteArray("/dev/shm/") + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A small memory file system of its own, mounted on a fresh folder below parent for one test and
// unmounted (and its folder removed) when the object goes. Mounting needs the right to mount;
// without it Path() is empty and Why() tells why, and the test fails with that text.
class TSmallFileSystem {
 public:
  TSmallFileSystem(const QByteArray& parent, int kib) {
    QByteArray pattern = parent + "/small-fs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      FWhy = QStringLiteral("cannot make a mount folder: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    if (::mount("tmpfs", pattern.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
      FWhy =
          QStringLiteral(
              "a small full file system is required and a memory file system could not be "
              "mounted on %1: %2 (run the tests with the right to mount)")
              .arg(QString::fromLocal8Bit(pattern), QString::fromLocal8Bit(std::strerror(errno)));
      ::rmdir(pattern.constData());
      return;
    }
    FPath = pattern;
  }
  ~TSmallFileSystem() {
    if (FPath.isEmpty()) return;
    ::umount2(FPath.constData(), MNT_DETACH);
    ::rmdir(FPath.constData());
  }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  const QByteArray& Path() const { return FPath; }
  QString PathText() const { return QString::fromLocal8Bit(FPath); }
  const QString& Why() const { return FWhy; }

  // Takes every free byte with one filler file; true when a write then met a full disk.
  bool Fill() const {
    const int fd = ::open((FPath + "/.filler").constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    size_t size = sizeof block;
    bool full = false;
    while (!full) {
      const ssize_t n = ::write(fd, block, size);
      if (n >= 0) continue;
      if (errno != ENOSPC) break;
      if (size == 1) full = true;
      size = size > 1 ? size / 2 : 1;
    }
    ::close(fd);
    return full;
  }

 private:
  QByteArray FPath;
  QString FWhy;
};

#endif

}  // namespace marlo::test
