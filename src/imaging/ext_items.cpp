/*
 * Registers file extensions with their file kinds and finds them by a numeric key. Build clears
 * the registry, adds each known extension whose kind is selected, and sorts the items by key. It
 * then copies the keys into a flat array in the same order and marks the registry ready, and Find
 * binary-searches that array. Add refuses items once the registry is ready, so the key array stays
 * in step with the list.
 */
#include "imaging/ext_items.h"

#include <QStringList>
#include <algorithm>

#include "imaging/image_facts.h"

namespace marlo::imaging {

namespace {

struct TKnownExt {
  const char* Ext;
  uint8_t Kind;
};

// The extensions the program knows, in the order they are registered.
constexpr TKnownExt KnownExts[] = {
    {".BMP", fkBitmap},    {".JPG", fkJpeg},     {".JPE", fkJpeg},     {".JPEG", fkJpeg},
    {".THM", fkThumbJpeg}, {".WMF", fkMetafile}, {".EMF", fkMetafile}, {".CR2", fkRaw},
    {".CRW", fkRaw},       {".DNG", fkRaw},      {".MRW", fkRaw},      {".NEF", fkRaw},
    {".NSK", fkRaw},       {".ORF", fkRaw},      {".PEF", fkRaw},      {".RAF", fkRaw},
};

const char MediaExts[] =
    "*.AIF *.AU *.AVI *.CDA *.MID *.MPG *.MPEG *.MP3 *.RM *.MOV *.WAV *.ASF *.WMA *.WMV";

// Upper-cases ASCII letters only, so that the keys do not depend on the user's locale.
QString AsciiUpper(const QString& text) {
  QString result = text;
  for (QChar& c : result) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  }
  return result;
}

}  // namespace

// ".JPG" reads J, P, G as 10, 16, 7: 10*27+16 = 286, 286*27+7 = 7729, padded once to 208683.
// ".JPEG" gives 208636.
int32_t ExtKey(const QString& ext) {
  const QString upper = AsciiUpper(ext);
  // Unsigned arithmetic: long or odd extensions wrap like the 32-bit keys always did.
  uint32_t key = 0;
  // Index 0, the point, is skipped; each letter counts as its code minus 64, so A is 1.
  for (qsizetype i = 1; i < upper.size(); ++i) {
    key = key * 27u + static_cast<uint32_t>(static_cast<int32_t>(upper[i].unicode()) - 64);
  }
  for (qsizetype n = upper.size(); n < 5; ++n) key *= 27u;
  return static_cast<int32_t>(key);
}

TExtItem::TExtItem(const QString& ext, uint8_t kind) : FKey(ExtKey(ext)), FKind(kind) {
  // A kind other than fkMedia still counts as media when the extension occurs as text in the
  // pattern list.
  FNotMedia = kind != fkMedia && !QLatin1String(MediaExts).contains(AsciiUpper(ext));
}

TExtItems::TExtItems() = default;

TExtItems::~TExtItems() {
  Clear();
}

void TExtItems::Build(TFileKindSet kindSet) {
  std::lock_guard lock(FLock);
  ClearLocked();
  QStringList seen;
  for (const TKnownExt& known : KnownExts) {
    QString text = AsciiUpper(QString::fromLatin1(known.Ext));
    text.remove(QLatin1Char('*'));
    text = text.trimmed();
    if (text.isEmpty()) continue;
    if (!text.startsWith(QLatin1Char('.'))) text.prepend(QLatin1Char('.'));
    // Kinds above 7 have no bit in the byte set and are skipped. Add locks again here, which the
    // recursive lock allows.
    if (known.Kind <= 7 && (kindSet & (1u << known.Kind)) != 0 && !seen.contains(text)) {
      Add(text, known.Kind);
    }
    // Recorded even when its kind was not selected, so only the first entry for an extension
    // decides.
    seen.append(text);
  }
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return a->Key() < b->Key(); });
  // Keys are copied after the stable sort, so FKeys[i] is the key of FItems[i]; Find relies on
  // this.
  for (size_t i = 0; i < FItems.size(); ++i) FKeys[i] = FItems[i]->Key();
  FReady = true;
}

void TExtItems::Add(const QString& ext, uint8_t kind) {
  std::lock_guard lock(FLock);
  // MaxItems is the size of FKeys, so refusing extra items keeps the key copy in Build within the
  // array.
  if (FReady || FItems.size() >= MaxItems) return;
  FItems.push_back(std::make_unique<TExtItem>(ext, kind));
}

const TExtItem* TExtItems::Find(const QString& ext) const {
  std::lock_guard lock(FLock);
  if (!FReady) return nullptr;
  const int32_t key = ExtKey(ext);
  // Only the filled part of the key array is searched; the zeros after it would break the order.
  const auto end = FKeys.begin() + static_cast<ptrdiff_t>(FItems.size());
  const auto it = std::lower_bound(FKeys.begin(), end, key);
  if (it == end || *it != key) return nullptr;
  return FItems[static_cast<size_t>(it - FKeys.begin())].get();
}

TFileKindSet TExtItems::KindsPresent() const {
  std::lock_guard lock(FLock);
  TFileKindSet kinds = 0;
  for (const auto& item : FItems) {
    if (item->Kind() <= 7) kinds |= static_cast<TFileKindSet>(1u << item->Kind());
  }
  return kinds;
}

void TExtItems::Clear() {
  std::lock_guard lock(FLock);
  ClearLocked();
}

int TExtItems::Count() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.size());
}

bool TExtItems::Ready() const {
  std::lock_guard lock(FLock);
  return FReady;
}

const TExtItem* TExtItems::Item(int index) const {
  std::lock_guard lock(FLock);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TExtItems::ClearLocked() {
  FItems.clear();
  FKeys.fill(0);
  FReady = false;
}

}  // namespace marlo::imaging
