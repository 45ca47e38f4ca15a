/*
 * Tests the photo-info edits: completing and applying a new file name, writing a shooting date
 * into Exif or into the file time, comment and photographer changes, and the display texts. Each
 * test starts with a fresh catalog update master and a TEventLog registered on it, a temporary
 * folder and a TFolder over it. Photo writes a JPEG to disk and creates its record with dates that
 * match the file, so later comparisons start in step. CodesFor waits for delivered events and
 * keeps only those of one photo. TearDown unregisters the log before the folder and the master are
 * freed.
 */
#include "projects/photo_info_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "core/config_item.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "imaging/exif_fixtures.h"
#include "projects/updater_fixtures.h"

namespace marlo::projects {
namespace {

using engine::TCatalogItem;
using engine::TFolder;
using projects::test::At;
using projects::test::WritePhoto;

// Records the photo events raised while it is registered.
struct TEventLog {
  // Appends in arrival order, so the vectors that CodesFor builds keep the order the events were
  // raised in.
  void Updated(TCatalogItem* item, uint8_t code) { Events.emplace_back(item, code); }
  engine::TCatalogUpdateHandler Handler() {
    // The handler is bound to this instance, so the log must stay registered no longer than it
    // lives; the fixture unregisters it in TearDown.
    return engine::MakeCatalogUpdateHandler<&TEventLog::Updated>(this);
  }
  std::vector<std::pair<TCatalogItem*, uint8_t>> Events;
};

class PhotoInfoEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::CreateCatalogUpdateMaster();
    engine::RegisterCatalogUpdateEvent(&FLog, QStringLiteral("TEventLog"), true, FLog.Handler());
    FDir = marlo::test::MakeTempFolder(QStringLiteral("edit"));
    FFolder = std::make_unique<TFolder>(FDir);
  }
  void TearDown() override {
    // Unregistration passes a handler built the same way as at registration, then drops the folder
    // before the master is freed.
    engine::UnRegisterCatalogUpdateEvent(&FLog, FLog.Handler());
    FFolder.reset();
    engine::FreeCatalogUpdateMaster();
  }
  // With Exif the file gets the shooting time At(2020, 5, 6, 7); without, a bare 16x16 test JPEG.
  // The record gets file kind 1, Exif state 1 or 2, that shooting date, and the file date read
  // back from disk.
  TCatalogItem* Photo(const QString& name, bool exif = true) {
    if (exif)
      EXPECT_TRUE(WritePhoto(FDir + u'/' + name, At(2020, 5, 6, 7)));
    else
      EXPECT_TRUE(
          marlo::test::WriteWholeFile(FDir + u'/' + name, marlo::test::EncodeTestJpeg(16, 16)));
    bool created = false;
    // The created flag is not checked; an existing record of that name would be returned as is.
    TCatalogItem* item = FFolder->FindOrCreateItem(name, created);
    item->SetFileKind(1);
    item->SetExifState(exif ? 1 : 2);
    item->SetShootingDate(core::QDateTimeToDateTime(At(2020, 5, 6, 7)));
    item->SetFileDate(core::GetFileUpdateDateTime(item->FullPath()));
    return item;
  }
  // Waits until at least count events have arrived for any photo, then returns only this item's
  // codes; a timed-out wait fails the test but still returns what arrived.
  std::vector<uint8_t> CodesFor(TCatalogItem* item, size_t count) {
    EXPECT_TRUE(marlo::test::PumpUntil([&] { return FLog.Events.size() >= count; }));
    std::vector<uint8_t> codes;
    for (const auto& [photo, code] : FLog.Events)
      if (photo == item) codes.push_back(code);
    return codes;
  }

  TEventLog FLog;
  QString FDir;
  std::unique_ptr<TFolder> FFolder;
};

TEST_F(PhotoInfoEditTest, NewNameIsCompletedWithThePhotosExtension) {
  const struct {
    const char* Text;
    const char* Name;
  } cases[] = {{"P2", "P2.JPG"}, {"P2.", "P2.JPG"}, {"P2.jpeg", "P2.jpeg"}, {"a.b.", "a.b.JPG"}};
  for (const auto& c : cases)
    EXPECT_EQ(CompleteNewFileName(QString::fromUtf8(c.Text), QStringLiteral(".JPG")),
              QString::fromUtf8(c.Name))
        << c.Text;
  // The OK button is enabled only for a non-empty name that differs from the current one and has
  // no backslash.
  EXPECT_TRUE(RenameOkEnabled(QStringLiteral("P2"), QStringLiteral("P1.JPG")));
  EXPECT_FALSE(RenameOkEnabled(QStringLiteral("P1.JPG"), QStringLiteral("P1.JPG")));
  EXPECT_FALSE(RenameOkEnabled(QStringLiteral("a\\b"), QStringLiteral("P1.JPG")));
  EXPECT_FALSE(RenameOkEnabled(QString(), QStringLiteral("P1.JPG")));
}

TEST_F(PhotoInfoEditTest, RenameMovesTheFileAndTheRecordAndAnnouncesIt) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  const QByteArray bytes = marlo::test::ReadWholeFile(photo->FullPath());
  // "P2." completes to "P2.JPG", the same completion as in the first test.
  EXPECT_EQ(RenamePhotoFile(*photo, QStringLiteral("P2.")), TRenameResult::rrRenamed);
  EXPECT_EQ(photo->FileName(), QStringLiteral("P2.JPG"));
  EXPECT_FALSE(QFileInfo::exists(FDir + QStringLiteral("/P1.JPG")));
  // The bytes must match the original file, so the rename moved it rather than rewriting it.
  EXPECT_EQ(marlo::test::ReadWholeFile(FDir + QStringLiteral("/P2.JPG")), bytes);
  EXPECT_EQ(FFolder->FindItem(QStringLiteral("P2.JPG")), photo);
  // Exactly one event for this photo, and it is cuRenamed.
  EXPECT_EQ(CodesFor(photo, 1), std::vector<uint8_t>{engine::cuRenamed});
}

TEST_F(PhotoInfoEditTest, RenameRefusalsLeaveDiskAndRecordAlone) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  Photo(QStringLiteral("Taken.JPG"));
  // A folder whose name matches the target must count as an existing name too.
  ASSERT_TRUE(QDir(FDir).mkdir(QStringLiteral("Sub.JPG")));
  const QByteArray mine = marlo::test::ReadWholeFile(photo->FullPath());
  const QByteArray theirs = "another photo";
  // Taken.JPG gets distinct bytes so that any rename that overwrote it would show in the checks
  // below.
  ASSERT_TRUE(marlo::test::WriteWholeFile(FDir + QStringLiteral("/Taken.JPG"), theirs));
  const struct {
    QString Text;
    TRenameResult Result;
  } cases[] = {
      {QStringLiteral("P1.JPG"), TRenameResult::rrSameName},
      {QStringLiteral("P1"), TRenameResult::rrSameName},
      {QStringLiteral("Taken"), TRenameResult::rrExists},
      {QStringLiteral("Sub.JPG"), TRenameResult::rrExists},
      {QStringLiteral("a/b.JPG"), TRenameResult::rrBadName},
      {QStringLiteral("../up.JPG"), TRenameResult::rrBadName},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral(".JPG"), TRenameResult::rrBadName},
      {QStringLiteral("."), TRenameResult::rrBadName},
      {QStringLiteral(".."), TRenameResult::rrBadName},
      {QString(), TRenameResult::rrBadName},
      {QString(252, u'x'), TRenameResult::rrTooLong},
      // 85 three-byte characters are 255 bytes; with ".JPG" the name is too long.
      {QString(85, QChar(0x5199)), TRenameResult::rrTooLong},
  };
  // Every refused case must leave the record's name, P1.JPG's bytes and Taken.JPG's bytes as they
  // were.
  for (const auto& c : cases) {
    EXPECT_EQ(RenamePhotoFile(*photo, c.Text), c.Result) << c.Text.left(20).toStdString();
    // Each result, refusals included, has a non-empty message.
    EXPECT_FALSE(RenameMessage(c.Result).isEmpty());
    EXPECT_EQ(photo->FileName(), QStringLiteral("P1.JPG"));
    EXPECT_EQ(marlo::test::ReadWholeFile(FDir + QStringLiteral("/P1.JPG")), mine);
    EXPECT_EQ(marlo::test::ReadWholeFile(FDir + QStringLiteral("/Taken.JPG")), theirs);
  }
  // Only P1.JPG, Taken.JPG and the Sub.JPG folder remain, so no attempt left a stray file.
  EXPECT_EQ(QDir(FDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
  EXPECT_EQ(RenameMessage(TRenameResult::rrSameName),
            QStringLiteral("古い名前と新しい名前が同じです。"));
  EXPECT_TRUE(RenameMessage(TRenameResult::rrExists)
                  .startsWith(QStringLiteral("ファイル名の変更に失敗しました。")));
  // A record of the name whose file is away for the moment still holds the name.
  bool created = false;
  // The record has no file on disk, yet its name still blocks the rename below.
  FFolder->FindOrCreateItem(QStringLiteral("Away.JPG"), created);
  EXPECT_EQ(RenamePhotoFile(*photo, QStringLiteral("Away")), TRenameResult::rrExists);
  EXPECT_EQ(photo->FileName(), QStringLiteral("P1.JPG"));
  // A file that went away cannot be renamed.
  ASSERT_TRUE(QFile::remove(photo->FullPath()));
  // With the source file removed the rename fails outright and the record keeps its name.
  EXPECT_EQ(RenamePhotoFile(*photo, QStringLiteral("P3")), TRenameResult::rrFailed);
  EXPECT_EQ(RenameMessage(TRenameResult::rrFailed),
            QStringLiteral("ファイル名の変更に失敗しました。"));
  EXPECT_EQ(photo->FileName(), QStringLiteral("P1.JPG"));
  // Gives queued events time to be delivered before checking that no refusal or failure announced
  // anything.
  marlo::test::PumpFor(250);
  EXPECT_TRUE(FLog.Events.empty());
}

TEST_F(PhotoInfoEditTest, ShootingDateIsPatchedIntoTheFileAsExiftoolReadsIt) {
  // A missing exiftool fails the test rather than skipping it.
  ASSERT_TRUE(marlo::test::HasTool(QStringLiteral("exiftool")))
      << "exiftool is required by this test";
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  const double when = core::QDateTimeToDateTime(QDateTime(QDate(2021, 12, 31), QTime(23, 58, 7)));
  EXPECT_EQ(ChangePhotoShootingDate(*photo, when), TEditResult::erChanged);
  const QJsonObject tags =
      marlo::test::ExifToolRead(photo->FullPath(), {QStringLiteral("DateTimeOriginal")}, false);
  // exiftool reports the tag as "YYYY:MM:DD hh:mm:ss", so 23:58:07 on 2021-12-31 reads "2021:12:31
  // 23:58:07".
  EXPECT_EQ(tags.value(QStringLiteral("DateTimeOriginal")).toString(),
            QStringLiteral("2021:12:31 23:58:07"));
  EXPECT_DOUBLE_EQ(photo->ShootingDate(), when);
  // Patching rewrites the file, so the record's file date must be re-read from the new
  // modification time.
  EXPECT_DOUBLE_EQ(photo->FileDate(), core::GetFileUpdateDateTime(photo->FullPath()));
  // One edit raises two codes, in this order.
  EXPECT_EQ(CodesFor(photo, 2),
            (std::vector<uint8_t>{engine::cuShootingDateEdited, engine::cuShootingDateEdited2}));
  // Writing the same date again is reported as unchanged.
  EXPECT_EQ(ChangePhotoShootingDate(*photo, when), TEditResult::erSame);
}

TEST_F(PhotoInfoEditTest, PhotoWithoutExifGetsItsFileTime) {
  TCatalogItem* photo = Photo(QStringLiteral("plain.jpg"), false);
  const double when = core::QDateTimeToDateTime(QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7)));
  EXPECT_EQ(ChangePhotoShootingDate(*photo, when), TEditResult::erChanged);
  // Without Exif the date goes into the file's modification time instead.
  EXPECT_EQ(QFileInfo(photo->FullPath()).lastModified(),
            QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7)));
  // The shooting date is taken back from the file time as read from disk, and the file date equals
  // it.
  EXPECT_DOUBLE_EQ(photo->ShootingDate(), core::GetFileUpdateDateTime(photo->FullPath()));
  EXPECT_DOUBLE_EQ(photo->FileDate(), photo->ShootingDate());
}

TEST_F(PhotoInfoEditTest, DateThatCannotBeWrittenLeavesRecordAndFileUnchanged) {
  const double when = core::QDateTimeToDateTime(At(2001, 1, 1));
  // Each failure must return erFailed with both record dates untouched; a null byte array skips
  // the content check for a file that no longer exists.
  const auto expectUnchanged = [&](TCatalogItem* photo, const QByteArray& bytes) {
    const double shot = photo->ShootingDate(), fileDate = photo->FileDate();
    EXPECT_EQ(ChangePhotoShootingDate(*photo, when), TEditResult::erFailed)
        << photo->FileName().toStdString();
    EXPECT_DOUBLE_EQ(photo->ShootingDate(), shot);
    EXPECT_DOUBLE_EQ(photo->FileDate(), fileDate);
    if (!bytes.isNull()) EXPECT_EQ(marlo::test::ReadWholeFile(photo->FullPath()), bytes);
  };
  // A read-only photo with a date field: the mode bits hold, also for a superuser.
  TCatalogItem* readOnly = Photo(QStringLiteral("ro.JPG"));
  // Mode 0444 leaves the file readable but not writable.
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly->FullPath()).constData(), 0444), 0);
  expectUnchanged(readOnly, marlo::test::ReadWholeFile(readOnly->FullPath()));
  // A file that is gone.
  TCatalogItem* gone = Photo(QStringLiteral("gone.JPG"));
  ASSERT_TRUE(QFile::remove(gone->FullPath()));
  expectUnchanged(gone, QByteArray());
  EXPECT_FALSE(QFileInfo::exists(gone->FullPath()));
  // Exif without a date field: no patch, and the file time must not stand in for it.
  TCatalogItem* noDate = Photo(QStringLiteral("nodate.JPG"));
  // Clears DateTimeOriginal and sets Make, so the file keeps an Exif block that has no date field.
  ASSERT_EQ(marlo::test::ExifTool({QStringLiteral("-overwrite_original"),
                                   QStringLiteral("-DateTimeOriginal="),
                                   QStringLiteral("-Make=Maker"), noDate->FullPath()}),
            0);
  expectUnchanged(noDate, marlo::test::ReadWholeFile(noDate->FullPath()));
  marlo::test::PumpFor(250);
  // None of the three failures may raise an event.
  EXPECT_TRUE(FLog.Events.empty());
}

TEST_F(PhotoInfoEditTest, CommentAndPhotographerChanges) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  // Both ends are trimmed and CR/LF line breaks are dropped with no separator, so the three lines
  // join as "firstsecondthird".
  EXPECT_EQ(NormalizeComment(QStringLiteral("  first\r\nsecond\nthird \r\n")),
            QStringLiteral("firstsecondthird"));
  EXPECT_EQ(ChangeComment(*photo, QStringLiteral(" one\r\ntwo\r\nthree ")), TEditResult::erChanged);
  EXPECT_EQ(photo->Comment(), QStringLiteral("onetwothree"));
  // The trailing newline normalizes away, so the stored comment is unchanged.
  EXPECT_EQ(ChangeComment(*photo, QStringLiteral("onetwothree\n")), TEditResult::erSame);

  core::TNorkaConfigItem config;
  config.AddPhotographer(QStringLiteral("old"));
  config.AddPhotographer(QStringLiteral("older"));
  // An empty new name with an empty old one is reported as no change.
  EXPECT_EQ(ChangePhotographer(photo, QString(), QString(), &config), TEditResult::erSame);
  EXPECT_EQ(ChangePhotographer(photo, QString(), QStringLiteral("old"), &config),
            TEditResult::erChanged);
  EXPECT_EQ(photo->Photographer(), QStringLiteral("old"));
  QStringList names;
  config.GetPhotographers(names);
  // The chosen name is first in the config's list; value(0) yields an empty string if the list is
  // empty.
  EXPECT_EQ(names.value(0), QStringLiteral("old"));
  // Without a photo only the list changes: the new name becomes the default.
  EXPECT_EQ(ChangePhotographer(nullptr, QStringLiteral("old"), QStringLiteral("new"), &config),
            TEditResult::erChanged);
  EXPECT_EQ(config.GetLastPhotographer(), QStringLiteral("new"));
  // Only two events reach the photo: the unchanged calls and the call without a photo raise none
  // for it.
  EXPECT_EQ(CodesFor(photo, 2),
            (std::vector<uint8_t>{engine::cuCommentChanged, engine::cuPhotographerChanged}));
}

TEST_F(PhotoInfoEditTest, Texts) {
  const double when = core::QDateTimeToDateTime(QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6)));
  // The short form does not zero-pad the hour: 4:05:06.
  EXPECT_EQ(FormatDateTimeShort(when), QStringLiteral("2021/02/03 4:05:06"));
  // A whole number has no time part, so only the date is shown; zero gives an empty text.
  EXPECT_EQ(FormatDateTimeShort(std::trunc(when)), QStringLiteral("2021/02/03"));
  EXPECT_EQ(FormatDateTimeShort(0), QString());
  // The older form uses two spaces and a zero-padded hour.
  EXPECT_EQ(FormatShootingDateOld(when), QStringLiteral("2021/02/03  04:05:06"));
  EXPECT_EQ(
      ShootingDateQuestion(when),
      QStringLiteral("2021年02月03日 04時05分06秒 に変更されます。\r\n\r\nこれでよろしいですか？"));
  // The integer day of the first value plus the fraction of the second: 100 + 0.25 gives 100.25.
  EXPECT_DOUBLE_EQ(CombineDateAndTime(100.75, 3.25), 100.25);
  EXPECT_EQ(FileSizeText(1234567), QStringLiteral("1,234,567 (Bytes)"));
  EXPECT_EQ(ImageSizeText(640, 480), QStringLiteral("640 x 480 (Pixels)"));
  TFolder root(QStringLiteral("root"));
  TFolder* a = root.FindOrCreateChild(QStringLiteral("A"));
  TFolder* b = a->FindOrCreateChild(QStringLiteral("B"));
  TFolder elsewhere(QStringLiteral("x"));
  // The path runs from below the root with a backslash after each folder; the root itself and a
  // folder outside it give an empty text.
  EXPECT_EQ(KoujiLocationText(b, &root), QStringLiteral("A\\B\\"));
  EXPECT_EQ(KoujiLocationText(a, &root), QStringLiteral("A\\"));
  EXPECT_EQ(KoujiLocationText(&root, &root), QString());
  EXPECT_EQ(KoujiLocationText(&elsewhere, &root), QString());
}

}  // namespace
}  // namespace marlo::projects
