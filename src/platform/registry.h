#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/exception.h"

namespace marlo::platform {

// Raised for a value of the wrong kind or size, as the system registry does.
MARLO_DECLARE_EXCEPTION(ERegistryException, ENorkaException);

enum class TRootKey { HKEY_CURRENT_USER = 0, HKEY_LOCAL_MACHINE = 1 };

// Kinds of registry values. The numbers are the system's value-type codes.
enum class TRegDataType : int {
  rdString = 1,        // REG_SZ
  rdExpandString = 2,  // REG_EXPAND_SZ
  rdBinary = 3,        // REG_BINARY
  rdInteger = 4,       // REG_DWORD
  rdMultiString = 7,   // REG_MULTI_SZ
  rdQWord = 11,        // REG_QWORD
  rdUnknown = 0,
};

class THive;

// Typed keys and values of one hive, kept in a text file in the registry export format. The
// current-user hive and the local-machine hive are two files in one folder: the folder named by
// MARLO_REGISTRY_DIR, else "marlo-registry" in the user's configuration folder.
//
// An object opens one key at a time. Writes are collected in the process-wide copy of the hive
// and written to its file, replacing it atomically, when the key is closed or the object freed.
// Another process's changes are picked up when a key is opened. Thread-safe per hive.
//
// On Windows the same calls go to the system's registry (every write at once, nothing collected)
// unless MARLO_REGISTRY_DIR is set: then the hive files serve, as the tests want.
//
// A hive file is read as UTF-8 (as written here) or as UTF-16LE with a byte order mark (as the
// system's registry editor exports). A file that is not a sound hive (empty, cut, junk, another
// encoding) is read as far as it goes and kept beside as "<file>.damaged-<yyyyMMdd-HHmmss>" before
// anything writes over it; when it cannot be kept, the write raises and the file stays as it is.
class TRegistry {
 public:
  explicit TRegistry(TRootKey root = TRootKey::HKEY_CURRENT_USER);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey RootKey() const { return FRoot; }
  void SetRootKey(TRootKey root);

  // Keys are paths below the root with "\" between levels ("SOFTWARE\Dunmarsh\marlo").
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  QString CurrentPath() const { return FCurrentKey; }
  bool HasCurrentKey() const { return FOpen; }

  bool KeyExists(const QString& key);
  bool DeleteKey(const QString& key);
  // Names of the subkeys of the open key, ordered ignoring case.
  QStringList GetKeyNames();
  // Names of the values of the open key, in the order they were created.
  QStringList GetValueNames();
  bool ValueExists(const QString& name);
  bool DeleteValue(const QString& name);
  TRegDataType GetDataType(const QString& name);
  int GetDataSize(const QString& name);  // -1 when the value does not exist

  QString ReadString(const QString& name);  // empty when missing
  int32_t ReadInteger(const QString& name);
  bool ReadBool(const QString& name);
  double ReadFloat(const QString& name);       // 8-byte raw value
  QByteArray ReadBinary(const QString& name);  // raw bytes of a binary value
  // Copies a binary value into the buffer; raises when it is larger than the buffer.
  int ReadBinaryData(const QString& name, void* buffer, int bufferSize);

  void WriteString(const QString& name, const QString& value);
  void WriteExpandString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int32_t value);
  void WriteBool(const QString& name, bool value);
  void WriteFloat(const QString& name, double value);
  void WriteBinaryData(const QString& name, const void* buffer, int size);

  // Folder of the hive files and the file of a hive.
  static QString HiveFolder();
  static QString HiveFileName(TRootKey root);
  // Drops the process-wide cache of loaded hives (they are reloaded on next use). The cache is
  // otherwise never destroyed, so threads still running at process exit can use it; a library
  // that is unloaded calls this once its own threads have ended. Any thread.
  static void FreeHiveCache();

 private:
  void RequireOpen(const QString& name) const;
  void WriteValue(const QString& name, TRegDataType type, const QByteArray& data);

  TRootKey FRoot;
  std::shared_ptr<THive> FHive;
  QString FCurrentKey;
  bool FOpen = false;
  bool FReadOnly = false;
  bool FDirty = false;
};

}  // namespace marlo::platform
