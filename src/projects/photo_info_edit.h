#pragma once

#include <QString>
#include <cstdint>

namespace marlo::core {
class TNorkaConfigItem;
}

namespace marlo::engine {
class TCatalogItem;
class TCustomFolder;
}  // namespace marlo::engine

namespace marlo::projects {

// The logic behind the four photo information dialogs (file name, photographer, shooting date,
// comment) and the texts of the information panels. Every change writes the photo record (and
// the file where needed) and announces it on the photo update bus. UI thread, like the dialogs
// that call it; the file work is a single rename, time set or 19-byte patch.

// Date texts of a date-time value (days since 1899-12-30, local time).
// The short form the panels use: "yyyy/mm/dd h:nn:ss", the time left out at midnight; empty for
// 0, which marks an unknown date.
QString FormatDateTimeShort(double value);
// The old value of the date dialog: "yyyy/mm/dd  hh:nn:ss" (two blanks).
QString FormatShootingDateOld(double value);
// The confirmation asked before the date is written.
QString ShootingDateQuestion(double value);
// Whole days of datePart plus the time of day of timePart.
double CombineDateAndTime(double datePart, double timePart);

// ---- file name ----
// OK may be pressed when the text differs from the current name and holds no "\".
bool RenameOkEnabled(const QString& text, const QString& fileName);
// The name the text stands for: no extension gets the photo's extension (".JPG"), a lone "."
// gets it without its dot.
QString CompleteNewFileName(const QString& text, const QString& extension);

enum class TRenameResult : uint8_t {
  rrRenamed = 0,
  rrSameName = 1,  // the completed name is the current one
  rrBadName = 2,   // empty, ".", "..", or holds "/" or NUL
  rrTooLong = 3,   // more than 255 bytes on disk
  rrExists = 4,    // another entry of the folder has that name; nothing is replaced
  rrFailed = 5,    // the file is gone, or the folder does not allow it
};
// Renames the photo's file in its folder to the completed text, never replacing an existing
// entry; on success sets the record's file name and raises update 1. On any refusal the record
// and the disk stay as they were.
TRenameResult RenamePhotoFile(engine::TCatalogItem& photo, const QString& text);
// The error text shown for a refusal (empty for rrRenamed).
QString RenameMessage(TRenameResult result);

// ---- photographer ----
inline constexpr const char16_t* kNotSetText = u"未設定";
bool PhotographerOkEnabled(const QString& text, const QString& current);
enum class TEditResult : uint8_t { erChanged = 0, erSame = 1, erFailed = 2 };
// Sets the photographer of photo (when given, raising update 16) and puts the name first in the
// configuration's photographer list (when a configuration is given). erSame when the text is
// the current value.
TEditResult ChangePhotographer(engine::TCatalogItem* photo, const QString& current,
                               const QString& text, core::TNorkaConfigItem* config);
QString PhotographerSameMessage();

// ---- shooting date ----
// Writes newDate into the photo's file: the DateTimeOriginal patch, or for a photo without Exif
// the file's modification time. Only when the file took it are the record's shooting date and
// file date set and updates 10 and 11 raised; erFailed leaves file and record unchanged.
TEditResult ChangePhotoShootingDate(engine::TCatalogItem& photo, double newDate);
QString ShootingDateSameMessage();
QString ShootingDateFailedMessage();

// ---- comment ----
// The text with every line break removed, then trimmed.
QString NormalizeComment(const QString& text);
// Sets the normalised comment and raises update 13; erSame when it equals the current one.
TEditResult ChangeComment(engine::TCatalogItem& photo, const QString& text);

// ---- panel texts ----
// The location of a sort-destination album under root: the display names from the outermost
// album below root down to album, each followed by "\". Empty when album is root itself or not
// under it.
QString KoujiLocationText(const engine::TCustomFolder* album, const engine::TCustomFolder* root);
// "%d x %d (Pixels)" and "#,##0 (Bytes)".
QString ImageSizeText(int32_t width, int32_t height);
QString FileSizeText(int64_t size);

}  // namespace marlo::projects
