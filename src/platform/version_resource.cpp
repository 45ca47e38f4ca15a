/*
 * Reads string values from the version resource of a PE executable file without loading it.
 * FindVersionResource checks the DOS and PE headers, builds the section table, and walks the
 * resource directory (type 16, then the first name and the first language entry) down to the raw
 * bytes. TFileWindow checks every file read against the file size. ParseBlock, FindChild and
 * FindPath then walk the tree of length-prefixed blocks in those bytes. ReadVersionStrings uses
 * the first Translation pair to pick the StringFileInfo table and copies the text of each
 * requested key; any failed check gives empty results instead of an error.
 */
#include "platform/version_resource.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <optional>
#include <vector>

namespace marlo::platform {

namespace {

// A version resource is a few KiB; anything larger than this is not one we read.
constexpr uint32_t kMaxResourceSize = 1 << 20;
// Caps on counts read from the file, so that a damaged header cannot drive huge loops or reads.
constexpr int kMaxSections = 96;
constexpr int kMaxDirectoryEntries = 4096;
constexpr uint32_t kVersionResourceType = 16;
constexpr int kMaxBlockDepth = 8;

// Little-endian: bytes 0x34, 0x12 give 0x1234. The caller must make sure both bytes exist.
uint16_t U16(const QByteArray& data, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(data[at]) |
                               (static_cast<uint8_t>(data[at + 1]) << 8));
}
uint32_t U32(const QByteArray& data, qsizetype at) {
  return static_cast<uint32_t>(U16(data, at)) | (static_cast<uint32_t>(U16(data, at + 2)) << 16);
}

// Reads pieces of the file at offsets that are checked against its size first.
class TFileWindow {
 public:
  explicit TFileWindow(const QString& path) : FFile(path) {
    if (FFile.open(QIODevice::ReadOnly)) FSize = FFile.size();
  }
  // Comparing length with FSize - offset avoids overflowing offset + length: with FSize 100 and
  // offset 90, a length of 20 is refused. If the file failed to open, FSize stays 0, so only empty
  // reads at offset 0 succeed.
  bool Read(int64_t offset, int64_t length, QByteArray& out) {
    if (offset < 0 || length < 0 || offset > FSize || length > FSize - offset) return false;
    if (!FFile.seek(offset)) return false;
    out = FFile.read(length);
    return out.size() == length;
  }

 private:
  QFile FFile;
  int64_t FSize = 0;
};

struct TSection {
  uint32_t VirtualAddress = 0;
  uint32_t VirtualSize = 0;
  uint32_t RawSize = 0;
  uint32_t RawPointer = 0;
};

// The file offset of a run of bytes given by its virtual address; none when no section holds
// the whole run in its raw data.
std::optional<int64_t> RvaToOffset(const std::vector<TSection>& sections, uint32_t rva,
                                   uint32_t length) {
  // The first section whose extent covers the run decides. For example, VA 0x1000, VirtualSize
  // 0x800, RawSize 0x600, RawPointer 0x400: rva 0x1100 maps to offset 0x500, while rva 0x1700 lies
  // past the raw data and gives none.
  for (const TSection& s : sections) {
    const uint64_t start = s.VirtualAddress;
    const uint64_t extent = std::max(s.VirtualSize, s.RawSize);
    if (rva < start || uint64_t(rva) + length > start + extent) continue;
    const uint64_t inSection = rva - start;
    if (inSection + length > s.RawSize) return std::nullopt;
    return static_cast<int64_t>(s.RawPointer + inSection);
  }
  return std::nullopt;
}

// The raw bytes of the first version resource, or empty.
QByteArray FindVersionResource(const QString& path) {
  TFileWindow file(path);
  QByteArray bytes;
  // The 64-byte DOS header keeps the PE header's offset at 0x3C.
  if (!file.Read(0, 64, bytes) || bytes[0] != 'M' || bytes[1] != 'Z') return {};
  const uint32_t peOffset = U32(bytes, 0x3C);
  // PE signature plus file header: the section count is at 6 and the optional header size at 20.
  if (!file.Read(peOffset, 24, bytes) || bytes.left(4) != QByteArray("PE\0\0", 4)) return {};
  const int sectionCount = U16(bytes, 6);
  const uint16_t optionalSize = U16(bytes, 20);
  if (sectionCount <= 0 || sectionCount > kMaxSections) return {};
  QByteArray optional;
  if (optionalSize < 2 || !file.Read(int64_t(peOffset) + 24, optionalSize, optional)) return {};
  const uint16_t magic = U16(optional, 0);
  int directoryStart = 0;
  // PE32 and PE32+ optional headers place their data directories at different offsets.
  if (magic == 0x10B)
    directoryStart = 96;
  else if (magic == 0x20B)
    directoryStart = 112;
  else
    return {};
  // The resource table is the third data directory entry.
  if (optionalSize < directoryStart + 3 * 8 || U32(optional, directoryStart - 4) < 3) return {};
  const uint32_t resourceRva = U32(optional, directoryStart + 16);
  const uint32_t resourceSize = U32(optional, directoryStart + 20);
  if (resourceRva == 0 || resourceSize < 16) return {};

  QByteArray table;
  // The section table follows the optional header, one 40-byte record per section.
  if (!file.Read(int64_t(peOffset) + 24 + optionalSize, int64_t(sectionCount) * 40, table))
    return {};
  std::vector<TSection> sections;
  for (int i = 0; i < sectionCount; ++i) {
    const qsizetype at = qsizetype(i) * 40;
    sections.push_back(
        {U32(table, at + 12), U32(table, at + 8), U32(table, at + 16), U32(table, at + 20)});
  }
  // Directory offsets are relative to the resource base and must stay inside the resource.
  const auto readResource = [&](uint32_t relative, uint32_t length, QByteArray& out) {
    // Written as a subtraction so that relative + length cannot wrap around.
    if (relative > resourceSize || length > resourceSize - relative) return false;
    const auto offset = RvaToOffset(sections, resourceRva + relative, length);
    return offset && file.Read(*offset, length, out);
  };
  // Entry of a directory: by id (type level) or the first one (name and language levels).
  const auto entryOf = [&](uint32_t directory, std::optional<uint32_t> id,
                           uint32_t& target) -> bool {
    QByteArray head;
    if (!readResource(directory, 16, head)) return false;
    // Named entries and id entries together.
    const int count = U16(head, 12) + U16(head, 14);
    if (count <= 0 || count > kMaxDirectoryEntries) return false;
    QByteArray entries;
    if (!readResource(directory + 16, uint32_t(count) * 8, entries)) return false;
    for (int i = 0; i < count; ++i) {
      const uint32_t name = U32(entries, i * 8);
      // The high bit marks a name entry, which can never equal a numeric id.
      if (id && ((name & 0x80000000u) != 0 || name != *id)) continue;
      target = U32(entries, i * 8 + 4);
      return true;
    }
    return false;
  };
  uint32_t next = 0;
  // Type and name targets must be subdirectories (high bit set). The language target must be a
  // leaf that points at the data entry.
  if (!entryOf(0, kVersionResourceType, next) || !(next & 0x80000000u)) return {};
  if (!entryOf(next & 0x7FFFFFFFu, std::nullopt, next) || !(next & 0x80000000u)) return {};
  if (!entryOf(next & 0x7FFFFFFFu, std::nullopt, next) || (next & 0x80000000u)) return {};
  QByteArray dataEntry;
  if (!readResource(next, 16, dataEntry)) return {};
  // This address is image-relative, not relative to the resource base, so it is mapped directly.
  const uint32_t dataRva = U32(dataEntry, 0);
  const uint32_t dataSize = U32(dataEntry, 4);
  // Six bytes is the smallest block header.
  if (dataSize < 6 || dataSize > kMaxResourceSize) return {};
  const auto offset = RvaToOffset(sections, dataRva, dataSize);
  QByteArray data;
  if (!offset || !file.Read(*offset, dataSize, data)) return {};
  return data;
}

// One block of the version tree: key, value and the range of its children.
struct TBlock {
  QString Key;
  qsizetype ValueStart = 0;
  qsizetype ValueBytes = 0;
  bool Text = false;
  qsizetype ChildrenStart = 0;
  qsizetype End = 0;
};

qsizetype Align4(qsizetype at) {
  return (at + 3) & ~qsizetype(3);
}

// Parses the block at `at`, which must end by `limit`.
std::optional<TBlock> ParseBlock(const QByteArray& data, qsizetype at, qsizetype limit) {
  // Header: total length, value length, type.
  if (at < 0 || at + 6 > limit) return std::nullopt;
  const uint16_t length = U16(data, at);
  const uint16_t valueLength = U16(data, at + 2);
  const uint16_t type = U16(data, at + 4);
  if (length < 6 || at + length > limit) return std::nullopt;
  TBlock block;
  block.End = at + length;
  qsizetype pos = at + 6;
  // The key is NUL-terminated UTF-16. A missing terminator inside the block rejects the block.
  for (;; pos += 2) {
    if (pos + 2 > block.End) return std::nullopt;
    const uint16_t unit = U16(data, pos);
    if (unit == 0) break;
    block.Key += QChar(unit);
  }
  pos = Align4(pos + 2);
  // For text, valueLength counts 16-bit units. Example: key "ab" ends with its NUL at 10, so the
  // value starts at Align4(12) = 12; a text value of length 3 takes 6 bytes, and the children
  // start at Align4(18) = 20. Both are clamped to End.
  block.Text = type == 1;
  block.ValueStart = std::min(pos, block.End);
  block.ValueBytes = std::min<qsizetype>(block.Text ? qsizetype(valueLength) * 2 : valueLength,
                                         block.End - block.ValueStart);
  block.ChildrenStart = std::min(Align4(block.ValueStart + block.ValueBytes), block.End);
  return block;
}

// The direct child with the key (ignoring case), or none.
std::optional<TBlock> FindChild(const QByteArray& data, const TBlock& parent, const QString& key) {
  qsizetype at = parent.ChildrenStart;
  // Siblings start on 4-byte boundaries. A malformed child ends the search with none.
  while (at + 6 <= parent.End) {
    const auto child = ParseBlock(data, at, parent.End);
    if (!child) return std::nullopt;
    if (child->Key.compare(key, Qt::CaseInsensitive) == 0) return child;
    at = Align4(child->End);
  }
  return std::nullopt;
}

std::optional<TBlock> FindPath(const QByteArray& data, const TBlock& root,
                               const QStringList& path) {
  // Bounds the walk to a fixed number of levels.
  if (path.size() > kMaxBlockDepth) return std::nullopt;
  std::optional<TBlock> block = root;
  for (const QString& key : path) {
    block = FindChild(data, *block, key);
    if (!block) return std::nullopt;
  }
  return block;
}

}  // namespace

bool ReadVersionStrings(const QString& exePath, const QStringList& keys, QStringList& values) {
  values.clear();
  // values always holds one entry per key, empty where nothing was found, even when the function
  // returns false.
  for (qsizetype i = 0; i < keys.size(); ++i) values.append(QString());
  const QByteArray data = FindVersionResource(exePath);
  if (data.isEmpty()) return false;
  const auto root = ParseBlock(data, 0, data.size());
  if (!root) return false;
  const auto translation =
      FindPath(data, *root, {QStringLiteral("VarFileInfo"), QStringLiteral("Translation")});
  if (!translation || translation->ValueBytes < 4) return false;
  // Translation holds the language, then the code page. Language 0x0409 with code page 0x04B0
  // gives the table name "040904b0". FindChild ignores case, so an upper-case table key still
  // matches.
  const uint16_t language = U16(data, translation->ValueStart);
  const uint16_t codePage = U16(data, translation->ValueStart + 2);
  const QString table = QStringLiteral("%1%2")
                            .arg(language, 4, 16, QLatin1Char('0'))
                            .arg(codePage, 4, 16, QLatin1Char('0'));
  const auto strings = FindPath(data, *root, {QStringLiteral("StringFileInfo"), table});
  if (!strings) return false;
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const auto entry = FindChild(data, *strings, keys[i]);
    if (!entry) continue;
    QString text;
    // Copies up to the first NUL or the end of the value.
    for (qsizetype pos = entry->ValueStart; pos + 2 <= entry->ValueStart + entry->ValueBytes;
         pos += 2) {
      const uint16_t unit = U16(data, pos);
      if (unit == 0) break;
      text += QChar(unit);
    }
    values[i] = text;
  }
  return true;
}

// Gives an empty string when the file, the table or the key is missing.
QString ReadVersionString(const QString& exePath, const QString& key) {
  QStringList values;
  ReadVersionStrings(exePath, {key}, values);
  return values.value(0);
}

}  // namespace marlo::platform
