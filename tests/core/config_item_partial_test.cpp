// A load that did not run, or could not take every stored value, must never cost the user the
// settings that are stored: the store writes back only what it read (or found missing) and what
// the program set since.
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "core/config_item.h"
#include "platform/registry.h"

namespace marlo::core {
namespace {

using platform::TRegistry;

// The config item keeps its values here in the current-user hive, with one subkey for each list.
const QString kKey = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config");

// Each test starts from a saved store of non-default values, so any value lost on the way comes
// back as a default and shows.
class ConfigItemPartialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry's files go to a temporary folder named through the environment variable, so the
    // user's real settings are never touched.
    qputenv("MARLO_REGISTRY_DIR", test::MakeTempFolder(QStringLiteral("cfgp")).toLocal8Bit());
    // The user's settings as an earlier run saved them.
    TNorkaConfigItem config;
    // Loading first makes every value known, so the save below writes all of them.
    config.LoadFromRegistry();
    config.SetSortType(1);
    config.SetCatalogSize(150);
    config.SetPreviewSize(99);
    config.SetTargetPanelW(321);
    config.SetLastViewDate(45123.5);
    config.SetGuideName(QStringLiteral("guide"));
    config.SetShowFileInfo(false);
    TWindowPlacement wp;
    wp.Length = 44;
    wp.NormalLeft = 10;
    wp.NormalRight = 810;
    config.SetWindowPlacement(wp);
    // Names are added as C, B, A. Each one is added at the front, so the stored lists read A, B,
    // C.
    for (const char* name : {"C", "B", "A"}) {
      config.AddPhotographer(QString::fromLatin1(name));
      config.AddUser(QStringLiteral("user ") + QString::fromLatin1(name));
    }
    config.SetServers({QStringLiteral("/srv/one"), QStringLiteral("/srv/two")});
    config.SaveToRegistry();
  }

  // These are the raw bytes of the current-user hive file. Comparing them before and after a save
  // shows whether the save changed anything.
  static QByteArray HiveBytes() {
    return test::ReadWholeFile(TRegistry::HiveFileName(platform::TRootKey::HKEY_CURRENT_USER));
  }

  template <typename F>
  static void WithKey(const QString& key, F&& body) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    body(reg);
    reg.CloseKey();
  }

  // Returns the values of a list subkey in GetValueNames order, with '?' for any value that is not
  // a string. A missing subkey gives an empty list.
  static QStringList StoredList(const QString& subkey) {
    TRegistry reg;
    QStringList out;
    if (!reg.OpenKeyReadOnly(kKey + QLatin1Char('\\') + subkey)) return out;
    for (const QString& name : reg.GetValueNames())
      out << (reg.GetDataType(name) == platform::TRegDataType::rdString ? reg.ReadString(name)
                                                                        : QStringLiteral("?"));
    return out;
  }
};

TEST_F(ConfigItemPartialTest, SaveWithoutLoadKeepsStoredSettingsAndWritesWhatWasSet) {
  // As after a start that failed once the store existed: it was never loaded.
  const QByteArray before = HiveBytes();
  {
    TNorkaConfigItem config;
    config.SaveToRegistry();
  }
  // An item that was never loaded and never set has nothing it may write, so the hive must be
  // byte-identical.
  EXPECT_EQ(HiveBytes(), before);

  TNorkaConfigItem config;
  TWindowPlacement wp;
  wp.Length = 44;
  wp.NormalLeft = 20;
  config.SetWindowPlacement(wp);  // the window's placement at close
  config.SetSortUp2(false);
  // Only the two values set in this session are written. Everything else must survive as SetUp
  // saved it.
  config.SaveToRegistry();

  TNorkaConfigItem reread;
  reread.LoadFromRegistry();
  EXPECT_EQ(reread.GetWindowPlacement().NormalLeft, 20);
  EXPECT_FALSE(reread.SortUp2());
  // SortType was never set here, yet it reads 1 from SetUp's save rather than its default of 2.
  EXPECT_EQ(reread.SortType(), 1);
  EXPECT_EQ(reread.CatalogSize(), 150);
  EXPECT_EQ(reread.PreviewSize(), 99);
  EXPECT_EQ(reread.GuideName(), QStringLiteral("guide"));
  EXPECT_EQ(StoredList(QStringLiteral("Photographers")), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(StoredList(QStringLiteral("Users")), (QStringList{"user A", "user B", "user C"}));
  EXPECT_EQ(StoredList(QStringLiteral("Servers")), (QStringList{"/srv/one", "/srv/two"}));
}

TEST_F(ConfigItemPartialTest, ValueOfTheWrongKindIsSkippedAndLeftAsStored) {
  // One value of each group stored in a form the store cannot take, placed before the others.
  struct Case {
    const char* name;
    // Each case overwrites one stored value with a different kind, or with an out-of-range number.
    std::function<void(TRegistry&)> spoil;
  } cases[] = {
      {"SortType", [](TRegistry& r) { r.WriteInteger(QStringLiteral("SortType"), 0); }},
      {"SortUp",
       [](TRegistry& r) { r.WriteString(QStringLiteral("SortUp"), QStringLiteral("no")); }},
      {"WindowPlacement",
       [](TRegistry& r) { r.WriteString(QStringLiteral("WindowPlacement"), QStringLiteral("x")); }},
      {"TargetPanelW", [](TRegistry& r) { r.WriteFloat(QStringLiteral("TargetPanelW"), 1.5); }},
      {"InfoTypes",
       [](TRegistry& r) { r.WriteBinaryData(QStringLiteral("InfoTypes"), "\x07", 1); }},
      {"CatalogSize", [](TRegistry& r) { r.WriteInteger(QStringLiteral("CatalogSize"), -3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs again, so each case starts from the full saved store with only its own value
    // spoilt.
    SetUp();
    WithKey(kKey, c.spoil);
    // This snapshot is taken after spoiling, so the save at the end must keep the spoilt value
    // exactly as found.
    const QByteArray stored = HiveBytes();

    TNorkaConfigItem config;
    try {
      // Some cases throw and others are only rejected. Either way the checks below show the
      // remaining values were still loaded.
      config.LoadFromRegistry();
    } catch (const platform::ERegistryException&) {
      // reported, as the registry does; everything else is still loaded
    }
    EXPECT_EQ(config.PreviewSize(), 99);
    EXPECT_EQ(config.GuideName(), QStringLiteral("guide"));
    EXPECT_FALSE(config.ShowFileInfo());
    EXPECT_DOUBLE_EQ(config.LastViewDate(), 45123.5);
    QStringList list;
    config.GetPhotographers(list);
    EXPECT_EQ(list, (QStringList{"A", "B", "C"}));
    config.GetServers(list);
    EXPECT_EQ(list, (QStringList{"/srv/one", "/srv/two"}));

    // Saved unchanged: the file is the same, the spoilt value included.
    config.SaveToRegistry();
    // Nothing was set and the spoilt value was never taken, so the save must leave the hive
    // byte-identical.
    EXPECT_EQ(HiveBytes(), stored);
  }
}

TEST_F(ConfigItemPartialTest, WrongKindRaisesAfterTheRestIsLoaded) {
  // A string is stored where ImageTypes is kept as a binary byte, per the check at the end of this
  // test.
  WithKey(kKey,
          [](TRegistry& r) { r.WriteString(QStringLiteral("ImageTypes"), QStringLiteral("2")); });
  TNorkaConfigItem config;
  EXPECT_THROW(config.LoadFromRegistry(), platform::ERegistryException);
  // The load throws, but ImageTypes keeps its default of 2, and the values read after it still
  // come from the store.
  EXPECT_EQ(config.ImageTypes(), 2);  // its default for this session
  EXPECT_EQ(config.SortType(), 1);
  EXPECT_EQ(config.GetWindowPlacement().NormalRight, 810);

  // Once the program sets it, the value is written in its own kind.
  config.SetImageTypes(2);
  config.SaveToRegistry();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  // The value the program set replaces the stored string and is saved as a single byte.
  EXPECT_EQ(reg.ReadBinary(QStringLiteral("ImageTypes")), QByteArray("\x02", 1));
}

TEST_F(ConfigItemPartialTest, UnreadableListEntryKeepsTheStoredListUntilTheListChanges) {
  // An integer is stored as Data_01, the second photographer, where a string is expected.
  WithKey(kKey + QStringLiteral("\\Photographers"),
          [](TRegistry& r) { r.WriteInteger(QStringLiteral("Data_01"), 5); });
  TNorkaConfigItem config;
  EXPECT_THROW(config.LoadFromRegistry(), platform::ERegistryException);
  QStringList list;
  config.GetPhotographers(list);
  // The unreadable entry is left out of the list in memory, so B is gone.
  EXPECT_EQ(list, (QStringList{"A", "C"}));
  config.GetUsers(list);
  EXPECT_EQ(list, (QStringList{"user A", "user B", "user C"}));

  config.AddUser(QStringLiteral("user D"));
  config.SaveToRegistry();
  // Only Users changed, so only that subkey is rewritten. Photographers stays as stored, with the
  // integer shown as '?'.
  EXPECT_EQ(StoredList(QStringLiteral("Photographers")), (QStringList{"A", "?", "C"}));
  EXPECT_EQ(StoredList(QStringLiteral("Users")),
            (QStringList{"user D", "user A", "user B", "user C"}));

  config.AddPhotographer(QStringLiteral("D"));
  config.SaveToRegistry();
  // Once the photographer list changes, it is written whole from memory, and the unreadable entry
  // is no longer stored.
  EXPECT_EQ(StoredList(QStringLiteral("Photographers")), (QStringList{"D", "A", "C"}));
}

TEST_F(ConfigItemPartialTest, HundredThousandPhotographersRoundTrip) {
  // Names pass two digits: width 2 gives Data_00 to Data_99, then Data_100 onward.
  const int count = 100000;
  const auto name = [](int i) { return QStringLiteral("撮影者%1").arg(i); };
  WithKey(kKey + QStringLiteral("\\Photographers"), [&](TRegistry& r) {
    for (int i = 0; i < count; ++i)
      r.WriteString(QStringLiteral("Data_%1").arg(i, 2, 10, QLatin1Char('0')), name(i));
  });
  {
    TNorkaConfigItem config;
    config.LoadFromRegistry();
    // Adding an existing name moves it to the front, so the list becomes 5, 0, 1, 2, 3, 4, 6, 7,
    // and so on, and keeps all 100000 entries.
    config.AddPhotographer(name(5));
    config.SaveToRegistry();
  }
  TNorkaConfigItem config;
  config.LoadFromRegistry();
  QStringList list;
  config.GetPhotographers(list);
  ASSERT_EQ(list.size(), count);
  EXPECT_EQ(list[0], name(5));
  // For i from 1 to 5, entry i holds name(i - 1); from 6 on it holds name(i). For example, list[3]
  // is name(2) and list[6] is name(6).
  for (int i = 1; i < count; ++i) ASSERT_EQ(list[i], name(i < 6 ? i - 1 : i)) << i;
}

}  // namespace
}  // namespace marlo::core
