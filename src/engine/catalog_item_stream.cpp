// Stream format of a photo record: the current layout (version 51), the layouts 49 and 50, and
// the older layouts below 49.
#include <array>
#include <cmath>
#include <cstring>

#include "core/ansi.h"
#include "engine/catalog_item.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

namespace {

constexpr int ofsReserved4 = 4, ofsFileKind = 8, ofsWidth = 10, ofsHeight = 14, ofsFileSize = 18,
              ofsFileDate = 22, ofsCorrection = 30, ofsThumbState = 58, ofsThumbIndex = 63,
              ofsThumbFlags = 83, ofsExifState = 90, ofsFlags = 93, ofsOrientation = 94,
              ofsShootingDate = 104, ofsXRes = 113, ofsYRes = 117, ofsFocal = 121,
              ofsExposure = 125, ofsFNumber = 129, ofsBias = 133;

// A damaged file may hold NaN or infinite dates; no order can sort them, so they mean no date.
double FiniteDate(double value) {
  return std::isfinite(value) ? value : 0.0;
}

// Media extensions whose files of kind 2 lose the not-media flag when read from an old layout.
const char* const kMediaExtensions =
    "*.AIF *.AU *.AVI *.CDA *.MID *.MPG *.MPEG *.MP3 *.RM *.MOV "
    "*.WAV *.ASF *.WMA *.WMV ";

}  // namespace

void TCatalogItem::WriteTo(core::TStream& stream) const {
  std::lock_guard<std::recursive_mutex> guard(ItemLock());
  // The record is put together on the stack and handed on in one piece (a long text on its own).
  char out[2048];
  qsizetype used = 0;
  const auto flush = [&] {
    stream.WriteBuffer(out, used);
    used = 0;
  };
  const auto putBytes = [&](const void* bytes, qsizetype count) {
    if (used + count > qsizetype(sizeof(out))) {
      flush();
      if (count > qsizetype(sizeof(out))) {
        stream.WriteBuffer(bytes, count);
        return;
      }
    }
    std::memcpy(out + used, bytes, size_t(count));
    used += count;
  };
  const auto putText = [&](const QString& text) {
    qsizetype n = EncodeStreamString(text, out + used, qsizetype(sizeof(out)) - used);
    if (n < 0 && used > 0) {
      flush();
      n = EncodeStreamString(text, out, sizeof(out));
    }
    if (n < 0)
      WriteStreamString(stream, text);  // nothing is waiting on the stack now
    else
      used += n;
  };
  const auto putShared = [&](const TSharedText* text) {
    static constexpr int32_t kNone = 0;
    if (text == nullptr)
      putBytes(&kNone, 4);
    else
      putBytes(text->Stored.constData(), text->Stored.size());
  };
  const int32_t version = kStreamVersion;
  const uint16_t size = kRecordSize;
  putBytes(&version, 4);
  putBytes(&size, 2);
  putBytes(FRecord.data(), kRecordSize);
  std::memset(out + used - kRecordSize + ofsReserved4, 0, 4);
  putText(FFileName);
  putShared(FPhotographer);
  putText(FRare ? FRare->CopiedName : QString());
  putText(FRare ? FRare->Comment : QString());
  putShared(FModelName);
  putShared(FISOText);
  putShared(FSourceID);
  for (const TSharedText* text : Registrations().Name) putShared(text);
  for (const TSharedText* text : Registrations().Path) putShared(text);
  flush();
}

void TCatalogItem::ReadFrom(core::TStream& stream) {
  std::lock_guard<std::recursive_mutex> guard(ItemLock());
  const int32_t version = ReadValue<int32_t>(stream);
  if (version < 49) {
    ReadLegacy(stream, version);
    return;
  }
  const uint16_t size = ReadValue<uint16_t>(stream);
  // Only this size was ever written; anything else is a damaged or foreign file.
  if (size != kRecordSize)
    throw core::EReadError(QStringLiteral("Unexpected item record size %1").arg(size));
  TRecord record{};
  stream.ReadBuffer(record.data(), kRecordSize);
  FRecord = record;
  for (const int ofs : {ofsFileDate, ofsShootingDate})
    Put<double>(ofs, FiniteDate(Get<double>(ofs)));
  // The last text of each shared field, per reading thread: consecutive photos mostly hold the
  // same photographer, camera and registration places, which then cost no look-up.
  thread_local const TSharedText* hint[10] = {};
  FFileName = ReadStreamString(stream);
  FPhotographer = ReadSharedText(stream, hint[0]);
  QString copiedName = ReadStreamString(stream);
  QString comment = ReadStreamString(stream);
  FRare.reset();
  if (!copiedName.isEmpty() || !comment.isEmpty())
    FRare.reset(new TRareTexts{std::move(copiedName), std::move(comment)});
  FModelName = ReadSharedText(stream, hint[1]);
  FISOText = ReadSharedText(stream, hint[2]);
  if (version >= 51) FSourceID = ReadSharedText(stream, hint[3]);
  if (version >= 50) {
    TRegistrations reg = Registrations();
    for (size_t i = 0; i < reg.Name.size(); ++i) reg.Name[i] = ReadSharedText(stream, hint[4 + i]);
    for (size_t i = 0; i < reg.Path.size(); ++i) reg.Path[i] = ReadSharedText(stream, hint[7 + i]);
    StoreRegistrations(reg);
  }
}

namespace {

// Takes the fields of a record apart from bytes in place; Fits says whether the next bytes are
// there at all.
class TByteCursor {
 public:
  TByteCursor(const char* data, int64_t count) : FData(data), FLeft(count) {}
  bool Fits(int64_t n) const { return n <= FLeft; }
  const char* Take(int64_t n) {
    const char* at = FData;
    FData += n;
    FLeft -= n;
    return at;
  }
  template <class T>
  T Value() {
    T value;
    std::memcpy(&value, Take(sizeof(T)), sizeof(T));
    return value;
  }
  // The length of the next string, checked as the stream reader checks it; -1 when the length
  // or the bytes behind it are not all there.
  int32_t TextLength() {
    if (!Fits(4)) return -1;
    int32_t length = 0;
    std::memcpy(&length, FData, 4);
    if (length < 0 || length > kMaxStreamString)
      throw core::EReadError(QStringLiteral("Invalid string length %1 in stream").arg(length));
    if (!Fits(4 + int64_t(length))) return -1;
    Take(4);
    return length;
  }
  int64_t Left() const { return FLeft; }

 private:
  const char* FData;
  int64_t FLeft;
};

}  // namespace

int64_t TCatalogItem::ReadFromBytes(const char* data, int64_t count) {
  TByteCursor in(data, count);
  if (!in.Fits(6)) return 0;
  const int32_t version = in.Value<int32_t>();
  if (version < 49) return 0;
  const uint16_t size = in.Value<uint16_t>();
  if (size != kRecordSize)
    throw core::EReadError(QStringLiteral("Unexpected item record size %1").arg(size));
  if (!in.Fits(kRecordSize)) return 0;
  const char* record = in.Take(kRecordSize);
  // The texts are taken apart first; the item changes only once the whole record is there.
  const int fieldCount = version >= 51 ? 13 : (version >= 50 ? 12 : 6);
  std::array<std::pair<const char*, int32_t>, 13> texts{};
  for (int i = 0; i < fieldCount; ++i) {
    const int32_t length = in.TextLength();
    if (length < 0) return 0;
    texts[size_t(i)] = {in.Take(length), length};
  }
  thread_local const TSharedText* hint[10] = {};
  const auto shared = [&](int field, int hintIndex) -> const TSharedText* {
    const auto [bytes, length] = texts[size_t(field)];
    if (length == 0) return nullptr;
    const TSharedText*& last = hint[hintIndex];
    if (last == nullptr || last->Stored.size() != 4 + length ||
        std::memcmp(last->Stored.constData() + 4, bytes, size_t(length)) != 0)
      last = ShareStoredText(bytes, length);
    return last;
  };
  const auto plain = [&](int field) {
    const auto [bytes, length] = texts[size_t(field)];
    return length == 0 ? QString() : core::AnsiToString(QByteArray::fromRawData(bytes, length));
  };
  // Field order: name, photographer, copied name, comment, model, ISO, then from 51 the source,
  // then from 50 the registration names and paths.
  const int regAt = version >= 51 ? 7 : 6;
  std::lock_guard<std::recursive_mutex> guard(ItemLock());
  std::memcpy(FRecord.data(), record, kRecordSize);
  for (const int ofs : {ofsFileDate, ofsShootingDate})
    Put<double>(ofs, FiniteDate(Get<double>(ofs)));
  FFileName = plain(0);
  FPhotographer = shared(1, 0);
  QString copiedName = plain(2), comment = plain(3);
  FRare.reset();
  if (!copiedName.isEmpty() || !comment.isEmpty())
    FRare.reset(new TRareTexts{std::move(copiedName), std::move(comment)});
  FModelName = shared(4, 1);
  FISOText = shared(5, 2);
  if (version >= 51) FSourceID = shared(6, 3);
  if (version >= 50) {
    TRegistrations reg = Registrations();
    for (int i = 0; i < 3; ++i) reg.Name[size_t(i)] = shared(regAt + i, 4 + i);
    for (int i = 0; i < 3; ++i) reg.Path[size_t(i)] = shared(regAt + 3 + i, 7 + i);
    StoreRegistrations(reg);
  }
  return count - in.Left();
}

// The layouts before 49 held the same facts one by one. Versions 10 and below start with the ID
// alone; later ones add fields at the thresholds noted beside each step.
void TCatalogItem::ReadLegacy(core::TStream& stream, int32_t version) {
  Put<int32_t>(0, ReadValue<int32_t>(stream));
  if (version > 10) Put<int32_t>(ofsReserved4, ReadValue<int32_t>(stream));
  FFileName = ReadStreamString(stream);
  if (version >= 11) FRecord[ofsFileKind] = ReadValue<uint8_t>(stream);
  Put<int32_t>(ofsWidth, ReadValue<int32_t>(stream));
  Put<int32_t>(ofsHeight, ReadValue<int32_t>(stream));
  Put<uint32_t>(ofsFileSize, ReadValue<uint32_t>(stream));
  Put<double>(ofsFileDate, FiniteDate(ReadValue<double>(stream)));
  SetRetakeRequest(ReadValue<uint8_t>(stream) != 0);
  ResetCorrection();
  stream.ReadBuffer(FRecord.data() + ofsCorrection, version < 22 ? 25 : kCorrectionSize);
  if (version >= 13) {
    Put<uint16_t>(ofsOrientation, ReadValue<uint16_t>(stream));
  } else {
    // Rotation only (0..3 quarter turns to the right).
    Put<uint16_t>(ofsOrientation, BuildOrientation(ReadValue<uint8_t>(stream), false, false));
  }
  if (version >= 14) stream.ReadBuffer(FRecord.data() + ofsThumbState, 5);
  if (version >= 23) stream.ReadBuffer(FRecord.data() + ofsThumbIndex, 20);
  if (version >= 25) stream.ReadBuffer(FRecord.data() + ofsThumbFlags, 5);
  if (version >= 27) {
    FRecord[ofsExifState] = ReadValue<uint8_t>(stream);
    Put<double>(ofsShootingDate, FiniteDate(ReadValue<double>(stream)));
  }
  if (version >= 29) {
    Put<float>(ofsXRes, ReadValue<float>(stream));
    Put<float>(ofsYRes, ReadValue<float>(stream));
  }
  if (version >= 31) {
    for (int ofs : {ofsFocal, ofsExposure, ofsFNumber, ofsBias})
      Put<float>(ofs, ReadValue<float>(stream));
  }
  if (version >= 32) {
    FModelName = ShareText(ReadStreamString(stream));
    FISOText = ShareText(ReadStreamString(stream));
  }
  SetComment(ReadStreamString(stream));
  if (version >= 43) FPhotographer = ShareText(ReadStreamString(stream));
  if (FRecord[ofsFileKind] == 2) {
    const QString ext = Extension().toUpper();
    if (!ext.isEmpty() && QString::fromLatin1(kMediaExtensions).contains(u'*' + ext + u' '))
      FRecord[ofsFlags] &= uint8_t(~(1u << 1));
  }
}

}  // namespace marlo::engine
