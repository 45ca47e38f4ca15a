/*
 * Carries out the edits behind the photo information dialogs and builds the texts those dialogs
 * and panels show. Each edit checks its input first, then writes the disk (a rename, or a date put
 * into the file) before the catalog record, so a refused or failed write leaves the record as it
 * was. A successful edit raises a catalog update event for the photo and leaves an undo step in
 * SortingHistory. Photographer and comment edits get their step from a scoped TPhotoStepRecorder.
 * Rename and date edits push an explicit step, which in turn calls RenamePhotoFile and
 * ChangePhotoShootingDate again on undo and redo.
 */
#include "projects/photo_info_edit.h"

#include <QDateTime>
#include <QFileInfo>
#include <cerrno>
#include <cmath>

#include "core/ansi.h"
#include "core/config_item.h"
#include "core/file_functions.h"
#include "core/shell_file_operation.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "engine/folder.h"
#include "engine/text_format.h"
#include "imaging/exif_save.h"
#include "projects/photo_steps.h"

namespace marlo::projects {

namespace {

// The limit applies to the byte length after StringToAnsi, not to the character count, so a name
// made of multi-byte characters reaches it with fewer characters.
constexpr qsizetype kMaxNameBytes = 255;

QDateTime ToDateTime(double value) {
  return core::DateTimeToQDateTime(value);
}

}  // namespace

QString FormatDateTimeShort(double value) {
  // A value of exactly 0 is the unknown date and gives an empty text rather than the epoch day.
  if (value == 0) return {};
  const QDateTime time = ToDateTime(value);
  const QString date = time.toString(QStringLiteral("yyyy/MM/dd"));
  // Only an exact 0:00:00 drops the time; one second past midnight prints as "0:00:01", since the
  // H format has no leading zero.
  if (time.time() == QTime(0, 0)) return date;
  return date + u' ' + time.toString(QStringLiteral("H:mm:ss"));
}

QString FormatShootingDateOld(double value) {
  return ToDateTime(value).toString(QStringLiteral("yyyy/MM/dd  HH:mm:ss"));
}

QString ShootingDateQuestion(double value) {
  return ToDateTime(value).toString(
      QStringLiteral("yyyy年MM月dd日 HH時mm分ss秒 に変更されます。\r\n\r\nこれでよろしいですか？"));
}

double CombineDateAndTime(double datePart, double timePart) {
  // The date is truncated toward zero and only the fraction of timePart is used, taken as
  // positive. Example: datePart 45000.75 and timePart 3.25 give 45000 + 0.25 = 45000.25.
  return std::trunc(datePart) + std::fabs(timePart - std::trunc(timePart));
}

bool RenameOkEnabled(const QString& text, const QString& fileName) {
  // This compares the raw text, not the completed name: typing "photo" for "photo.JPG" enables OK,
  // and RenamePhotoFile then returns rrSameName.
  return !text.isEmpty() && text != fileName && !text.contains(u'\\');
}

QString CompleteNewFileName(const QString& text, const QString& extension) {
  // Only the last dot counts. "abc" with ".JPG" becomes "abc.JPG", and "abc." becomes "abc.JPG"
  // without a doubled dot. "abc.png" or "a.b" stays as typed.
  const qsizetype dot = text.lastIndexOf(u'.');
  if (dot < 0) return text + extension;
  if (dot == text.size() - 1) return text + extension.mid(extension.startsWith(u'.') ? 1 : 0);
  return text;
}

TRenameResult RenamePhotoFile(engine::TCatalogItem& photo, const QString& text) {
  // The old name is taken before anything changes; the undo step pushed at the end needs it.
  const QString oldName = photo.FileName();
  // "." and ".." are refused as typed: completed they would make hidden ".JPG" files.
  if (text.isEmpty() || text == QStringLiteral(".") || text == QStringLiteral(".."))
    return TRenameResult::rrBadName;
  const QString newName = CompleteNewFileName(text, photo.Extension());
  if (newName == oldName) return TRenameResult::rrSameName;
  // These checks run again on the completed name, because completion can change it and the text
  // may hold "/" or NUL.
  if (newName == QStringLiteral(".") || newName == QStringLiteral("..") || newName.contains(u'/') ||
      newName.contains(QChar(0)) || newName.contains(u'\\'))
    return TRenameResult::rrBadName;
  if (core::StringToAnsi(newName).size() > kMaxNameBytes) return TRenameResult::rrTooLong;
  engine::TFolder* owner = photo.Owner();
  // A record without a folder has nowhere to look for namesakes, so it is refused before the disk
  // is touched.
  if (owner == nullptr) return TRenameResult::rrFailed;
  // A record of that name in the folder (its file may be away for the moment) would make two
  // photos of one name.
  const engine::TCatalogItem* namesake = owner->FindItem(newName);
  // The photo's own record and deleted records do not block the name.
  if (namesake != nullptr && namesake != &photo && !namesake->IsDeleted())
    return TRenameResult::rrExists;
  // errno is cleared so that a failure which sets no errno maps to rrFailed rather than to a code
  // left by an earlier call.
  errno = 0;
  if (!core::RenameEntryNoReplace(photo.FullPath(), newName)) {
    if (errno == EEXIST || errno == ENOTEMPTY) return TRenameResult::rrExists;
    if (errno == ENAMETOOLONG) return TRenameResult::rrTooLong;
    if (errno == EINVAL) return TRenameResult::rrBadName;
    return TRenameResult::rrFailed;
  }
  // The record changes only after the disk rename succeeded. It must change before
  // MakeFileNameStep, whose step reads the new name from the record.
  photo.SetFileName(newName);
  engine::RaiseCatalogUpdateEvent(&photo, engine::cuRenamed);
  SortingHistory().Push(MakeFileNameStep(photo, oldName));
  return TRenameResult::rrRenamed;
}

// rrFailed, and any value outside the enum, fall through to the plain failure text below.
QString RenameMessage(TRenameResult result) {
  const QString failed = QStringLiteral("ファイル名の変更に失敗しました。");
  switch (result) {
    case TRenameResult::rrRenamed:
      return {};
    case TRenameResult::rrSameName:
      return QStringLiteral("古い名前と新しい名前が同じです。");
    case TRenameResult::rrBadName:
      return failed + QStringLiteral("\r\nこのファイル名は使用できません。");
    case TRenameResult::rrTooLong:
      return failed + QStringLiteral("\r\nファイル名が長すぎます。");
    case TRenameResult::rrExists:
      return failed + QStringLiteral("\r\n同じ名前のファイルが既に存在します。");
    case TRenameResult::rrFailed:
      break;
  }
  return failed;
}

bool PhotographerOkEnabled(const QString& text, const QString& current) {
  return text != current;
}

// The comparison is against the current value the caller passes, not the photo's stored
// photographer. With no photo only the configuration list is updated, and with no configuration
// only the photo.
TEditResult ChangePhotographer(engine::TCatalogItem* photo, const QString& current,
                               const QString& text, core::TNorkaConfigItem* config) {
  if (text == current) return TEditResult::erSame;
  if (photo != nullptr) {
    // The recorder is scoped to this block. Its destructor pushes the undo step after the set and
    // the event, and before the configuration list is touched.
    const TPhotoStepRecorder step(TPhotoStepKind::pskPhotographer, {photo});
    photo->SetPhotographer(text);
    engine::RaiseCatalogUpdateEvent(photo, engine::cuPhotographerChanged);
  }
  if (config != nullptr) config->AddPhotographer(text);
  return TEditResult::erChanged;
}

QString PhotographerSameMessage() {
  return QStringLiteral("現在の撮影者と新しい撮影者が同じです。");
}

TEditResult ChangePhotoShootingDate(engine::TCatalogItem& photo, double newDate) {
  // Dates are kept to the second; closer values are the same date.
  if (std::fabs(newDate - photo.ShootingDate()) < 0.5 / 86400) return TEditResult::erSame;
  const QString path = photo.FullPath();
  const double oldDate = photo.ShootingDate();
  // A record without a folder, or a deleted record, fails before any file work, so its file is
  // never written.
  if (photo.Owner() == nullptr || photo.IsDeleted()) return TEditResult::erFailed;
  imaging::TDateChangeResult result = imaging::TDateChangeResult::dcFailed;
  // Types that match neither branch keep dcFailed and end as erFailed.
  if (photo.IsJpeg()) {
    // The file itself decides whether it has Exif: a record that missed a change of the file
    // must not lead to the file time standing in for a date field that is there.
    result = imaging::ChangeShootingDate(path, newDate);
  } else if (photo.ExifState() == 2 && QFileInfo::exists(path)) {
    result = imaging::SetFileUpdateDateTime(path, newDate) ? imaging::TDateChangeResult::dcFileTime
                                                           : imaging::TDateChangeResult::dcFailed;
  }
  switch (result) {
    case imaging::TDateChangeResult::dcPatched:
      photo.SetShootingDate(newDate);
      // The file date is read back from disk after the patch, so the record matches the file as it
      // now is.
      photo.SetFileDate(core::GetFileUpdateDateTime(path));
      break;
    case imaging::TDateChangeResult::dcFileTime: {
      // The record takes the time the file system actually stored, so the shooting date and file
      // date agree with the disk even where it keeps times more coarsely than newDate.
      const double written = core::GetFileUpdateDateTime(path);
      photo.SetShootingDate(written);
      photo.SetFileDate(written);
      break;
    }
    case imaging::TDateChangeResult::dcFailed:
      return TEditResult::erFailed;
  }
  engine::RaiseCatalogUpdateEvent(&photo, engine::cuShootingDateEdited);
  engine::RaiseCatalogUpdateEvent(&photo, engine::cuShootingDateEdited2);
  // Pushed after both sets, because MakeShootingDateStep reads the new date from the record;
  // oldDate was saved before any change.
  SortingHistory().Push(MakeShootingDateStep(photo, oldDate));
  return TEditResult::erChanged;
}

QString ShootingDateSameMessage() {
  return QStringLiteral("現在の撮影日時と新しい撮影日時が同じです。");
}

QString ShootingDateFailedMessage() {
  return QStringLiteral("撮影日時の変更に失敗しました。");
}

QString NormalizeComment(const QString& text) {
  QString result = text;
  // Line breaks are removed without a separator: "a\r\nb " becomes "ab". trimmed() then strips
  // other whitespace at both ends.
  result.remove(u'\r');
  result.remove(u'\n');
  return result.trimmed();
}

TEditResult ChangeComment(engine::TCatalogItem& photo, const QString& text) {
  const QString comment = NormalizeComment(text);
  // The normalised text is compared, so "  x " against a stored "x" gives erSame and records no
  // step.
  if (comment == photo.Comment()) return TEditResult::erSame;
  const TPhotoStepRecorder step(TPhotoStepKind::pskComment, {&photo});
  photo.SetComment(comment);
  engine::RaiseCatalogUpdateEvent(&photo, engine::cuCommentChanged);
  return TEditResult::erChanged;
}

QString KoujiLocationText(const engine::TCustomFolder* album, const engine::TCustomFolder* root) {
  if (album == nullptr || root == nullptr || album == root || !album->IsDescendantOf(root))
    return {};
  QString text;
  // The walk goes up from album and stops at root, adding each name to the front. For root > A > B
  // with album B the text is "A\B\". The null check ends the walk if the parent chain breaks.
  for (const engine::TCustomFolder* f = album; f != nullptr && f != root; f = f->GetParent())
    text.prepend(f->GetDisplayName() + u'\\');
  return text;
}

QString ImageSizeText(int32_t width, int32_t height) {
  return QStringLiteral("%1 x %2 (Pixels)").arg(width).arg(height);
}

QString FileSizeText(int64_t size) {
  return engine::FormatThousands(size) + QStringLiteral(" (Bytes)");
}

}  // namespace marlo::projects
