/*
 * Keeps one hive's keys and values in memory and converts them to and from the registry export
 * text format. THive::Refresh reads the file only when its timestamp, size or kind changed since
 * the last read or save, decodes it as UTF-8 or UTF-16LE, and fills TRegKey objects through Parse
 * and ParseValueLine, marking the hive damaged on anything unexpected. THive::Save writes every
 * key back as UTF-8 text. Before that, it copies a damaged file aside with KeepDamagedFile, or
 * moves a non-regular entry aside. TRegKey stores values in creation order, with a case-folded
 * index into slots that deletion leaves empty until they are squeezed out.
 */
#include "platform/registry_hive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/checked_file_write.h"

namespace marlo::platform {

namespace {

// The first line Save writes; Parse expects it as the first non-blank line.
const char kHeader[] = "Windows Registry Editor Version 5.00";

QString RootName(TRootKey root) {
  return root == TRootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                              : QStringLiteral("HKEY_CURRENT_USER");
}

// Turns "/A/B/" into "A\B": forward slashes become backslashes, and leading and trailing
// separators are dropped.
QString NormalizePath(QString key) {
  key.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (key.startsWith(QLatin1Char('\\'))) key.remove(0, 1);
  while (key.endsWith(QLatin1Char('\\'))) key.chop(1);
  return key;
}

// Puts a backslash before each backslash or quote. ReadQuoted undoes this by taking any character
// after a backslash literally.
QString EscapeString(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  for (QChar c : s) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

// Writes two lower-case hex digits per byte, separated by commas and never wrapped, so bytes 0x0A
// and 0xFF give "0a,ff".
void AppendHexList(QString& out, const QByteArray& data) {
  static const char digits[] = "0123456789abcdef";
  out.reserve(out.size() + data.size() * 3);
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (i > 0) out += QLatin1Char(',');
    const auto b = static_cast<unsigned char>(data[i]);
    out += QLatin1Char(digits[b >> 4]);
    out += QLatin1Char(digits[b & 15]);
  }
}

// The unnamed default value is written as "@", the form ParseValueLine accepts for an empty name.
void AppendValue(QString& out, const TRegValue& v) {
  if (v.Name.isEmpty())
    out += QLatin1Char('@');
  else
    out += QLatin1Char('"') + EscapeString(v.Name) + QLatin1Char('"');
  out += QLatin1Char('=');
  switch (v.Type) {
    case TRegDataType::rdString: {
      const QString s = RegFromUtf16Bytes(v.Data);
      // Line breaks cannot stand in a quoted string of this format: keep such text as bytes.
      if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) &&
          !s.contains(QChar(0))) {
        out += QLatin1Char('"') + EscapeString(s) + QLatin1Char('"');
      } else {
        out += QStringLiteral("hex(1):");
        // A two-byte terminator is added here, and ParseValueLine strips it again through
        // RegFromUtf16Bytes.
        AppendHexList(out, v.Data + QByteArray(2, 0));
      }
      break;
    }
    case TRegDataType::rdInteger: {
      uint32_t n = 0;
      // Copies at most four bytes into a zeroed word, so a shorter value still yields a number.
      std::memcpy(&n, v.Data.constData(), std::min<size_t>(4, v.Data.size()));
      // Pads to eight hex digits, so 255 becomes "dword:000000ff".
      out += QStringLiteral("dword:%1").arg(n, 8, 16, QLatin1Char('0'));
      break;
    }
    case TRegDataType::rdBinary:
      out += QStringLiteral("hex:");
      AppendHexList(out, v.Data);
      break;
    default:
      // Any other type code is written in hex without padding, so 2 gives "hex(2):" and 11 gives
      // "hex(b):". The data goes out exactly as stored.
      out += QStringLiteral("hex(%1):").arg(static_cast<int>(v.Type), 0, 16);
      AppendHexList(out, v.Data);
      break;
  }
  out += QStringLiteral("\r\n");
}

// Reads a quoted text starting at pos (on the opening quote); pos ends after the closing one.
bool ReadQuoted(const QString& line, qsizetype& pos, QString& out) {
  // Fails when pos is not on a quote, or when the line ends before the closing quote.
  if (pos >= line.size() || line[pos] != QLatin1Char('"')) return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    const QChar c = line[pos++];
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

// Skips empty and blank parts, so empty text gives empty data. It rejects any part with more than
// two digits or non-hex text.
bool ParseHex(const QString& text, QByteArray& out) {
  out.clear();
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString digits = part.trimmed();
    if (digits.isEmpty()) continue;
    bool ok = false;
    const uint b = digits.toUInt(&ok, 16);
    if (!ok || b > 0xFF || digits.size() > 2) return false;
    out.append(static_cast<char>(b));
  }
  return true;
}

// The file's text; false when its bytes are no text in this format's encodings.
bool DecodeHive(const QByteArray& bytes, QString& text) {
  // A file without the UTF-16LE byte order mark is read as UTF-8, with an optional UTF-8 byte
  // order mark skipped.
  bool sound = true;
  if (bytes.startsWith(QByteArrayView("\xff\xfe", 2))) {
    // The usual encoding of the system's registry exports.
    QByteArrayView body(bytes.constData() + 2, bytes.size() - 2);
    // An odd byte count means the file was cut mid-character; the last byte is dropped so the rest
    // can still be decoded.
    if (body.size() % 2 != 0) {
      sound = false;  // cut inside a character
      body = body.first(body.size() - 1);
    }
    QStringDecoder decoder(QStringConverter::Utf16LE);
    text = decoder(body);
    sound = sound && !decoder.hasError();
  } else {
    QByteArrayView body(bytes);
    if (body.startsWith(QByteArrayView("\xef\xbb\xbf", 3))) body = body.sliced(3);
    QStringDecoder decoder(QStringConverter::Utf8);
    text = decoder(body);
    sound = !decoder.hasError();
  }
  // A byte order mark left after decoding would stop the header from matching, so it is removed.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return sound;
}

}  // namespace

// Produces exactly two bytes per UTF-16 unit and no terminator, so "Ab" becomes 4 bytes.
QByteArray RegUtf16Bytes(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// An odd trailing byte is ignored, and trailing zero characters are dropped, so the bytes of "A"
// followed by two NULs read back as "A".
QString RegFromUtf16Bytes(const QByteArray& data) {
  QString s(data.size() / 2, Qt::Uninitialized);
  std::memcpy(s.data(), data.constData(), static_cast<size_t>(s.size()) * 2);
  while (!s.isEmpty() && s.back() == QChar(0)) s.chop(1);
  return s;
}

// ---- TRegKey ----

TRegValue* TRegKey::Find(const QString& name) {
  // The index holds only live slots, because Remove erases the entry when it empties a slot, so
  // the dereference never meets an empty optional.
  const auto it = FIndex.constFind(name.toCaseFolded());
  return it == FIndex.constEnd() ? nullptr : &*FValues[*it];
}

void TRegKey::Put(const QString& name, TRegDataType type, const QByteArray& data) {
  const QString id = name.toCaseFolded();
  const auto it = FIndex.constFind(id);
  if (it != FIndex.constEnd()) {
    TRegValue& v = *FValues[*it];
    v.Type = type;
    v.Data = data;
    return;
  }
  // The new slot number is the vector's size just before the append.
  FIndex.insert(id, static_cast<qsizetype>(FValues.size()));
  FValues.emplace_back(TRegValue{name, type, data});
}

bool TRegKey::Remove(const QString& name) {
  const auto it = FIndex.constFind(name.toCaseFolded());
  if (it == FIndex.constEnd()) return false;
  // Emptying the slot instead of erasing it keeps every other index entry pointing at the right
  // slot.
  FValues[*it].reset();
  FIndex.erase(it);
  ++FGaps;
  // Squeezes once gaps exceed 16 and also exceed half the slots, meaning they outnumber live
  // values. With 40 slots, the 21st removal squeezes (21 > 16 and 21 > 20).
  if (FGaps > 16 && FGaps > static_cast<qsizetype>(FValues.size()) / 2) Squeeze();
  return true;
}

void TRegKey::Squeeze() {
  // erase_if keeps creation order; the index is then rebuilt from the new positions.
  std::erase_if(FValues, [](const std::optional<TRegValue>& v) { return !v.has_value(); });
  FIndex.clear();
  FIndex.reserve(static_cast<qsizetype>(FValues.size()));
  for (size_t i = 0; i < FValues.size(); ++i)
    FIndex.insert(FValues[i]->Name.toCaseFolded(), static_cast<qsizetype>(i));
  FGaps = 0;
}

QStringList TRegKey::Names() const {
  QStringList names;
  names.reserve(static_cast<qsizetype>(FValues.size()) - FGaps);
  ForEach([&names](const TRegValue& v) { names << v.Name; });
  return names;
}

// ---- THive ----

THive::THive(QString fileName, TRootKey root) : FFileName(std::move(fileName)), FRoot(root) {}

void THive::Refresh() {
  const THiveEntryFacts facts = HiveEntryFacts(FFileName);
  // Unchanged facts mean nobody else wrote the file since this process read or saved it, so the
  // keys in memory are kept.
  if (FLoaded && facts.Stamp == FStamp && facts.Size == FSize && facts.Regular == FRegular) return;
  FKeys.clear();
  FDamaged = false;
  if (facts.Exists) {
    // A link, a FIFO, a device or a folder in the hive's place is no hive: it is never read
    // (nor written through) and is set aside before the first save.
    QByteArray bytes;
    // A non-regular entry or a failed read leaves the hive empty and damaged, so the next Save
    // sets the entry aside first.
    if (!facts.Regular || !ReadHiveBytes(FFileName, bytes))
      FDamaged = true;
    else
      FDamaged = !Parse(bytes);
  }
  // The facts are recorded even when no file exists, so a later appearance of the file counts as a
  // change.
  FLoaded = true;
  FStamp = facts.Stamp;
  FSize = facts.Size;
  FRegular = facts.Regular;
}

void THive::KeepDamagedFile() {
  const QString base = FFileName + QStringLiteral(".damaged-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString kept = base;
  // Tries base, then base-2, base-3 and so on, until the name is free.
  for (int n = 2; HiveEntryFacts(kept).Exists; ++n) kept = base + QStringLiteral("-%1").arg(n);
  bool ok = false;
  QByteArray bytes;
  if (HiveEntryFacts(FFileName).Regular && ReadHiveBytes(FFileName, bytes)) {
    // Copied, and on disk, before the hive is replaced.
    try {
      WriteFileChecked(kept, bytes);
      ok = true;
    } catch (const ECheckedWriteError&) {
    }
  } else {
    // Not a file we can copy (a link, a FIFO, a device, a folder, or too large): the entry itself
    // moves aside, so the save puts a regular file in its place and the thing is left as it was.
    ok = MoveHiveEntry(FFileName, kept);
  }
  if (!ok)
    throw ERegistryException(
        QStringLiteral(
            "レジストリファイル %1 が壊れていますが、%2 に退避できないため書き込みません。")
            .arg(FFileName, kept));
  FDamaged = false;
}

void THive::Save() {
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  // The keep step runs only while something is there to keep. A failure raises before the hive
  // file is touched.
  if (FDamaged && HiveEntryFacts(FFileName).Exists) KeepDamagedFile();
  QString text = QString::fromLatin1(kHeader) + QStringLiteral("\r\n");
  // FKeys is ordered by case-folded path, so the file lists keys in that order, each under its
  // first-written spelling.
  for (const auto& [id, key] : FKeys) {
    text += QStringLiteral("\r\n[") + RootName(FRoot) + QLatin1Char('\\') + key.Path +
            QStringLiteral("]\r\n");
    key.ForEach([&text](const TRegValue& v) { AppendValue(text, v); });
  }
  try {
    WriteFileChecked(FFileName, text.toUtf8());
  } catch (const ECheckedWriteError& e) {
    throw ERegistryException(QStringLiteral("レジストリファイル %1 を書き込めません。( %2 )")
                                 .arg(FFileName, e.Message()));
  }
  FDamaged = false;
  // The new file's facts are recorded so the next Refresh does not reload this process's own
  // write.
  const THiveEntryFacts facts = HiveEntryFacts(FFileName);
  FStamp = facts.Stamp;
  FSize = facts.Size;
  FRegular = facts.Regular;
}

TRegKey* THive::Find(const QString& path) {
  auto it = FKeys.find(path.toCaseFolded());
  return it == FKeys.end() ? nullptr : &it->second;
}

TRegKey* THive::Create(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  QString sofar;
  TRegKey* key = nullptr;
  for (const QString& part : parts) {
    sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('\\') + part;
    // operator[] creates a missing level. Only a new key takes the given spelling, so "A\B" yields
    // key "a" with Path "A" and key "a\b" with Path "A\B".
    auto& slot = FKeys[sofar.toCaseFolded()];
    if (slot.Path.isEmpty()) slot.Path = sofar;
    key = &slot;
  }
  return key;
}

bool THive::DeleteTree(const QString& path) {
  const QString id = path.toCaseFolded();
  // Matching on the path plus a backslash keeps "Soft" from deleting "Software".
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

QStringList THive::Children(const QString& path) {
  // An empty path makes the prefix empty, so the names returned are the top-level keys.
  const QString prefix = path.isEmpty() ? QString() : path.toCaseFolded() + QLatin1Char('\\');
  QStringList names;
  for (auto& [id, key] : FKeys) {
    if (!id.startsWith(prefix) || id.size() == prefix.size()) continue;
    // The name comes from the stored Path, so it keeps the spelling first written rather than the
    // folded form.
    const QString rest = key.Path.mid(prefix.size());
    if (!rest.contains(QLatin1Char('\\'))) names << rest;
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

bool THive::Parse(const QByteArray& bytes) {
  QString text;
  bool sound = DecodeHive(bytes, text);
  // Every writer ends each line; an empty file or one that stops inside a line was cut.
  if (text.isEmpty() || !text.endsWith(QLatin1Char('\n'))) sound = false;
  // Joins lines that end in a backslash, which the system's editor uses to wrap long hex lists.
  // ParseHex trims the leading spaces left behind.
  text.replace(QStringLiteral("\\\r\n"), QString()).replace(QStringLiteral("\\\n"), QString());
  const QString rootName = RootName(FRoot);
  const QString rootPrefix = rootName + QLatin1Char('\\');
  bool headerSeen = false;
  TRegKey* current = nullptr;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty()) continue;
    if (!headerSeen) {
      headerSeen = true;
      if (line == QLatin1String(kHeader)) continue;
      sound = false;  // no header: read on, but the file is not what this program writes
    }
    if (line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      current = nullptr;
      if (!line.endsWith(QLatin1Char(']'))) {
        sound = false;
        continue;
      }
      QString path = line.mid(1, line.size() - 2).toString();
      // A deletion entry leaves current null, so any values after it make the file unsound.
      if (path.startsWith(QLatin1Char('-'))) continue;  // an instruction to delete a key
      // Values directly under the root also leave current null and mark the file unsound.
      if (path.compare(rootName, Qt::CaseInsensitive) == 0) continue;
      if (!path.startsWith(rootPrefix, Qt::CaseInsensitive)) {
        sound = false;  // a key of another hive would be lost by the next write
        continue;
      }
      path = NormalizePath(path.mid(rootPrefix.size()));
      // A bracket that normalizes to an empty path, such as "[HKEY_CURRENT_USER\\]", opens no key.
      if (!path.isEmpty()) current = Create(path);
      continue;
    }
    if (!current || !ParseValueLine(line.toString(), *current)) sound = false;
  }
  return sound;
}

bool THive::ParseValueLine(const QString& line, TRegKey& key) {
  qsizetype pos = 0;
  QString name;
  // "@" stands for the default value, which keeps an empty name.
  if (line.startsWith(QLatin1Char('@'))) {
    pos = 1;
  } else if (!ReadQuoted(line, pos, name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != QLatin1Char('=')) return false;
  const QString rest = line.mid(pos + 1).trimmed();
  TRegDataType type = TRegDataType::rdString;
  QByteArray data;
  if (rest.startsWith(QLatin1Char('"'))) {
    qsizetype p = 0;
    QString s;
    // Text after the closing quote rejects the line.
    if (!ReadQuoted(rest, p, s) || p != rest.size()) return false;
    data = RegUtf16Bytes(s);
  } else if (rest.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
    const QString digits = rest.mid(6).trimmed();
    bool ok = false;
    const uint32_t n = digits.toUInt(&ok, 16);
    // Accepts up to eight hex digits, so "dword:ffffffff" is the largest value.
    if (!ok || digits.size() > 8) return false;
    type = TRegDataType::rdInteger;
    data = QByteArray(reinterpret_cast<const char*>(&n), 4);
  } else if (rest.startsWith(QStringLiteral("hex:"), Qt::CaseInsensitive)) {
    type = TRegDataType::rdBinary;
    if (!ParseHex(rest.mid(4), data)) return false;
  } else if (rest.startsWith(QStringLiteral("hex("), Qt::CaseInsensitive)) {
    const qsizetype close = rest.indexOf(QStringLiteral("):"));
    if (close < 0) return false;
    bool ok = false;
    const int code = rest.mid(4, close - 4).toInt(&ok, 16);
    if (!ok || code < 0) return false;
    // The code is kept as given, so "hex(7):" becomes rdMultiString and "hex(b):" becomes rdQWord.
    // Any other code is written back in this same hex form.
    type = static_cast<TRegDataType>(code);
    if (!ParseHex(rest.mid(close + 2), data)) return false;
    if (type == TRegDataType::rdString || type == TRegDataType::rdExpandString) {
      if (data.size() % 2 != 0) return false;
      // The round trip drops the terminator that AppendValue adds, so "hex(1):41,00,00,00" is
      // stored as the two bytes of "A".
      data = RegUtf16Bytes(RegFromUtf16Bytes(data));
    }
  } else {
    // "-" deletes the value: an instruction, not a value of this hive.
    return rest == QStringLiteral("-");
  }
  key.Put(name, type, data);
  return true;
}

}  // namespace marlo::platform
