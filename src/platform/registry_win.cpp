// The system's registry for TRegistry on Windows (see registry_native.h), on the Win32 registry
// functions. registry.h names its roots like the system's macros, so it comes in before them.
#include "platform/registry_native.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QtGlobal>
#include <algorithm>
#include <string>
#include <vector>

namespace marlo::platform::sysreg {

namespace {

// Only HKEY_LOCAL_MACHINE maps to itself; any other root opens HKEY_CURRENT_USER.
HKEY RootOf(TRootKey root) {
  return IsMachineRoot(root) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring WideOf(const QString& text) {
  return text.toStdWString();
}

QString RootText(TRootKey root) {
  return IsMachineRoot(root) ? QStringLiteral("HKEY_LOCAL_MACHINE")
                             : QStringLiteral("HKEY_CURRENT_USER");
}

// Returns the system's text for an error code, with surrounding whitespace trimmed, or a fixed
// message carrying the number when the system has none. FormatMessageW allocates the buffer
// itself, so LocalFree releases it whether or not text came back.
QString SystemMessage(LONG code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString message = n > 0 ? QString::fromWCharArray(text, qsizetype(n)).trimmed()
                          : QStringLiteral("エラー %1").arg(code);
  if (text != nullptr) LocalFree(text);
  return message;
}

// An open key, closed when it goes.
class TKey {
 public:
  TKey() = default;
  // Each function below uses a fresh TKey for one Open or Create, and the destructor closes the
  // key on every return path, including the throw in PutValue.
  ~TKey() {
    if (FKey != nullptr) RegCloseKey(FKey);
  }
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;

  LONG Open(TRootKey root, const QString& path, REGSAM access) {
    return RegOpenKeyExW(RootOf(root), WideOf(path).c_str(), 0, access, &FKey);
  }
  LONG Create(TRootKey root, const QString& path) {
    // Opens the key, or creates it with every missing parent. The key gets read and write access
    // and is kept on disk rather than being volatile.
    return RegCreateKeyExW(RootOf(root), WideOf(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE, nullptr, &FKey, nullptr);
  }
  HKEY Get() const { return FKey; }

 private:
  HKEY FKey = nullptr;
};

// The six listed system types keep their number as TRegDataType; any other type, REG_NONE
// included, becomes rdUnknown.
TRegDataType TypeOf(DWORD type) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_DWORD:
    case REG_MULTI_SZ:
    case REG_QWORD:
      return TRegDataType(type);
    default:
      return TRegDataType::rdUnknown;
  }
}

}  // namespace

// An unset or empty MARLO_REGISTRY_DIR selects the system's registry.
bool InUse() {
  return qEnvironmentVariableIsEmpty("MARLO_REGISTRY_DIR");
}

bool KeyExists(TRootKey root, const QString& path) {
  TKey key;
  return key.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

bool CreateKey(TRootKey root, const QString& path) {
  // An empty path would name the root itself, so it is refused.
  if (path.isEmpty()) return false;
  TKey key;
  return key.Create(root, path) == ERROR_SUCCESS;
}

bool DeleteTree(TRootKey root, const QString& path) {
  // Success is judged by whether the key is gone afterwards, not by RegDeleteTreeW's result, so a
  // key that survives the call gives false.
  if (path.isEmpty() || !KeyExists(root, path)) return false;
  RegDeleteTreeW(RootOf(root), WideOf(path).c_str());
  return !KeyExists(root, path);
}

namespace {

// The names an enumeration call gives index by index, the buffer doubled whenever a name does
// not fit.
template <typename Enumerate>
QStringList EnumeratedNames(DWORD firstSize, Enumerate&& enumerate) {
  // The buffer starts at 256 characters or more. On ERROR_MORE_DATA it doubles and the index steps
  // back so the same entry is asked again; for example, a 300-character name retries with 512.
  std::vector<wchar_t> name(std::max<DWORD>(firstSize, 256));
  QStringList names;
  for (DWORD index = 0;; ++index) {
    DWORD size = DWORD(name.size());
    const LONG result = enumerate(index, name.data(), &size);
    if (result == ERROR_MORE_DATA) {
      name.resize(name.size() * 2);
      --index;
      continue;
    }
    // ERROR_NO_MORE_ITEMS ends the list, and so does any other failure, keeping the names gathered
    // so far.
    if (result != ERROR_SUCCESS) break;
    names << QString::fromWCharArray(name.data(), qsizetype(size));
  }
  return names;
}

}  // namespace

QStringList KeyNames(TRootKey root, const QString& path) {
  TKey key;
  if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS) return {};
  QStringList names = EnumeratedNames(256, [&key](DWORD index, wchar_t* name, DWORD* size) {
    return RegEnumKeyExW(key.Get(), index, name, size, nullptr, nullptr, nullptr, nullptr);
  });
  // The names are sorted ignoring case, so "b" and "B" compare equal and keep no fixed order
  // between them.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

QStringList ValueNames(TRootKey root, const QString& path) {
  TKey key;
  if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS) return {};
  // longest stays 0 if the query fails, and EnumeratedNames then starts at its 256 minimum; the +1
  // leaves room for the terminator.
  DWORD longest = 0;
  RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &longest, nullptr, nullptr, nullptr);
  return EnumeratedNames(longest + 1, [&key](DWORD index, wchar_t* name, DWORD* size) {
    return RegEnumValueW(key.Get(), index, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

std::optional<TRegValue> Value(TRootKey root, const QString& path, const QString& name) {
  TKey key;
  if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring wideName = WideOf(name);
  QByteArray data;
  DWORD type = REG_NONE;
  // The first pass has an empty buffer and only asks for the size. A value that grows between
  // calls gives another pass, up to four, after which it counts as absent. A zero-size value
  // succeeds at once with empty data.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = DWORD(data.size());
    const LONG result =
        RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type,
                         data.isEmpty() ? nullptr : reinterpret_cast<BYTE*>(data.data()), &size);
    if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && data.isEmpty() && size > 0)) {
      data.resize(qsizetype(size));  // the value grew meanwhile, or this was the size query
      continue;
    }
    if (result != ERROR_SUCCESS) return std::nullopt;
    data.resize(qsizetype(size));
    TRegValue value;
    value.Name = name;
    value.Type = TypeOf(type);
    // Strings are UTF-16LE, so a stray odd byte is dropped and then one two-byte terminator; "ab"
    // stored as 6 bytes comes back as 4.
    if (value.Type == TRegDataType::rdString || value.Type == TRegDataType::rdExpandString) {
      if (data.size() % 2 != 0) data.chop(1);
      if (data.endsWith(QByteArray(2, '\0'))) data.chop(2);  // the terminator
    }
    value.Data = data;
    return value;
  }
  return std::nullopt;
}

void PutValue(TRootKey root, const QString& path, const QString& name, TRegDataType type,
              const QByteArray& data) {
  TKey key;
  // Create opens an existing key as well as making a missing one, so no separate existence check
  // is needed.
  LONG result = key.Create(root, path);
  if (result == ERROR_SUCCESS) {
    QByteArray stored = data;
    if (type == TRegDataType::rdString || type == TRegDataType::rdExpandString)
      stored.append(2, '\0');  // strings are kept with their terminator
    result =
        RegSetValueExW(key.Get(), WideOf(name).c_str(), 0, DWORD(type),
                       reinterpret_cast<const BYTE*>(stored.constData()), DWORD(stored.size()));
  }
  // A failure in either step, creating the key or setting the value, throws with the root, path,
  // value name and the system's message.
  if (result != ERROR_SUCCESS)
    throw ERegistryException(QStringLiteral("%1\\%2 の '%3' を書き込めません。( %4 )")
                                 .arg(RootText(root), path, name, SystemMessage(result)));
}

bool RemoveValue(TRootKey root, const QString& path, const QString& name) {
  TKey key;
  // Only the right to set values is requested. The result is false when the key cannot be opened
  // or the value cannot be deleted, for instance when it does not exist.
  if (key.Open(root, path, KEY_SET_VALUE) != ERROR_SUCCESS) return false;
  return RegDeleteValueW(key.Get(), WideOf(name).c_str()) == ERROR_SUCCESS;
}

}  // namespace marlo::platform::sysreg
