// The hive file's entry on Windows: its attributes for the facts (a reparse point, a folder or a
// device is no regular file), a read through a handle that opens the entry itself, and
// MoveFileExW to set it aside. registry.h names its roots like the system's macros, so it comes
// in before them.
#include "platform/registry_hive.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QDir>
#include <string>

namespace marlo::platform {

namespace {

std::wstring WideOf(const QString& fileName) {
  return QDir::toNativeSeparators(fileName).toStdWString();
}

// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochShift = 116444736000000000LL;

bool IsRegular(DWORD attributes) {
  return !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

THiveEntryFacts HiveEntryFacts(const QString& fileName) {
  THiveEntryFacts facts;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WideOf(fileName).c_str(), GetFileExInfoStandard, &data)) return facts;
  facts.Exists = true;
  facts.Regular = IsRegular(data.dwFileAttributes);
  const int64_t ticks = int64_t((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                data.ftLastWriteTime.dwLowDateTime);
  facts.Stamp = QDateTime::fromMSecsSinceEpoch((ticks - kEpochShift) / 10000);
  facts.Size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return facts;
}

bool ReadHiveBytes(const QString& fileName, QByteArray& bytes) {
  HANDLE file = CreateFileW(WideOf(fileName).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
            IsRegular(info.dwFileAttributes);
  ok = ok && int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow) <= kMaxHiveBytes;
  bytes.clear();
  char buffer[65536];
  while (ok) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, qsizetype(n));
    if (bytes.size() > kMaxHiveBytes) ok = false;
  }
  CloseHandle(file);
  return ok;
}

bool MoveHiveEntry(const QString& from, const QString& to) {
  return MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), 0) != 0;
}

}  // namespace marlo::platform
