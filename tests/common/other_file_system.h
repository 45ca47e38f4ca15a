#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>

namespace marlo::test {

// A fresh folder on another file system than the one holding near (the memory file system),
// or empty when there is none. The caller removes it.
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

}  // namespace marlo::test
