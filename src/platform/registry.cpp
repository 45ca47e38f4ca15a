#include "platform/registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace marlo::platform {

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";

struct TRegValue {
  QString Name;
  TRegDataType Type = TRegDataType::rdString;
  QByteArray Data;  // strings: UTF-16LE without terminator; integers: 4 bytes little-endian
};

struct TRegKey {
  QString Path;  // as first written
  std::vector<TRegValue> Values;

  TRegValue* Find(const QString& name) {
    for (auto& v : Values)
      if (v.Name.compare(name, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
  }
};

QString RootName(TRootKey root) {
  return root == TRootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                              : QStringLiteral("HKEY_CURRENT_USER");
}

QString NormalizeKey(QString key) {
  key.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (key.startsWith(QLatin1Char('\\'))) key.remove(0, 1);
  while (key.endsWith(QLatin1Char('\\'))) key.chop(1);
  return key;
}

QByteArray Utf16Bytes(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString FromUtf16Bytes(const QByteArray& data) {
  QString s(data.size() / 2, Qt::Uninitialized);
  std::memcpy(s.data(), data.constData(), static_cast<size_t>(s.size()) * 2);
  while (!s.isEmpty() && s.back() == QChar(0)) s.chop(1);
  return s;
}

QString EscapeString(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  for (QChar c : s) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString HexList(const QByteArray& data) {
  QStringList parts;
  parts.reserve(data.size());
  for (unsigned char b : data) parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
  return parts.join(QLatin1Char(','));
}

}  // namespace

// One hive: all keys, kept in memory for the process and mirrored to its file.
class THive {
 public:
  explicit THive(QString fileName, TRootKey root) : FFileName(std::move(fileName)), FRoot(root) {}

  std::recursive_mutex Lock;

  // Re-reads the file when another writer changed it since the last read or write.
  void Refresh() {
    QFileInfo info(FFileName);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (FLoaded && stamp == FStamp && size == FSize) return;
    FKeys.clear();
    if (info.exists()) Parse();
    FLoaded = true;
    FStamp = stamp;
    FSize = size;
  }

  void Save() {
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QString text = QString::fromLatin1(kHeader) + QStringLiteral("\r\n");
    for (auto& [id, key] : FKeys) {
      text += QStringLiteral("\r\n[%1\\%2]\r\n").arg(RootName(FRoot), key.Path);
      for (const auto& v : key.Values) text += FormatValue(v) + QStringLiteral("\r\n");
    }
    QSaveFile out(FFileName);
    if (!out.open(QIODevice::WriteOnly))
      throw ERegistryException(QStringLiteral("レジストリファイル %1 を書き込めません。( %2 )")
                                   .arg(FFileName, out.errorString()));
    out.write(text.toUtf8());
    if (!out.commit())
      throw ERegistryException(QStringLiteral("レジストリファイル %1 を書き込めません。( %2 )")
                                   .arg(FFileName, out.errorString()));
    QFileInfo info(FFileName);
    FStamp = info.lastModified();
    FSize = info.size();
  }

  TRegKey* Find(const QString& path) {
    auto it = FKeys.find(path.toCaseFolded());
    return it == FKeys.end() ? nullptr : &it->second;
  }

  TRegKey* Create(const QString& path) {
    // Creating a key creates every missing parent, as the system does.
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString sofar;
    TRegKey* key = nullptr;
    for (const QString& part : parts) {
      sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('\\') + part;
      auto& slot = FKeys[sofar.toCaseFolded()];
      if (slot.Path.isEmpty()) slot.Path = sofar;
      key = &slot;
    }
    return key;
  }

  bool DeleteTree(const QString& path) {
    const QString id = path.toCaseFolded();
    const QString prefix = id + QLatin1Char('\\');
    bool any = false;
    for (auto it = FKeys.begin(); it != FKeys.end();) {
      if (it->first == id || it->first.startsWith(prefix)) {
        it = FKeys.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    return any;
  }

  QStringList Children(const QString& path) {
    const QString prefix = path.isEmpty() ? QString() : path.toCaseFolded() + QLatin1Char('\\');
    QStringList names;
    for (auto& [id, key] : FKeys) {
      if (!id.startsWith(prefix) || id.size() == prefix.size()) continue;
      const QString rest = key.Path.mid(prefix.size());
      if (!rest.contains(QLatin1Char('\\'))) names << rest;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
      return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
  }

 private:
  static QString FormatValue(const TRegValue& v) {
    const QString name =
        v.Name.isEmpty() ? QStringLiteral("@") : QStringLiteral("\"%1\"").arg(EscapeString(v.Name));
    switch (v.Type) {
      case TRegDataType::rdString: {
        const QString s = FromUtf16Bytes(v.Data);
        // Line breaks cannot stand in a quoted string of this format: keep such text as bytes.
        if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) &&
            !s.contains(QChar(0)))
          return QStringLiteral("%1=\"%2\"").arg(name, EscapeString(s));
        return QStringLiteral("%1=hex(1):%2").arg(name, HexList(v.Data + QByteArray(2, 0)));
      }
      case TRegDataType::rdInteger: {
        uint32_t n = 0;
        std::memcpy(&n, v.Data.constData(), std::min<size_t>(4, v.Data.size()));
        return QStringLiteral("%1=dword:%2").arg(name).arg(n, 8, 16, QLatin1Char('0'));
      }
      case TRegDataType::rdBinary:
        return QStringLiteral("%1=hex:%2").arg(name, HexList(v.Data));
      default:
        return QStringLiteral("%1=hex(%2):%3")
            .arg(name)
            .arg(static_cast<int>(v.Type), 0, 16)
            .arg(HexList(v.Data));
    }
  }

  // Reads a quoted text starting at pos (on the opening quote); pos ends after the closing one.
  static bool ReadQuoted(const QString& line, int& pos, QString& out) {
    if (pos >= line.size() || line[pos] != QLatin1Char('"')) return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
      QChar c = line[pos++];
      if (c == QLatin1Char('\\') && pos < line.size()) {
        out += line[pos++];
      } else if (c == QLatin1Char('"')) {
        return true;
      } else {
        out += c;
      }
    }
    return false;
  }

  static QByteArray ParseHex(const QString& text) {
    QByteArray out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      bool ok = false;
      const uint b = part.trimmed().toUInt(&ok, 16);
      if (ok && b <= 0xFF) out.append(static_cast<char>(b));
    }
    return out;
  }

  void Parse() {
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly)) return;
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\\\r\n"), QString()).replace(QStringLiteral("\\\n"), QString());
    const QString rootPrefix = RootName(FRoot) + QLatin1Char('\\');
    TRegKey* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
      if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        QString path = line.mid(1, line.size() - 2);
        if (path.startsWith(QLatin1Char('-'))) {
          current = nullptr;
          continue;
        }
        if (path.compare(RootName(FRoot), Qt::CaseInsensitive) == 0) path.clear();
        if (!path.isEmpty() && !path.startsWith(rootPrefix, Qt::CaseInsensitive)) {
          current = nullptr;
          continue;
        }
        path = NormalizeKey(path.mid(rootPrefix.size()));
        current = path.isEmpty() ? nullptr : Create(path);
        continue;
      }
      if (!current) continue;
      int pos = 0;
      QString name;
      if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
      } else if (!ReadQuoted(line, pos, name)) {
        continue;
      }
      if (pos >= line.size() || line[pos] != QLatin1Char('=')) continue;
      ++pos;
      TRegValue v;
      v.Name = name;
      const QString rest = line.mid(pos);
      if (rest.startsWith(QLatin1Char('"'))) {
        int p = 0;
        QString s;
        if (!ReadQuoted(rest, p, s)) continue;
        v.Type = TRegDataType::rdString;
        v.Data = Utf16Bytes(s);
      } else if (rest.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const uint32_t n = rest.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok) continue;
        v.Type = TRegDataType::rdInteger;
        v.Data = QByteArray(reinterpret_cast<const char*>(&n), 4);
      } else if (rest.startsWith(QStringLiteral("hex:"), Qt::CaseInsensitive)) {
        v.Type = TRegDataType::rdBinary;
        v.Data = ParseHex(rest.mid(4));
      } else if (rest.startsWith(QStringLiteral("hex("), Qt::CaseInsensitive)) {
        const int close = rest.indexOf(QStringLiteral("):"));
        if (close < 0) continue;
        bool ok = false;
        const int type = rest.mid(4, close - 4).toInt(&ok, 16);
        if (!ok) continue;
        v.Type = static_cast<TRegDataType>(type);
        v.Data = ParseHex(rest.mid(close + 2));
        if (v.Type == TRegDataType::rdString || v.Type == TRegDataType::rdExpandString) {
          v.Data = Utf16Bytes(FromUtf16Bytes(v.Data));
        }
      } else if (rest == QStringLiteral("-")) {
        continue;
      } else {
        continue;
      }
      if (TRegValue* old = current->Find(v.Name)) {
        *old = v;
      } else {
        current->Values.push_back(v);
      }
    }
  }

  QString FFileName;
  TRootKey FRoot;
  bool FLoaded = false;
  QDateTime FStamp;
  qint64 FSize = -1;
  std::map<QString, TRegKey> FKeys;  // by case-folded path
};

namespace {

std::shared_ptr<THive> HiveFor(TRootKey root) {
  static std::mutex lock;
  static std::map<QString, std::shared_ptr<THive>> hives;
  const QString file = TRegistry::HiveFileName(root);
  std::lock_guard guard(lock);
  auto& slot = hives[file];
  if (!slot) slot = std::make_shared<THive>(file, root);
  return slot;
}

}  // namespace

TRegistry::TRegistry(TRootKey root) : FRoot(root) {}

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
  CloseKey();
  auto hive = HiveFor(FRoot);
  const QString path = NormalizeKey(key);
  std::lock_guard guard(hive->Lock);
  hive->Refresh();
  if (!hive->Find(path)) {
    if (!canCreate || path.isEmpty()) return false;
    hive->Create(path);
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
  FReadOnly = ok;
  return ok;
}

void TRegistry::CloseKey() {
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
  auto hive = FHive ? FHive : HiveFor(FRoot);
  std::lock_guard guard(hive->Lock);
  hive->Refresh();
  QString path = NormalizeKey(key);
  if (FOpen && !key.startsWith(QLatin1Char('\\'))) path = FCurrentKey + QLatin1Char('\\') + path;
  return hive->Find(NormalizeKey(path)) != nullptr;
}

bool TRegistry::DeleteKey(const QString& key) {
  auto hive = FHive ? FHive : HiveFor(FRoot);
  std::lock_guard guard(hive->Lock);
  hive->Refresh();
  QString path = NormalizeKey(key);
  if (FOpen && !key.startsWith(QLatin1Char('\\'))) path = FCurrentKey + QLatin1Char('\\') + path;
  const bool removed = hive->DeleteTree(NormalizeKey(path));
  if (removed) hive->Save();
  return removed;
}

void TRegistry::RequireOpen(const QString& name) const {
  if (!FOpen || !FHive)
    throw ERegistryException(QStringLiteral("キーが開かれていません: '%1'").arg(name));
}

QStringList TRegistry::GetKeyNames() {
  if (!FOpen) return {};
  std::lock_guard guard(FHive->Lock);
  return FHive->Children(FCurrentKey);
}

QStringList TRegistry::GetValueNames() {
  if (!FOpen) return {};
  std::lock_guard guard(FHive->Lock);
  QStringList names;
  if (TRegKey* k = FHive->Find(FCurrentKey))
    for (const auto& v : k->Values) names << v.Name;
  return names;
}

bool TRegistry::ValueExists(const QString& name) {
  return GetDataSize(name) >= 0;
}

bool TRegistry::DeleteValue(const QString& name) {
  RequireOpen(name);
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  if (!k) return false;
  auto it = std::find_if(k->Values.begin(), k->Values.end(), [&](const TRegValue& v) {
    return v.Name.compare(name, Qt::CaseInsensitive) == 0;
  });
  if (it == k->Values.end()) return false;
  k->Values.erase(it);
  FDirty = true;
  return true;
}

TRegDataType TRegistry::GetDataType(const QString& name) {
  if (!FOpen) return TRegDataType::rdUnknown;
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  TRegValue* v = k ? k->Find(name) : nullptr;
  return v ? v->Type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString& name) {
  if (!FOpen) return -1;
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  TRegValue* v = k ? k->Find(name) : nullptr;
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
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  TRegValue* v = k ? k->Find(name) : nullptr;
  if (!v) return {};
  if (v->Type != TRegDataType::rdString && v->Type != TRegDataType::rdExpandString)
    throw WrongKind(name);
  return FromUtf16Bytes(v->Data);
}

int32_t TRegistry::ReadInteger(const QString& name) {
  RequireOpen(name);
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  TRegValue* v = k ? k->Find(name) : nullptr;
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
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  TRegValue* v = k ? k->Find(name) : nullptr;
  if (!v || v->Type != TRegDataType::rdBinary) throw WrongKind(name);
  return v->Data;
}

double TRegistry::ReadFloat(const QString& name) {
  const QByteArray data = ReadBinary(name);
  if (data.size() != static_cast<int>(sizeof(double))) throw WrongKind(name);
  double d = 0;
  std::memcpy(&d, data.constData(), sizeof d);
  return d;
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufferSize) {
  const QByteArray data = ReadBinary(name);
  if (data.size() > bufferSize) throw WrongKind(name);
  std::memcpy(buffer, data.constData(), static_cast<size_t>(data.size()));
  return data.size();
}

void TRegistry::WriteValue(const QString& name, TRegDataType type, const QByteArray& data) {
  RequireOpen(name);
  if (FReadOnly)
    throw ERegistryException(QStringLiteral("'%1' を書き込めません (読み取り専用)").arg(name));
  std::lock_guard guard(FHive->Lock);
  TRegKey* k = FHive->Find(FCurrentKey);
  if (!k) k = FHive->Create(FCurrentKey);
  if (TRegValue* v = k->Find(name)) {
    v->Type = type;
    v->Data = data;
  } else {
    k->Values.push_back(TRegValue{name, type, data});
  }
  FDirty = true;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  WriteValue(name, TRegDataType::rdString, Utf16Bytes(value));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
  WriteValue(name, TRegDataType::rdExpandString, Utf16Bytes(value));
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
  WriteValue(name, TRegDataType::rdInteger, QByteArray(reinterpret_cast<const char*>(&value), 4));
}

void TRegistry::WriteBool(const QString& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteFloat(const QString& name, double value) {
  WriteBinaryData(name, &value, sizeof value);
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int size) {
  WriteValue(name, TRegDataType::rdBinary,
             QByteArray(static_cast<const char*>(buffer), std::max(0, size)));
}

}  // namespace marlo::platform
