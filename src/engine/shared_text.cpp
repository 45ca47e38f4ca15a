#include "engine/shared_text.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ansi.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

namespace {

struct TTextHash {
  size_t operator()(QStringView text) const { return qHash(text); }
};

// Every shared text, found by its text and by its stored bytes. The keys look into the texts
// themselves, which never move or go away.
class TSharedTexts {
 public:
  const TSharedText* ByText(const QString& text) {
    std::lock_guard guard(FLock);
    if (auto it = FByText.find(QStringView(text)); it != FByText.end()) return it->second;
    QByteArray bytes = core::StringToAnsi(text);
    // A text with a lone surrogate is stored with a replacement character: those bytes read back
    // as another text, so they do not lead to this one.
    const bool sameWhenRead = core::AnsiToString(bytes) == text;
    return AddLocked(text, std::move(bytes), sameWhenRead);
  }

  const TSharedText* ByBytes(const char* bytes, int32_t length) {
    const std::string_view key(bytes, size_t(length));
    std::lock_guard guard(FLock);
    if (auto it = FByBytes.find(key); it != FByBytes.end()) return it->second;
    QByteArray raw(bytes, length);
    const QString text = core::AnsiToString(raw);
    // The text may have been shared already by a setter; its stored bytes are these then, as
    // the conversions keep every byte. Should they ever differ, these bytes get a text of their
    // own, so that a save writes back exactly what was read.
    if (auto it = FByText.find(QStringView(text));
        it != FByText.end() && it->second->Stored.size() == 4 + length &&
        std::memcmp(it->second->Stored.constData() + 4, bytes, size_t(length)) == 0) {
      FByBytes.emplace(std::string_view(it->second->Stored.constData() + 4, size_t(length)),
                       it->second);
      return it->second;
    }
    return AddLocked(text, std::move(raw), true);
  }

  size_t Count() {
    std::lock_guard guard(FLock);
    return FTexts.size();
  }

 private:
  const TSharedText* AddLocked(const QString& text, QByteArray bytes, bool byBytes) {
    auto node = std::make_unique<TSharedText>();
    node->Text = text;
    const int32_t length = static_cast<int32_t>(bytes.size());
    node->Stored.reserve(4 + bytes.size());
    node->Stored.append(reinterpret_cast<const char*>(&length), 4);
    node->Stored.append(bytes);
    TSharedText* result = node.get();
    FTexts.push_back(std::move(node));
    FByText.emplace(QStringView(result->Text), result);
    if (byBytes)
      FByBytes.emplace(std::string_view(result->Stored.constData() + 4, size_t(length)), result);
    return result;
  }

  std::mutex FLock;
  std::vector<std::unique_ptr<TSharedText>> FTexts;
  std::unordered_map<QStringView, TSharedText*, TTextHash> FByText;
  std::unordered_map<std::string_view, TSharedText*> FByBytes;
};

TSharedTexts& Texts() {
  // Never destroyed: records freed late at exit may still point at their texts.
  static TSharedTexts* texts = new TSharedTexts();
  return *texts;
}

bool StoredBytesAre(const TSharedText* text, const char* bytes, int32_t length) {
  return text != nullptr && text->Stored.size() == 4 + length &&
         std::memcmp(text->Stored.constData() + 4, bytes, size_t(length)) == 0;
}

}  // namespace

const TSharedText* ShareText(const QString& text) {
  return text.isEmpty() ? nullptr : Texts().ByText(text);
}

const TSharedText* ShareStoredText(const char* bytes, int32_t length) {
  return length <= 0 ? nullptr : Texts().ByBytes(bytes, length);
}

void WriteSharedText(core::TStream& stream, const TSharedText* text) {
  if (text == nullptr)
    WriteValue<int32_t>(stream, 0);
  else
    stream.WriteBuffer(text->Stored.constData(), text->Stored.size());
}

const TSharedText* ReadSharedText(core::TStream& stream, const TSharedText*& hint) {
  const int32_t length = ReadValue<int32_t>(stream);
  if (length < 0 || length > kMaxStreamString)
    throw core::EReadError(QStringLiteral("Invalid string length %1 in stream").arg(length));
  if (length == 0) return nullptr;
  char chunk[512];
  if (length <= int32_t(sizeof(chunk))) {
    stream.ReadBuffer(chunk, length);
    if (!StoredBytesAre(hint, chunk, length)) hint = ShareStoredText(chunk, length);
    return hint;
  }
  // Long texts grow only with the bytes that really arrive, so a damaged length reserves nothing.
  QByteArray bytes;
  for (int32_t left = length; left > 0;) {
    const int32_t part = std::min<int32_t>(left, sizeof(chunk));
    stream.ReadBuffer(chunk, part);
    bytes.append(chunk, part);
    left -= part;
  }
  hint = ShareStoredText(bytes.constData(), length);
  return hint;
}

size_t SharedTextCount() {
  return Texts().Count();
}

}  // namespace marlo::engine
