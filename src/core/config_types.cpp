/*
 * Builds the display-name lists for sort types, info types, catalog options, folder depths, mark
 * filters and change types. Each function returns a fresh QStringList on every call.
 * ConfigChangeTypeName maps a change code into the last list.
 */
#include "core/config_types.h"

namespace marlo::core {

QStringList SortTypeNames() {
  return {QStringLiteral("ファイル名"), QStringLiteral("更新日時"), QStringLiteral("撮影日時")};
}

QStringList InfoTypeNames() {
  return {
      QStringLiteral("ファイル名"), QStringLiteral("拡張子"),   QStringLiteral("ファイルサイズ"),
      QStringLiteral("画像サイズ"), QStringLiteral("更新日時"), QStringLiteral("撮影日時"),
      QStringLiteral("コメント"),   QStringLiteral("解像度"),   QStringLiteral("モデル名"),
      QStringLiteral("焦点距離"),   QStringLiteral("露出時間"), QStringLiteral("Ｆナンバー"),
      QStringLiteral("露出補正"),   QStringLiteral("ISO")};
}

QStringList MakeCatalogOptionNames() {
  return {QStringLiteral("EXIFサムネイルの使用"), QStringLiteral("小さいサムネイルの使用"),
          QStringLiteral("シャープフィルタ")};
}

QStringList FolderDepthNames() {
  return {QStringLiteral("１階層"), QStringLiteral("２階層"), QStringLiteral("３階層"),
          QStringLiteral("以下全てのフォルダ")};
}

QStringList MarkFilterNames() {
  return {QStringLiteral("全てのファイル"),   QStringLiteral("マークされたファイル"),
          QStringLiteral("一つ星"),           QStringLiteral("二つ星"),
          QStringLiteral("三つ星"),           QStringLiteral("全ての星"),
          QStringLiteral("印刷予約ファイル"), QStringLiteral("削除予約ファイル")};
}

// Order decides the mapping in ConfigChangeTypeName: code 0 gives ImageTypes and code 4 gives
// MakeCatalogOptions.
QStringList ConfigChangeTypeNames() {
  return {QStringLiteral("ImageTypes"), QStringLiteral("SortType"), QStringLiteral("CatalogSize"),
          QStringLiteral("InfoTypes"), QStringLiteral("MakeCatalogOptions")};
}

QString ConfigChangeTypeName(int code) {
  const QStringList names = ConfigChangeTypeNames();
  // A code outside 0 to 4 falls back to its decimal text, so 7 gives "7" and -1 gives "-1", and
  // error messages always get some name.
  return code >= 0 && code < names.size() ? names[code] : QString::number(code);
}

}  // namespace marlo::core
