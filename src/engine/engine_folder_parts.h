#pragma once

// Pieces shared by the two sources of the engine's folder operations; not for other users.

#include <QString>

#include "core/errors.h"

namespace marlo::engine {

class TAlbum;
class TCustomFolder;
class TFolder;

// Runs body; what derives from the common base comes out as ENorkaEngineError
// "<operation> でエラーが発生しました。\r\n\r\n<class>\r\n<message>\r\n".
template <class F>
auto RunWrapped(const QString& operation, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const ENorkaException& e) {
    throw ENorkaEngineError(core::FormatErrorOccurred(operation, e));
  }
}

// The folder as a disk folder or volume root (kinds 0 and 1), or none.
TFolder* AsDiskFolder(TCustomFolder* folder);
// The folder as an album (kinds 3 and 4), or none.
TAlbum* AsAlbum(TCustomFolder* folder);
// "<source> を\r\n<target> に<コピー|移動>することはできません。"
[[noreturn]] void RaiseCannotCopyOrMove(TCustomFolder* source, TCustomFolder* target, bool copy);

}  // namespace marlo::engine
