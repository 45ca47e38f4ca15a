/*
 * Tests TKoujiItems apart from file recovery. Saving and loading keep every field and the current
 * project. New IDs are the MD5 hex of the name and a millisecond timestamp, with a numbered suffix
 * on collision. FindKoujiItem matches names and paths by fixed rules, and null arguments raise
 * wrapped messages. Loading drops deleted records and places the current one, and legacy server
 * entries become projects. The helpers serialize to and from memory streams, and HandList writes
 * lists field by field so deletion flags and saved indexes can be set freely.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <vector>

#include "common/test_support.h"
#include "core/ansi.h"
#include "core/config_item.h"
#include "core/errors.h"
#include "core/stream.h"
#include "engine/item_stream_io.h"
#include "engine/kouji_items.h"

namespace marlo::engine {
namespace {

using core::TMemoryStream;

QString Md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Returns what ListupItems reports, which the tests below show leaves out deleted projects.
std::vector<TKoujiItem*> Live(const TKoujiItems& items) {
  std::vector<TKoujiItem*> list;
  items.ListupItems(&list);
  return list;
}

QByteArray Saved(const TKoujiItems& items) {
  TMemoryStream stream;
  items.SaveToStream(&stream);
  return stream.Data();
}

void LoadBytes(TKoujiItems& items, const QByteArray& bytes) {
  TMemoryStream stream(bytes);
  items.LoadFromStream(&stream);
}

TEST(KoujiItemsTest, SaveAndLoadKeepEveryFieldAndTheCurrentProject) {
  const QString folder = test::MakeTempFolder(QStringLiteral("kouji"));
  const QString file = folder + QStringLiteral("/NorkaSubData.tdb");
  TKoujiItems items;
  // With true, FindKoujiItem creates and returns a project when none matches.
  TKoujiItem* a = items.FindKoujiItem(QStringLiteral("現場A"), QStringLiteral("/photos/a/"), true,
                                      QStringLiteral("現場A"));
  TKoujiItem* b =
      items.FindKoujiItem(QStringLiteral("Site B"), QString(), true, QStringLiteral("Root B\\"));
  // A name byte that is not UTF-8 survives the narrow encoding unchanged.
  const QString odd = core::AnsiToString(QByteArray("bad\xff", 4));
  TKoujiItem* c = items.FindKoujiItem(odd, QStringLiteral("/x"), true, odd);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->SourcePath(), QStringLiteral("/photos/a"));  // one trailing delimiter is stripped
  // A trailing backslash is stripped the same way as a slash.
  EXPECT_EQ(b->ServerPath(), QStringLiteral("Root B"));
  items.SetCurrent(b);
  // b is made current so the test can check that the saved current index survives.
  items.SaveToFile(file);

  TKoujiItems loaded;
  loaded.LoadFromFile(file);
  const auto list = Live(loaded);
  ASSERT_EQ(list.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const TKoujiItem* want = std::vector<TKoujiItem*>{a, b, c}[i];
    EXPECT_EQ(list[i]->KoujiName(), want->KoujiName());
    EXPECT_EQ(list[i]->SourcePath(), want->SourcePath());
    EXPECT_EQ(list[i]->ServerPath(), want->ServerPath());
    EXPECT_EQ(list[i]->ID(), want->ID());
    EXPECT_FALSE(list[i]->Deleted());
  }
  EXPECT_EQ(loaded.Current(), list[1]);
  // The reloaded list serializes to the same bytes as the original.
  EXPECT_EQ(Saved(loaded), Saved(items));
}

TEST(KoujiItemsTest, IdentifiersAreMd5OfNameAndTimeAndStayUnique) {
  TKoujiItems items;
  const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
  TKoujiItem* made =
      items.FindKoujiItem(QStringLiteral("工事"), QString(), true, QStringLiteral("工事"));
  // A newly made project's ID is 32 lower-case hex digits.
  EXPECT_TRUE(hex32.match(made->ID()).hasMatch()) << made->ID().toStdString();

  const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5, 6));
  // The seed is the name followed by the time as eight date digits, a dash, six time digits, a dot
  // and three millisecond digits, encoded as UTF-8.
  const QByteArray seed = QStringLiteral("工事20240102-030405.006").toUtf8();
  const QString first = items.CreateNewID(QStringLiteral("工事"), when);
  EXPECT_EQ(first, Md5Hex(seed));
  // Two projects of one name within one millisecond: the seed gets "-1", then "-2".
  made->SetID(first);
  const QString second = items.CreateNewID(QStringLiteral("工事"), when);
  EXPECT_EQ(second, Md5Hex(seed + "-1"));
  TKoujiItem* other = items.FindKoujiItem(QStringLiteral("x"), QString(), true, QString());
  other->SetID(second);
  other->SetDeleted(true);  // deleted records still hold their ID
  EXPECT_EQ(items.CreateNewID(QStringLiteral("工事"), when), Md5Hex(seed + "-2"));
  // FindByID still finds deleted records.
  EXPECT_EQ(items.FindByID(second), other);
  EXPECT_EQ(items.FindByID(second.toUpper()), nullptr);  // IDs compare exactly
}

TEST(KoujiItemsTest, FindKoujiItemMatchesIgnoringAsciiCaseAndOneTrailingDelimiter) {
  TKoujiItems items;
  TKoujiItem* made = items.FindKoujiItem(QStringLiteral("Site"), QStringLiteral("/Photos/In"), true,
                                         QStringLiteral("Site"));
  EXPECT_EQ(items.Current(), nullptr);  // making a project never makes it current
  // Matching ignores ASCII case in all three fields and strips one trailing slash or backslash
  // from each path. Two delimiters, a shorter source path or a different server path do not match.
  struct TCase {
    const char* Name;
    const char* Source;
    const char* Server;
    bool Found;
  } cases[] = {
      {"Site", "/Photos/In", "Site", true},    {"SITE", "/photos/in/", "site\\", true},
      {"Site", "/Photos/In//", "Site", false}, {"Site", "/Photos", "Site", false},
      {"Site", "/Photos/In", "Other", false},  {"Sit\xd0\xb5", "/Photos/In", "Site", false},
  };
  for (const TCase& c : cases) {
    // Passing false makes a miss return null instead of creating a project.
    TKoujiItem* found = items.FindKoujiItem(QString::fromUtf8(c.Name), QString::fromUtf8(c.Source),
                                            false, QString::fromUtf8(c.Server));
    EXPECT_EQ(found, c.Found ? made : nullptr) << c.Name << " " << c.Source << " " << c.Server;
  }
  // Letters beyond ASCII keep their case: a full-width "Ａ" is not "ａ".
  items.FindKoujiItem(QStringLiteral("Ａ"), QString(), true, QString());
  EXPECT_EQ(items.FindKoujiItem(QStringLiteral("ａ"), QString(), false, QString()), nullptr);

  EXPECT_TRUE(items.IsExistsKoujiName(QStringLiteral("sItE")));
  // A deleted project no longer counts for name checks or lookups.
  made->SetDeleted(true);
  EXPECT_FALSE(items.IsExistsKoujiName(QStringLiteral("Site")));
  EXPECT_EQ(items.FindKoujiItem(QStringLiteral("Site"), QStringLiteral("/Photos/In"), false,
                                QStringLiteral("Site")),
            nullptr);
  // Creating again after the deletion makes a separate project with a fresh ID.
  TKoujiItem* again = items.FindKoujiItem(QStringLiteral("Site"), QStringLiteral("/Photos/In"),
                                          true, QStringLiteral("Site"));
  EXPECT_NE(again, made);
  EXPECT_NE(again->ID(), made->ID());
  // Count includes the deleted project. The live list holds only the full-width project and
  // "again", in creation order.
  EXPECT_EQ(items.Count(), 3);
  const auto list = Live(items);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], again);
}

TEST(KoujiItemsTest, MissingStreamsAndListsRaiseWrappedMessages) {
  TKoujiItems items;
  try {
    items.ListupItems(nullptr);
    FAIL();
  } catch (const EKoujiItemsError& e) {
    // Messages take the form "EKoujiItemsError Raised in TKoujiItems.<method> (<detail>)".
    EXPECT_EQ(
        e.Message(),
        QStringLiteral("EKoujiItemsError Raised in TKoujiItems.ListupItems (RetList is nil)"));
  }
  try {
    items.SaveToStream(nullptr);
    FAIL();
  } catch (const EKoujiItemsError& e) {
    EXPECT_EQ(
        e.Message(),
        QStringLiteral("EKoujiItemsError Raised in TKoujiItems.SaveToStream (Stream is nil)"));
  }
}

// Writes a list by hand: each record is (name, deleted); current is the saved index.
QByteArray HandList(const std::vector<std::pair<QString, uint8_t>>& records, int32_t current) {
  // Writes the list header: signature, version 1, record count and saved current index. Each
  // record then has version 0xA001, the MD5 hex of the name as its ID, no source path and the name
  // as its server path.
  TMemoryStream s;
  WriteValue<uint32_t>(s, 0xC08BA001);
  WriteValue<uint16_t>(s, 1);
  WriteValue<int32_t>(s, static_cast<int32_t>(records.size()));
  WriteValue<int32_t>(s, current);
  for (const auto& [name, deleted] : records) {
    WriteValue<uint16_t>(s, 0xA001);
    WriteStreamString(s, Md5Hex(name.toUtf8()));
    WriteStreamString(s, name);
    WriteStreamString(s, QString());
    WriteStreamString(s, name);
    WriteValue<uint8_t>(s, deleted);
  }
  return s.Data();
}

TEST(KoujiItemsTest, LoadingDropsDeletedRecordsAndPlacesTheCurrentProject) {
  // The saved index counts every record in the file, deleted ones included. When it points at a
  // dropped record, is negative or lies past the end, the first remaining record becomes current.
  // With nothing left there is no current project.
  struct TCase {
    std::vector<uint8_t> Deleted;
    int32_t SavedCurrent;
    std::vector<QString> Remaining;
    QString Current;
  } cases[] = {
      {{0, 1, 0}, 2, {"A", "C"}, "C"},  // the index counts the dropped record
      {{0, 1, 0}, 1, {"A", "C"}, "A"},  // index at a deleted record: the first is current
      {{0, 0, 0}, -1, {"A", "B", "C"}, "A"},
      {{0, 0, 0}, 7, {"A", "B", "C"}, "A"},
      {{1, 1, 1}, 0, {}, ""},
      {{0, 2, 0}, 2, {"A", "C"}, "C"},  // any flag other than 0 means deleted
  };
  const QString names[] = {"A", "B", "C"};
  for (const TCase& c : cases) {
    std::vector<std::pair<QString, uint8_t>> records;
    for (size_t i = 0; i < c.Deleted.size(); ++i) records.emplace_back(names[i], c.Deleted[i]);
    TKoujiItems items;
    LoadBytes(items, HandList(records, c.SavedCurrent));
    std::vector<QString> got;
    for (TKoujiItem* item : Live(items)) got.push_back(item->KoujiName());
    EXPECT_EQ(got, c.Remaining) << c.SavedCurrent;
    EXPECT_EQ(items.Current() ? items.Current()->KoujiName() : QString(), c.Current);
  }
}

TEST(KoujiItemsTest, DeletionMarksAreSavedAndTheNextLoadDropsThem) {
  const QString file = test::MakeTempFolder(QStringLiteral("kouji")) + QStringLiteral("/l.tdb");
  TKoujiItems items;
  for (const char* name : {"A", "B", "C"})
    items.FindKoujiItem(QString::fromLatin1(name), QString(), true, QString::fromLatin1(name));
  TKoujiItem* b = items.FindKoujiItem(QStringLiteral("B"), QString(), false, QStringLiteral("B"));
  b->SetDeleted(true);
  // The current project is the deleted one, so the saved index points at a record that the next
  // load drops.
  items.SetCurrent(b);
  items.SaveToFile(file);
  // The deleted record is written like the others, with its flag.
  const QByteArray bytes = test::ReadWholeFile(file);
  TMemoryStream probe(bytes);
  // Skips the 4-byte signature and the 2-byte version to read the record count and the saved
  // current index: 3 records written, B at index 1.
  probe.SetPosition(6);
  EXPECT_EQ(ReadValue<int32_t>(probe), 3);
  EXPECT_EQ(ReadValue<int32_t>(probe), 1);

  TKoujiItems loaded;
  loaded.LoadFromFile(file);
  EXPECT_EQ(loaded.Count(), 2);
  // B is dropped, so A, the first remaining record, becomes current.
  EXPECT_EQ(loaded.Current()->KoujiName(), QStringLiteral("A"));
  EXPECT_EQ(loaded.FindByID(b->ID()), nullptr);
}

TEST(KoujiItemsTest, LoadingAppendsToWhatIsInMemory) {
  TKoujiItems items;
  items.FindKoujiItem(QStringLiteral("X"), QString(), true, QString());
  // X is already in memory, so the list holds X, A and B. Index 1 counts only the loaded records,
  // so it selects B rather than A.
  LoadBytes(items, HandList({{"A", 0}, {"B", 0}}, 1));
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Current()->KoujiName(), QStringLiteral("B"));
  // The saved index names the current record even when one was current before; without a
  // saved current the one in memory stays.
  for (const bool throughFile : {false, true}) {
    // Through a stream and through a file alike, a saved index of 0 replaces the current project,
    // while -1 leaves Y current.
    for (const int32_t savedCurrent : {0, -1}) {
      TKoujiItems other;
      other.SetCurrent(other.FindKoujiItem(QStringLiteral("Y"), QString(), true, QString()));
      const QByteArray bytes = HandList({{"A", 0}}, savedCurrent);
      if (throughFile) {
        const QString file = test::MakeTempFolder() + QStringLiteral("/l.tdb");
        ASSERT_TRUE(test::WriteWholeFile(file, bytes));
        other.LoadFromFile(file);
      } else {
        LoadBytes(other, bytes);
      }
      EXPECT_EQ(other.Count(), 2);
      EXPECT_EQ(other.Current()->KoujiName(),
                savedCurrent == 0 ? QStringLiteral("A") : QStringLiteral("Y"));
    }
  }
}

TEST(KoujiItemsTest, LegacyServersBecomeProjectsOnlyWhenTheListIsEmpty) {
  core::TNorkaConfigItem config;
  // One entry is empty, and the last differs from the first only in ASCII case.
  config.SetServers(
      {QStringLiteral("Root1"), QString(), QStringLiteral("Root2"), QStringLiteral("root1")});
  TKoujiItems items;
  // Converting an empty list creates one project per distinct entry, each named after its entry
  // with the same server path and no source path, and makes the first project current.
  ConvertMarloKoujiData(items, config);
  const auto list = Live(items);
  ASSERT_EQ(list.size(), 2u);  // the empty entry is skipped, "root1" matches "Root1"
  EXPECT_EQ(list[0]->KoujiName(), QStringLiteral("Root1"));
  EXPECT_EQ(list[0]->ServerPath(), QStringLiteral("Root1"));
  EXPECT_EQ(list[0]->SourcePath(), QString());
  EXPECT_EQ(list[1]->KoujiName(), QStringLiteral("Root2"));
  EXPECT_EQ(items.Current(), list[0]);

  // A list with records (even deleted ones only) is left alone.
  TKoujiItems deletedOnly;
  deletedOnly.FindKoujiItem(QStringLiteral("Gone"), QString(), true, QString())->SetDeleted(true);
  // Count includes deleted records, so a list holding only a deleted project is not converted.
  ConvertMarloKoujiData(deletedOnly, config);
  EXPECT_EQ(deletedOnly.Count(), 1);

  TKoujiItems none;
  core::TNorkaConfigItem empty;
  ConvertMarloKoujiData(none, empty);
  EXPECT_FALSE(none.HasItems());
  EXPECT_EQ(none.Current(), nullptr);
}

}  // namespace
}  // namespace marlo::engine
