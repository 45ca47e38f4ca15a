/*
 * Implements TRegistry over two stores. One is a hive file per root key, kept in a shared cache.
 * The other, on Windows when sysreg is in use, is the system's registry. OpenKey chooses the store
 * and records it in FHive (null means the system registry), and later value calls follow that
 * choice. Value writes to a hive set FDirty and reach the file when CloseKey runs, explicitly,
 * through SetRootKey, through another OpenKey or in the destructor, while DeleteKey saves at once.
 * Value reads and writes need an open key; RequireOpen throws ERegistryException otherwise.
 */
#include "platform/registry.h"

#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/registry_hive.h"
#include "platform/registry_native.h"

namespace marlo::platform {

namespace {

QString RootName(TRootKey root) {
  return root == TRootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                              : QStringLiteral("HKEY_CURRENT_USER");
}

// For example, "/Software/Marlo/" becomes "Software\Marlo".
QString NormalizeKey(QString key) {
  key.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (key.startsWith(QLatin1Char('\\'))) key.remove(0, 1);
  while (key.endsWith(QLatin1Char('\\'))) key.chop(1);
  return key;
}

// The cache of loaded hives. Not a static object: worker threads may still read the registry
// while the process runs its exit handlers, after static objects were destroyed.
std::mutex gHivesLock;  // trivially destructible: usable until the very end
std::map<QString, std::shared_ptr<THive>>* gHives = nullptr;

// Hives are keyed by file name, so all TRegistry objects on one root share one THive and its Lock.
// If the folder variable changes, the new file gets a new entry.
std::shared_ptr<THive> HiveFor(TRootKey root) {
  const QString file = TRegistry::HiveFileName(root);
  std::lock_guard guard(gHivesLock);
  if (!gHives) gHives = new std::map<QString, std::shared_ptr<THive>>;
  auto& slot = (*gHives)[file];
  if (!slot) slot = std::make_shared<THive>(file, root);
  return slot;
}

#ifdef _WIN32
// Whether calls without an open key go to the system's registry (no hive folder set). A key that
// is open stays with the store it was opened in: there FHive tells.
bool SystemRegistry() {
  return sysreg::InUse();
}
#endif

// A copy of the value from the open key's store: the hive, or the system's registry when the
// key was opened there (no hive).
std::optional<TRegValue> LookUp(const std::shared_ptr<THive>& hive, TRootKey root,
                                const QString& path, const QString& name) {
#ifdef _WIN32
  // A null hive means the key was opened in the system registry.
  if (!hive) return sysreg::Value(root, path, name);
#else
  Q_UNUSED(root);
#endif
  // The value is copied out while the lock is held, so the caller's copy is not touched by later
  // writes.
  std::lock_guard guard(hive->Lock);
  TRegKey* k = hive->Find(path);
  TRegValue* v = k ? k->Find(name) : nullptr;
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace

TRegistry::TRegistry(TRootKey root) : FRoot(root) {}

void TRegistry::FreeHiveCache() {
  std::lock_guard guard(gHivesLock);
  delete gHives;
  gHives = nullptr;
}

// Pending hive writes are saved here through CloseKey.
TRegistry::~TRegistry() {
  try {
    CloseKey();
  } catch (...) {
    // a destructor must not throw; a failed write was reported by an explicit CloseKey
  }
}

QString TRegistry::HiveFolder() {
  const QString dir = qEnvironmentVariable("MARLO_REGISTRY_DIR");
  if (!dir.isEmpty()) return dir;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/marlo-registry");
}

QString TRegistry::HiveFileName(TRootKey root) {
  return HiveFolder() + QLatin1Char('/') + RootName(root) + QStringLiteral(".reg");
}

void TRegistry::SetRootKey(TRootKey root) {
  CloseKey();
  FRoot = root;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  // Closing first saves any pending writes of the previously open key.
  CloseKey();
  const QString path = NormalizeKey(key);
#ifdef _WIN32
  if (SystemRegistry()) {
    if (path.isEmpty()) return false;
    if (!sysreg::KeyExists(FRoot, path) && (!canCreate || !sysreg::CreateKey(FRoot, path)))
      return false;
    FCurrentKey = path;
    FOpen = true;
    FReadOnly = false;
    return true;
  }
#endif
  auto hive = HiveFor(FRoot);
  std::lock_guard guard(hive->Lock);
  hive->Refresh();
  if (!hive->Find(path)) {
    if (!canCreate || path.isEmpty()) return false;
    hive->Create(path);
    // Creating the key marks the hive dirty, so the new key is saved on close even when no value
    // is written.
    FDirty = true;
  }
  FHive = hive;
  FCurrentKey = path;
  FOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  const bool ok = OpenKey(key, false);
  // OpenKey has just set FReadOnly to false, so this must come after it; a failed open leaves
  // FReadOnly false.
  FReadOnly = ok;
  return ok;
}

void TRegistry::CloseKey() {
  // Only hive changes need saving; writes to the system registry took effect when they were made.
  if (FOpen && FDirty && FHive) {
    std::lock_guard guard(FHive->Lock);
    FDirty = false;
    FHive->Save();
  }
  FOpen = false;
  FDirty = false;
  FCurrentKey.clear();
  FHive.reset();
}

bool TRegistry::KeyExists(const QString& key) {
  QString path = NormalizeKey(key);
  // A path is taken relative to the open key unless it starts with a backslash. With
  // "Software\Marlo" open, "Sub" gives "Software\Marlo\Sub", and "\Other" gives "Other".
  // NormalizeKey runs again because an empty key leaves a trailing backslash.
  if (FOpen && !key.startsWith(QLatin1Char('\\'))) path = FCurrentKey + QLatin1Char('\\') + path;
#ifdef _WIN32
  // The open key's store decides; with no key open, the system registry is used when it is in use.
  if (FOpen ? !FHive : SystemRegistry()) return sysreg::KeyExists(FRoot, NormalizeKey(path));
#endif
  auto hive = FHive ? FHive : HiveFor(FRoot);
  std::lock_guard guard(hive->Lock);
  hive->Refresh();
  return hive->Find(NormalizeKey(path)) != nullptr;
}

bool TRegistry::DeleteKey(const QString& key) {
  QString path = NormalizeKey(key);
  if (FOpen && !key.startsWith(QLatin1Char('\\'))) path = FCurrentKey + QLatin1Char('\\') + path;
#ifdef _WIN32
  if (FOpen ? !FHive : SystemRegistry()) return sysreg::DeleteTree(FRoot, NormalizeKey(path));
#endif
  auto hive = FHive ? FHive : HiveFor(FRoot);
  std::lock_guard guard(hive->Lock);
  hive->Refresh();
  const bool removed = hive->DeleteTree(NormalizeKey(path));
  // Unlike value writes, a key deletion is saved at once.
  if (removed) hive->Save();
  return removed;
}

void TRegistry::RequireOpen(const QString& name) const {
  if (!FOpen) throw ERegistryException(QStringLiteral("キーが開かれていません: '%1'").arg(name));
}

QStringList TRegistry::GetKeyNames() {
  if (!FOpen) return {};
#ifdef _WIN32
  if (!FHive) return sysreg::KeyNames(FRoot, FCurrentKey);
#endif
  std::lock_guard guard(FHive->Lock);
  return FHive->Children(FCurrentKey);
}

QStringList TRegistry::GetValueNames() {
  if (!FOpen) return {};
#ifdef _WIN32
  if (!FHive) return sysreg::ValueNames(FRoot, FCurrentKey);
#endif
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  return k ? k->Names() : QStringList();
}

bool TRegistry::ValueExists(const QString& name) {
  // GetDataSize returns -1 both for a missing value and when no key is open.
  return GetDataSize(name) >= 0;
}

bool TRegistry::DeleteValue(const QString& name) {
  RequireOpen(name);
#ifdef _WIN32
  if (!FHive) return sysreg::RemoveValue(FRoot, FCurrentKey, name);
#endif
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  if (!k || !k->Remove(name)) return false;
  FDirty = true;
  return true;
}

TRegDataType TRegistry::GetDataType(const QString& name) {
  if (!FOpen) return TRegDataType::rdUnknown;
  const std::optional<TRegValue> v = LookUp(FHive, FRoot, FCurrentKey, name);
  return v ? v->Type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString& name) {
  if (!FOpen) return -1;
  const std::optional<TRegValue> v = LookUp(FHive, FRoot, FCurrentKey, name);
  if (!v) return -1;
  // Strings count their terminator, as the system reports them.
  if (v->Type == TRegDataType::rdString || v->Type == TRegDataType::rdExpandString)
    return v->Data.size() + 2;
  return v->Data.size();
}

namespace {

ERegistryException WrongKind(const QString& name) {
  return ERegistryException(QStringLiteral("'%1' のデータ型が不正です").arg(name));
}
}  // namespace

QString TRegistry::ReadString(const QString& name) {
  RequireOpen(name);
  const std::optional<TRegValue> v = LookUp(FHive, FRoot, FCurrentKey, name);
  // A missing string reads as empty, whereas a missing integer or binary value throws.
  if (!v) return {};
  if (v->Type != TRegDataType::rdString && v->Type != TRegDataType::rdExpandString)
    throw WrongKind(name);
  return RegFromUtf16Bytes(v->Data);
}

int32_t TRegistry::ReadInteger(const QString& name) {
  RequireOpen(name);
  const std::optional<TRegValue> v = LookUp(FHive, FRoot, FCurrentKey, name);
  // The value must be exactly 4 bytes; they are copied in host byte order.
  if (!v || v->Type != TRegDataType::rdInteger || v->Data.size() != 4) throw WrongKind(name);
  int32_t n = 0;
  std::memcpy(&n, v->Data.constData(), 4);
  return n;
}

bool TRegistry::ReadBool(const QString& name) {
  return ReadInteger(name) != 0;
}

QByteArray TRegistry::ReadBinary(const QString& name) {
  RequireOpen(name);
  const std::optional<TRegValue> v = LookUp(FHive, FRoot, FCurrentKey, name);
  if (!v || v->Type != TRegDataType::rdBinary) throw WrongKind(name);
  return v->Data;
}

double TRegistry::ReadFloat(const QString& name) {
  const QByteArray data = ReadBinary(name);
  // A float is kept as a binary value of sizeof(double) bytes, as WriteFloat stores it.
  if (data.size() != static_cast<int>(sizeof(double))) throw WrongKind(name);
  double d = 0;
  std::memcpy(&d, data.constData(), sizeof d);
  return d;
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufferSize) {
  const QByteArray data = ReadBinary(name);
  // A buffer that is too small throws rather than taking part of the data; the result is the
  // number of bytes copied.
  if (data.size() > bufferSize) throw WrongKind(name);
  std::memcpy(buffer, data.constData(), static_cast<size_t>(data.size()));
  return data.size();
}

void TRegistry::WriteValue(const QString& name, TRegDataType type, const QByteArray& data) {
  RequireOpen(name);
  if (FReadOnly)
    throw ERegistryException(QStringLiteral("'%1' を書き込めません (読み取り専用)").arg(name));
#ifdef _WIN32
  if (!FHive) {
    sysreg::PutValue(FRoot, FCurrentKey, name, type, data);
    return;
  }
#endif
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  // If the open key is no longer in the hive, it is created again before the value is put.
  if (!k) k = FHive->Create(FCurrentKey);
  k->Put(name, type, data);
  FDirty = true;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  WriteValue(name, TRegDataType::rdString, RegUtf16Bytes(value));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
  WriteValue(name, TRegDataType::rdExpandString, RegUtf16Bytes(value));
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
  // The 4 bytes of value are stored in host byte order, matching the memcpy in ReadInteger.
  WriteValue(name, TRegDataType::rdInteger, QByteArray(reinterpret_cast<const char*>(&value), 4));
}

void TRegistry::WriteBool(const QString& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteFloat(const QString& name, double value) {
  WriteBinaryData(name, &value, sizeof value);
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int size) {
  // A negative size gives an empty value.
  WriteValue(name, TRegDataType::rdBinary,
             QByteArray(static_cast<const char*>(buffer), std::max(0, size)));
}

}  // namespace marlo::platform
