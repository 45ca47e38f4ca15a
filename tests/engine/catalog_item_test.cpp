/*
 * Tests TCatalogItem: its orientation codes and rotate, flip and mirror transforms, construction
 * defaults, bounded marks, presence rules, registration slots and display texts. They also cover
 * the versioned stream format, including round trips, records written back to back, older and
 * legacy versions, truncated or damaged input, and non-UTF-8 text. Later tests cover filing in the
 * shared calendar, CopyInfoFrom and the per-record locks. FillAll, Written and OlderStream build
 * the fixtures the stream tests share. The calendar test must pair AcquireCalendarRoot with
 * ReleaseCalendarRoot and destroy its item before the release.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/item_stream_io.h"
#include "platform/named_event.h"

namespace marlo::engine {
namespace {

// Each row holds one orientation code with what the getters should report for it and the code each
// of the four operations should produce from it. Rotation is the value GetRotation gives, 0 to 3.
struct TOrientationRow {
  uint16_t Code;
  int Rotation;
  bool MirrorA, MirrorB;
  uint16_t Right, Left, FlipV, FlipH;
};

// For example, from code 3 (rotation 2, no mirror) RotateRight gives 8, RotateLeft gives 6,
// FlipVertical gives 2 and FlipHorizontal gives 4.
const TOrientationRow kOrientation[] = {
    {1, 0, false, false, 6, 8, 4, 2}, {2, 0, false, true, 7, 5, 3, 1},
    {3, 2, false, false, 8, 6, 2, 4}, {4, 0, true, false, 5, 7, 1, 3},
    {5, 3, true, false, 2, 4, 8, 6},  {6, 1, false, false, 3, 1, 7, 5},
    {7, 1, true, false, 4, 2, 6, 8},  {8, 3, false, false, 1, 3, 5, 7},
};

TEST(CatalogItemOrientation, TableOverAllCodes) {
  for (const auto& row : kOrientation) {
    SCOPED_TRACE(row.Code);
    TCatalogItem item;
    item.SetOrientation(row.Code);
    EXPECT_EQ(item.GetRotation(), row.Rotation);
    EXPECT_EQ(item.GetMirrorA(), row.MirrorA);
    EXPECT_EQ(item.GetMirrorB(), row.MirrorB);
    const std::pair<void (TCatalogItem::*)(), uint16_t> ops[] = {
        {&TCatalogItem::RotateRight, row.Right},
        {&TCatalogItem::RotateLeft, row.Left},
        {&TCatalogItem::FlipVertical, row.FlipV},
        {&TCatalogItem::FlipHorizontal, row.FlipH}};
    for (const auto& [op, expected] : ops) {
      item.SetOrientation(row.Code);
      (item.*op)();
      EXPECT_EQ(item.Orientation(), expected);
    }
    // Four right turns and right-then-left are the identity.
    item.SetOrientation(row.Code);
    // From code 1 the right turns run 1, 6, 3, 8 and back to 1, as the table's Right column shows.
    for (int i = 0; i < 4; ++i) item.RotateRight();
    EXPECT_EQ(item.Orientation(), row.Code);
    item.RotateRight();
    item.RotateLeft();
    EXPECT_EQ(item.Orientation(), row.Code);
    // The two flips undo themselves.
    item.FlipVertical();
    item.FlipVertical();
    item.FlipHorizontal();
    item.FlipHorizontal();
    EXPECT_EQ(item.Orientation(), row.Code);
  }
}

TEST(CatalogItemOrientation, RebuildFromParts) {
  // Setting both mirrors equals a half turn with no mirror: both[r] equals none[(r + 2) % 4], for
  // example both[0] = 3 = none[2].
  const uint16_t both[4] = {3, 8, 1, 6}, onlyA[4] = {4, 7, 2, 5}, onlyB[4] = {2, 5, 4, 7},
                 none[4] = {1, 6, 3, 8};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(TCatalogItem::BuildOrientation(r, true, true), both[r]);
    EXPECT_EQ(TCatalogItem::BuildOrientation(r, true, false), onlyA[r]);
    EXPECT_EQ(TCatalogItem::BuildOrientation(r, false, true), onlyB[r]);
    EXPECT_EQ(TCatalogItem::BuildOrientation(r, false, false), none[r]);
  }
  TCatalogItem item;
  item.SetOrientation(1);
  // SetRotation replaces only the rotation part. Code 1 with rotation 1 gives 6, and adding mirror
  // A then gives 7, matching onlyA[1].
  item.SetRotation(1);
  EXPECT_EQ(item.Orientation(), 6);
  item.SetMirrorA(true);
  EXPECT_EQ(item.Orientation(), 7);
}

TEST(CatalogItemOrientation, CodeOutsideRangeActsLikeEight) {
  for (uint16_t bad : {uint16_t(0), uint16_t(9), uint16_t(200)}) {
    TCatalogItem item;
    item.SetOrientation(bad);
    item.RotateRight();
    // Any code outside 1 to 8 is treated as 8: RotateRight from 8 gives 1 and FlipHorizontal from
    // 8 gives 7, as row 8 of the table shows.
    EXPECT_EQ(item.Orientation(), 1);
    item.SetOrientation(bad);
    item.FlipHorizontal();
    EXPECT_EQ(item.Orientation(), 7);
  }
}

TEST(CatalogItem, ConstructionDefaults) {
  TCatalogItem item(QStringLiteral("a.jpg"));
  const auto record = item.Record();
  int32_t reserved4 = 0;
  // Bytes 4 to 7 of the raw record start as -1. The stream writes this word as 0, which the
  // round-trip test must allow for.
  std::memcpy(&reserved4, record.data() + 4, 4);
  EXPECT_EQ(reserved4, -1);
  EXPECT_EQ(item.ItemID(), 0);
  EXPECT_EQ(item.Flags(), 20);
  EXPECT_EQ(item.Orientation(), 1);
  EXPECT_EQ(item.Reserved96(), -1);
  EXPECT_EQ(item.Reserved100(), -1);
  EXPECT_EQ(item.TrayOrder(), -1);
  // Correction slot 9 starts at 100, while slot 0 (like the other checked values) starts at 0.
  EXPECT_EQ(item.Correction()[9], 100);
  EXPECT_EQ(item.Correction()[0], 0);
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(item.ThumbnailIndex(s), -1);
    EXPECT_EQ(item.ThumbnailState(s), 0);
    EXPECT_EQ(item.CacheSlotA(s), -1);
    EXPECT_EQ(item.CacheSlotB(s), -1);
  }
  // An item built without an owning folder reports itself hidden.
  EXPECT_TRUE(item.IsHidden());  // no owner
}

TEST(CatalogItem, MarkBounds) {
  TCatalogItem item;
  item.SetStarLevel(3);
  // A star level of 4 is rejected and the previous 3 kept.
  item.SetStarLevel(4);
  EXPECT_EQ(item.StarLevel(), 3);
  for (int i = 0; i < 12; ++i) item.IncPrintCount();
  // The print count stops at 8 after twelve increments, and a decrement at 0 leaves it at 0.
  EXPECT_EQ(item.PrintCount(), 8);
  item.ClearPrintCount();
  item.DecPrintCount();
  EXPECT_EQ(item.PrintCount(), 0);
  item.IncPrintCount();
  item.DecPrintCount();
  EXPECT_EQ(item.PrintCount(), 0);
}

TEST(CatalogItem, PresenceRules) {
  struct TStep {
    uint8_t Set;
    uint8_t Expected;
  };
  // Values 1 and 2 replace each other freely. Once 3 is set, later sets of 1, 2 or 0 leave it at
  // 3.
  const std::vector<TStep> steps = {{1, 1}, {2, 2}, {1, 1}, {3, 3}, {1, 3}, {2, 3}, {0, 3}};
  TCatalogItem item;
  for (const auto& step : steps) {
    item.SetPresence(step.Set);
    EXPECT_EQ(item.Presence(), step.Expected);
  }
  TCatalogItem other;
  other.SetMissing(true);
  EXPECT_EQ(other.Presence(), psMissing);
  other.SetMissing(false);
  EXPECT_EQ(other.Presence(), psPresent);
}

TEST(CatalogItem, RegistrationSlotsOnlyForTypes7To9) {
  TCatalogItem item;
  // Only registration types 7 to 9 have slots. Any other type, negative included, is ignored on
  // set and reads back empty or null.
  for (int type : {0, 6, 10, -1}) {
    item.SetRegistrationName(type, QStringLiteral("x"));
    EXPECT_TRUE(item.RegistrationName(type).isEmpty());
    EXPECT_EQ(item.RegistrationAlbum(type), nullptr);
  }
  item.SetRegistrationName(9, QStringLiteral("仕分先"));
  item.SetRegistrationPath(9, QStringLiteral("仕分先\\A"));
  item.SetRetakeRequest(true);
  item.SetIsCopied(true);
  item.SetCopiedName(QStringLiteral("copy.jpg"));
  item.SetMarkerValue(0, 5);
  item.SetMarkerValue(3, 7);
  // Clearing registration 9 also clears the retake request, the copied flag and name, and marker
  // 0, but leaves marker 3 at 7.
  item.ClearRegistration(9);
  EXPECT_TRUE(item.RegistrationName(9).isEmpty());
  EXPECT_TRUE(item.RegistrationPath(9).isEmpty());
  EXPECT_FALSE(item.RetakeRequest());
  EXPECT_FALSE(item.IsCopied());
  EXPECT_TRUE(item.CopiedName().isEmpty());
  EXPECT_EQ(item.MarkerValue(0), 0);
  EXPECT_EQ(item.MarkerValue(3), 7);
}

TEST(CatalogItem, DisplayTexts) {
  TFolder folder(QStringLiteral("/photos"));
  bool created = false;
  // FindOrCreateItem makes the folder the item's owner. That is where DisplayText(7) gets
  // "/photos/" and FullPath gets its directory.
  TCatalogItem* item = folder.FindOrCreateItem(QStringLiteral("IMG_0001.JPG"), created);
  item->SetWidth(4000);
  item->SetHeight(3000);
  item->SetPixelFormat(6);
  item->SetFileSize(1234567);
  item->SetComment(QStringLiteral(" line1\r\nline2 "));
  EXPECT_EQ(item->DisplayText(0), QStringLiteral("IMG_0001.JPG"));
  EXPECT_EQ(item->DisplayText(1), QStringLiteral(".JPG"));
  // Column 2 joins width and height with thousands separators, column 3 shows pixel format 6 as
  // "24bit", column 4 groups the file size, and an unknown column such as 99 gives an empty
  // string.
  EXPECT_EQ(item->DisplayText(2), QStringLiteral("4,000 x 3,000"));
  EXPECT_EQ(item->DisplayText(3), QStringLiteral("24bit"));
  EXPECT_EQ(item->DisplayText(4), QStringLiteral("1,234,567"));
  EXPECT_EQ(item->DisplayText(7), QStringLiteral("/photos/"));
  EXPECT_EQ(item->DisplayText(99), QString());
  EXPECT_EQ(item->FullPath(), QStringLiteral("/photos/IMG_0001.JPG"));
  // Column 6 is the comment with its outer spaces trimmed and CRLF turned into one space. It is
  // then put into the "%s: %s" pattern after the label "C".
  EXPECT_EQ(item->DisplayTextLabelled(6, true, QStringLiteral("%s: %s"), QStringLiteral("C")),
            QStringLiteral("C: line1 line2"));
}

// Fills every field that the stream carries with a distinct value.
void FillAll(TCatalogItem& item) {
  item.SetItemID(77);
  item.SetFileKind(1);
  item.SetPixelFormat(3);
  item.SetWidth(640);
  item.SetHeight(480);
  // The file size is close to the 32-bit limit, so it can only survive the round trip if no bits
  // are lost.
  item.SetFileSize(0xFFFFFFF0LL);
  item.SetFileDate(45000.25);
  std::array<uint8_t, TCatalogItem::kCorrectionSize> corr{};
  for (int i = 0; i < TCatalogItem::kCorrectionSize; ++i) corr[size_t(i)] = uint8_t(i + 1);
  item.SetCorrection(corr);
  for (int s = 0; s < 5; ++s) {
    item.SetThumbnailState(s, uint8_t(s + 1));
    item.SetThumbnailIndex(s, 100 + s);
    item.SetThumbnailFlags(s, uint8_t(10 + s));
  }
  item.SetPackPosition(12);
  item.SetExifState(1);
  item.SetReservedFlag(1);
  item.IncPrintCount();
  item.IncPrintCount();
  item.SetRetakeRequest(true);
  item.SetDeleteReserve(true);
  item.SetOrientation(6);
  item.SetReserved96(96);
  item.SetReserved100(100);
  item.SetShootingDate(44000.5);
  item.SetStarLevel(2);
  item.SetXResolution(72.0f);
  item.SetYResolution(96.0f);
  item.SetFocalLength(35.5f);
  item.SetExposureTime(0.004f);
  item.SetFNumber(2.8f);
  item.SetExposureBias(-0.7f);
  item.SetMarkerPending(true);
  item.SetIsNew(true);
  item.SetIsCopied(true);
  item.SetRegistrationFlag(true);
  // Negative, distinct marker values make a dropped or swapped slot visible after a round trip.
  for (int i = 0; i < 4; ++i) item.SetMarkerValue(i, -1000 * (i + 1));
  item.SetFileName(QStringLiteral("写真 1.jpg"));
  item.SetPhotographer(QStringLiteral("山田"));
  item.SetCopiedName(QStringLiteral("001.jpg"));
  item.SetComment(QStringLiteral("基礎\r\n配筋"));
  item.SetModelName(QStringLiteral("Cam X"));
  item.SetISOText(QStringLiteral("200"));
  item.SetSourceID(QStringLiteral("src-9"));
  for (int t = 7; t <= 9; ++t) {
    item.SetRegistrationName(t, QStringLiteral("root%1").arg(t));
    item.SetRegistrationPath(t, QStringLiteral("root%1\\a\\b").arg(t));
  }
}

// Serialises the item into a fresh memory stream and returns the bytes.
QByteArray Written(const TCatalogItem& item) {
  core::TMemoryStream stream;
  item.WriteTo(stream);
  return stream.Data();
}

TEST(CatalogItemStream, RoundTripKeepsEveryField) {
  TCatalogItem original;
  FillAll(original);
  const QByteArray bytes = Written(original);
  core::TMemoryStream in(bytes);
  TCatalogItem copy;
  copy.ReadFrom(in);
  EXPECT_EQ(in.Position(), bytes.size());
  auto expected = original.Record();
  // The reserved word at bytes 4 to 7 is the only record difference allowed between the original
  // and the copy.
  std::memset(expected.data() + 4, 0, 4);  // the reserved word is written as 0
  EXPECT_EQ(copy.Record(), expected);
  EXPECT_EQ(copy.FileName(), original.FileName());
  EXPECT_EQ(copy.Photographer(), original.Photographer());
  EXPECT_EQ(copy.CopiedName(), original.CopiedName());
  EXPECT_EQ(copy.Comment(), original.Comment());
  EXPECT_EQ(copy.ModelName(), original.ModelName());
  EXPECT_EQ(copy.ISOText(), original.ISOText());
  EXPECT_EQ(copy.SourceID(), original.SourceID());
  for (int t = 7; t <= 9; ++t) {
    EXPECT_EQ(copy.RegistrationName(t), original.RegistrationName(t));
    EXPECT_EQ(copy.RegistrationPath(t), original.RegistrationPath(t));
  }
  // Writing the copy again gives the same bytes.
  EXPECT_EQ(Written(copy), bytes);
  // Layout: version, record size, record.
  int32_t version = 0;
  uint16_t size = 0;
  std::memcpy(&version, bytes.constData(), 4);
  std::memcpy(&size, bytes.constData() + 4, 2);
  // The layout is an int32 version (51), a uint16 record size (158) at offset 4, the 158-byte
  // record from offset 6, and then the strings.
  EXPECT_EQ(version, 51);
  EXPECT_EQ(size, 158);
}

// Consecutive records share the strings of fields they hold alike; each must still read back its
// own value: the same, one of the same length, a long one, none, and the same again.
TEST(CatalogItemStream, ConsecutiveRecordsReadBackTheirOwnSharedFields) {
  const QString longName = QString(300, u'写');
  // The list holds a repeat, a same-length change, a 300-character text, an empty text and an
  // earlier value again. The photographer takes the list in reverse, so the two fields change at
  // different records.
  const QString models[] = {QStringLiteral("Cam X"),
                            QStringLiteral("Cam X"),
                            QStringLiteral("Cam Y"),
                            longName,
                            QString(),
                            QStringLiteral("Cam Y")};
  core::TMemoryStream out;
  for (int i = 0; i < 6; ++i) {
    TCatalogItem item;
    FillAll(item);
    item.SetModelName(models[i]);
    item.SetPhotographer(models[5 - i]);
    item.SetRegistrationPath(9, models[i] + QStringLiteral("\\a"));
    item.WriteTo(out);
  }
  // All six records share one stream and are read back in the order they were written.
  out.SetPosition(0);
  for (int i = 0; i < 6; ++i) {
    TCatalogItem item;
    item.ReadFrom(out);
    EXPECT_EQ(item.ModelName(), models[i]) << i;
    EXPECT_EQ(item.Photographer(), models[5 - i]) << i;
    EXPECT_EQ(item.RegistrationPath(9), models[i] + QStringLiteral("\\a")) << i;
  }
}

// Builds an older-version stream by hand: version, size 158, the raw record, then six strings in a
// fixed order. The 7 to 9 registration names and paths are added only from version 50 on, and no
// source ID is written at all.
QByteArray OlderStream(int32_t version, const TCatalogItem& source) {
  core::TMemoryStream out;
  WriteValue<int32_t>(out, version);
  WriteValue<uint16_t>(out, 158);
  const auto record = source.Record();
  out.WriteBuffer(record.data(), 158);
  for (const QString& s : {source.FileName(), source.Photographer(), source.CopiedName(),
                           source.Comment(), source.ModelName(), source.ISOText()})
    WriteStreamString(out, s);
  if (version >= 50) {
    for (int t = 7; t <= 9; ++t) WriteStreamString(out, source.RegistrationName(t));
    for (int t = 7; t <= 9; ++t) WriteStreamString(out, source.RegistrationPath(t));
  }
  return out.Data();
}

TEST(CatalogItemStream, OlderVersionsLeaveLaterFieldsEmpty) {
  TCatalogItem source;
  FillAll(source);
  for (int32_t version : {49, 50}) {
    SCOPED_TRACE(version);
    const QByteArray bytes = OlderStream(version, source);
    core::TMemoryStream in(bytes);
    TCatalogItem item;
    item.ReadFrom(in);
    EXPECT_EQ(in.Position(), bytes.size());
    EXPECT_EQ(item.FileName(), source.FileName());
    EXPECT_EQ(item.ISOText(), source.ISOText());
    EXPECT_TRUE(item.SourceID().isEmpty());
    for (int t = 7; t <= 9; ++t) {
      // Version 49 carries no registrations and version 50 does. Neither carries a source ID, so
      // it stays empty in both cases.
      EXPECT_EQ(item.RegistrationName(t).isEmpty(), version == 49);
      EXPECT_EQ(item.RegistrationPath(t).isEmpty(), version == 49);
    }
  }
}

TEST(CatalogItemStream, DamagedStreamsRaiseWithoutCrash) {
  TCatalogItem source;
  FillAll(source);
  const QByteArray bytes = Written(source);
  // Every truncation, from an empty stream to one byte short, must raise ENorkaException, whether
  // it cuts the header, the record or a string.
  for (int cut = 0; cut < bytes.size(); ++cut) {
    core::TMemoryStream in(bytes.left(cut));
    TCatalogItem item;
    EXPECT_THROW(item.ReadFrom(in), ENorkaException) << cut;
  }
  // A record size other than 158, and a string length beyond any sane size.
  QByteArray wrongSize = bytes;
  // Byte 4 is the low byte of the record size, so this changes 158 into 159.
  wrongSize[4] = char(159);
  core::TMemoryStream in1(wrongSize);
  TCatalogItem a;
  EXPECT_THROW(a.ReadFrom(in1), ENorkaException);
  // Keeps the header and the record, then adds a first string length of 0x7FFFFFF0 with no text
  // after it.
  QByteArray hugeString = bytes.left(6 + 158);
  const int32_t huge = 0x7FFFFFF0;
  hugeString.append(reinterpret_cast<const char*>(&huge), 4);
  core::TMemoryStream in2(hugeString);
  TCatalogItem b;
  EXPECT_THROW(b.ReadFrom(in2), ENorkaException);
}

// Version 43 uses a field-by-field layout: ID, reserved word, file name, kind, size, file size, a
// date, retake flag, 28 correction bytes, orientation, 30 cache bytes, Exif state, the shooting
// date, six floats and four strings.
TEST(CatalogItemStream, LegacyLayoutReadsTheListedFacts) {
  core::TMemoryStream out;
  WriteValue<int32_t>(out, 43);
  WriteValue<int32_t>(out, 5);  // ID
  WriteValue<int32_t>(out, 0);  // reserved
  WriteStreamString(out, QStringLiteral("old.jpg"));
  WriteValue<uint8_t>(out, 1);  // kind
  WriteValue<int32_t>(out, 320);
  WriteValue<int32_t>(out, 240);
  WriteValue<uint32_t>(out, 999);
  WriteValue<double>(out, 40000.5);
  WriteValue<uint8_t>(out, 1);  // retake
  const QByteArray corr(28, char(0));
  out.WriteBuffer(corr.constData(), 28);
  WriteValue<uint16_t>(out, 3);  // orientation
  const QByteArray cache(30, char(0));
  out.WriteBuffer(cache.constData(), 30);
  WriteValue<uint8_t>(out, 1);  // Exif state
  WriteValue<double>(out, 40000.25);
  for (int i = 0; i < 6; ++i) WriteValue<float>(out, 1.0f);
  WriteStreamString(out, QStringLiteral("M"));
  WriteStreamString(out, QStringLiteral("100"));
  WriteStreamString(out, QStringLiteral("comment"));
  WriteStreamString(out, QStringLiteral("who"));
  core::TMemoryStream in(out.Data());
  TCatalogItem item;
  item.ReadFrom(in);
  // The legacy reader must consume exactly what was written, leaving no trailing bytes.
  EXPECT_EQ(in.Position(), out.Data().size());
  EXPECT_EQ(item.ItemID(), 5);
  EXPECT_EQ(item.FileName(), QStringLiteral("old.jpg"));
  EXPECT_EQ(item.Width(), 320);
  EXPECT_TRUE(item.RetakeRequest());
  EXPECT_EQ(item.Orientation(), 3);
  EXPECT_EQ(item.ShootingDate(), 40000.25);
  EXPECT_EQ(item.Comment(), QStringLiteral("comment"));
  EXPECT_EQ(item.Photographer(), QStringLiteral("who"));
}

// The record files itself in the shared calendar when registered, moves with its shooting date
// and leaves when it reaches the final state.
TEST(CatalogItem, CalendarRequests) {
  // The calendar root is shared and must be released at the end. The item lives in the inner block
  // so it is destroyed before the release.
  TCalendarRoot* root = AcquireCalendarRoot({}, 0);
  const auto changing = platform::TNamedEvent::Open(ExifDateChangingEventName());
  ASSERT_NE(changing, nullptr);
  // Filing happens outside the call. filed pumps events until the named event is no longer set and
  // returns whether that happened.
  auto filed = [&changing] { return test::PumpUntil([&] { return !changing->IsSet(); }); };
  const double first = EncodeCalendarDate(2009, 5, 10) + 0.5;
  const double second = EncodeCalendarDate(2009, 5, 11) + 0.5;
  {
    TCatalogItem item;
    item.SetShootingDate(first);
    EXPECT_FALSE(changing->IsSet());  // not in the calendar yet: nothing queued
    item.SetInCalendar(true);
    // The second call repeats the same value. The item must still end up filed under the first
    // day.
    item.SetInCalendar(true);
    ASSERT_TRUE(filed());
    TCalendar* firstDay = root->FindNode(false, first);
    EXPECT_EQ(item.CalendarDay(), firstDay);
    EXPECT_TRUE(firstDay->ContainsItem(&item));
    // Moving the shooting date to another day moves the item from the first day's node to the
    // second's.
    item.SetShootingDate(second);
    ASSERT_TRUE(filed());
    TCalendar* secondDay = root->FindNode(false, second);
    EXPECT_EQ(item.CalendarDay(), secondDay);
    EXPECT_FALSE(firstDay->ContainsItem(&item));
    EXPECT_TRUE(secondDay->ContainsItem(&item));
    // Setting the psDeleted state takes the item out of the calendar and clears its calendar day.
    item.SetPresence(psDeleted);
    ASSERT_TRUE(filed());
    EXPECT_FALSE(item.InCalendar());
    EXPECT_EQ(item.CalendarDay(), nullptr);
    EXPECT_FALSE(secondDay->ContainsItem(&item));
  }
  ReleaseCalendarRoot(root);
}

TEST(CatalogItem, CopyInfoFromKeepsOwnReservedAndResetsCacheState) {
  TCatalogItem source;
  FillAll(source);
  TCatalogItem target;
  target.SetReserved96(4242);
  target.SetInCalendar(false);
  // CopyInfoFrom copies the texts and facts but keeps the target's Reserved96. It resets the
  // thumbnail slots, sets FileChanged and ExifStale, leaves Reserved100 at -1, and clears the
  // retake request, the copied flag and name and marker 0 while marker 3 comes across.
  target.CopyInfoFrom(source);
  EXPECT_EQ(target.Reserved96(), 4242);
  EXPECT_EQ(target.Comment(), source.Comment());
  EXPECT_EQ(target.ShootingDate(), source.ShootingDate());
  EXPECT_EQ(target.Width(), 640);
  EXPECT_EQ(target.ThumbnailIndex(2), -1);
  EXPECT_EQ(target.ThumbnailState(2), 0);
  EXPECT_TRUE(target.FileChanged());
  EXPECT_TRUE(target.ExifStale());
  EXPECT_EQ(target.Reserved100(), -1);
  EXPECT_FALSE(target.RetakeRequest());  // registrations cleared
  EXPECT_TRUE(target.CopiedName().isEmpty());
  EXPECT_FALSE(target.IsCopied());
  EXPECT_EQ(target.MarkerValue(0), 0);
  EXPECT_EQ(target.MarkerValue(3), source.MarkerValue(3));
  EXPECT_FALSE(target.InCalendar());
}

// Records share a fixed set of locks. Two records on the same lock must still copy from one
// another (the lock is taken twice by one thread) and keep their own texts.
TEST(CatalogItem, CopyInfoFromBetweenRecordsOnTheSameLock) {
  std::vector<std::unique_ptr<TCatalogItem>> records;
  records.push_back(std::make_unique<TCatalogItem>());
  TCatalogItem* partner = nullptr;
  // Locks come from a pool of kLockCount. Up to 64 times that many records are created while
  // looking for one whose lock is the same object as the first record's.
  for (size_t i = 0; partner == nullptr && i < 64 * TCatalogItem::kLockCount; ++i) {
    records.push_back(std::make_unique<TCatalogItem>());
    if (&records.back()->ItemLock() == &records.front()->ItemLock()) partner = records.back().get();
  }
  ASSERT_NE(partner, nullptr);
  TCatalogItem& source = *records.front();
  FillAll(source);
  partner->SetComment(QStringLiteral("own"));
  partner->CopyInfoFrom(source);
  EXPECT_EQ(partner->Comment(), source.Comment());
  EXPECT_EQ(partner->Photographer(), source.Photographer());
  EXPECT_TRUE(partner->CopiedName().isEmpty());
  // The partner's copied name is cleared by the copy while the source keeps its own, so the two
  // records did not share a text.
  EXPECT_FALSE(source.CopiedName().isEmpty());
}

// Texts are written back exactly as they were read, also when a setter shared a text earlier
// whose stored form is those same bytes: a lone surrogate is stored as U+FFFD, and bytes of
// U+FFFD read later must give U+FFFD, not the surrogate.
TEST(CatalogItemStream, StoredBytesGiveTheirOwnTextAfterASurrogateWasShared) {
  TCatalogItem setter;
  // A lone high surrogate followed by x is returned unchanged in memory, but it is written to the
  // stream as U+FFFD.
  const QString surrogate = QString(QChar(0xD800)) + QStringLiteral("x");
  setter.SetPhotographer(surrogate);
  EXPECT_EQ(setter.Photographer(), surrogate);
  const QByteArray written = Written(setter);

  core::TMemoryStream in(written);
  TCatalogItem reader;
  reader.ReadFrom(in);
  EXPECT_EQ(reader.Photographer(), QString(QChar(0xFFFD)) + QStringLiteral("x"));
  // Writing the reader again must give the same bytes as the setter's stream.
  EXPECT_EQ(Written(reader), written);

  // Bytes that are no valid UTF-8 survive a read and a write unchanged.
  TCatalogItem raw;
  raw.SetModelName(QStringLiteral("M"));
  QByteArray bytes = Written(raw);
  // Strings are stored as a 4-byte little-endian length followed by their bytes. This finds the
  // one-byte model name "M".
  const int at = bytes.indexOf(QByteArray("\x01\x00\x00\x00M", 5));
  ASSERT_GE(at, 0);
  // Puts in a two-byte text, FF FE, which is not valid UTF-8, and adjusts the length prefix to 2.
  bytes.replace(at, 5, QByteArray("\x02\x00\x00\x00\xFF\xFE", 6));
  core::TMemoryStream damaged(bytes);
  TCatalogItem odd;
  odd.ReadFrom(damaged);
  // The stream written from the item must hold the same invalid bytes that were read.
  EXPECT_EQ(Written(odd), bytes);
}

// The comment and the copied name are kept apart from the record; clearing one keeps the other.
TEST(CatalogItem, CommentAndCopiedNameAreIndependent) {
  TCatalogItem item;
  item.SetComment(QStringLiteral("c"));
  item.SetCopiedName(QStringLiteral("n"));
  item.SetComment(QString());
  EXPECT_EQ(item.CopiedName(), QStringLiteral("n"));
  EXPECT_TRUE(item.Comment().isEmpty());
  item.SetComment(QStringLiteral("d"));
  // ClearAllRegistrations empties the copied name but leaves the comment "d" in place.
  item.ClearAllRegistrations();
  EXPECT_TRUE(item.CopiedName().isEmpty());
  EXPECT_EQ(item.Comment(), QStringLiteral("d"));
}

}  // namespace
}  // namespace marlo::engine
