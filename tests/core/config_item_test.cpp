/*
 * Tests the registry-backed configuration item, each test in its own empty registry folder. It
 * covers the defaults for a user with no stored key, and the exact set and order of values the
 * first save writes. It also covers a round trip of the value kinds, stored values rejected for
 * their size or range, and a wrong value kind raising an error. List subkeys are shown to be
 * rewritten whole, servers to be renamed or removed, and change subscribers to be called newest
 * first, with a throwing subscriber dropped. Last, one value is read from the local-machine hive
 * instead of the user's.
 */
#include "core/config_item.h"

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "core/errors.h"
#include "platform/registry.h"

namespace marlo::core {
namespace {

using platform::TRegistry;

// Values sit directly under this key, and the Photographers, Servers and Users lists are subkeys
// of it.
const QString kKey = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config");

class ConfigItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own registry folder through the environment variable, so no stored value
    // carries over between tests.
    qputenv("MARLO_REGISTRY_DIR", test::MakeTempFolder(QStringLiteral("cfg")).toLocal8Bit());
  }
  template <typename F>
  void WithKey(const QString& key, F&& body) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    body(reg);
    reg.CloseKey();
  }
};

TEST_F(ConfigItemTest, FreshUserGetsDefaultsAndFirstSaveWritesEverything) {
  TNorkaConfigItem config;
  config.LoadFromRegistry();  // no key: defaults stay
  EXPECT_EQ(config.ImageTypes(), 2);
  EXPECT_EQ(config.SortType(), 2);
  EXPECT_TRUE(config.SortUp());
  EXPECT_EQ(config.CatalogSize(), 80);
  EXPECT_EQ(config.InfoTypes(), 3);
  EXPECT_EQ(config.MakeCatalogOptions(), 5);
  EXPECT_EQ(config.TargetPanelW(), 280);
  EXPECT_EQ(config.ToolPanelW(), 350);
  EXPECT_EQ(config.PreviewSize(), 132);
  EXPECT_TRUE(config.PreviewShow());
  EXPECT_EQ(config.GuideName(), QStringLiteral("mirelune"));
  EXPECT_EQ(config.LastViewDate(), 0.0);
  // The folder getters end in fixed subfolders, and the group file lies inside the data folder.
  EXPECT_TRUE(config.GetDataFolder().endsWith(QStringLiteral("/Dunmarsh/marlo/Data")));
  EXPECT_TRUE(
      config.GetGroupFileName().endsWith(QStringLiteral("/Dunmarsh/marlo/Data/NorkaGroup.tdb")));
  EXPECT_TRUE(config.GetXMLFolder().endsWith(QStringLiteral("/Dunmarsh/marlo/XML")));

  // After a load that found no key, every value counts as known, so this first save writes all of
  // them.
  config.SaveToRegistry();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  const QStringList names = reg.GetValueNames();
  const QStringList expected = {"ImageTypes",
                                "SortType",
                                "SortUp",
                                "SortType2",
                                "SortUp2",
                                "CatalogSize",
                                "InfoTypes",
                                "MakeCatalogOptions",
                                "WindowPlacement",
                                "CatalogSize2",
                                "TargetPanelW",
                                "ToolPanelW",
                                "LastViewDate",
                                "NotShowCopiedFile",
                                "PreviewShow",
                                "PreviewSize",
                                "ShowFileInfo",
                                "ConfirmCopy",
                                "NeedFullExpand",
                                "UseTesmaroVersion",
                                "UseTesmaroEdition",
                                "LastShowWizardVersion",
                                "LastSHowWizardDateTime",
                                "GuideName",
                                "GuideMovieFirst",
                                "GuideMovieLeft",
                                "GuideMovieTop",
                                "GuideUse",
                                "SampleKoujiInported"};
  // The names are compared as an ordered list, so the save order is fixed, along with each name's
  // spelling and capitals exactly as they stand.
  EXPECT_EQ(names, expected);
  // These sizes fix the binary layouts: 44 bytes for the window placement, 2 for InfoTypes, and 8
  // for the double that holds the date.
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("WindowPlacement")), 44);
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("InfoTypes")), 2);
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("LastViewDate")), 8);
  // The three lists are stored as subkeys, not as values of this key.
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Photographers", "Servers", "Users"}));
}

TEST_F(ConfigItemTest, SaveAndLoadRoundTripEveryKind) {
  {
    TNorkaConfigItem config;
    config.LoadFromRegistry();  // a fresh user: every value is known, so every value is saved
    config.SetSortType(0);
    config.SetSortUp2(false);
    config.SetCatalogSize(120);
    // 0x2005 needs both bytes of the 2-byte InfoTypes value, so a value kept in one byte would
    // fail to round-trip.
    config.SetInfoTypes(0x2005);
    TWindowPlacement wp;
    wp.Length = 44;
    wp.ShowCmd = 3;
    // A negative left edge checks that the placement fields keep their sign through the binary
    // value.
    wp.NormalLeft = -8;
    wp.NormalBottom = 900;
    config.SetWindowPlacement(wp);
    config.SetCatalogSize2(4);
    config.SetLastViewDate(46000.5);
    config.SetUseTesmaroEdition(2);
    config.SetLastShowWizardVersion(QStringLiteral("1.2.3"));
    config.SetNeedFullExpand(true);
    config.AddPhotographer(QStringLiteral("山田"));
    config.AddPhotographer(QStringLiteral("佐藤"));
    config.SetServers({QStringLiteral("/srv/a")});
    config.SaveToRegistry();
  }
  TNorkaConfigItem config;
  config.LoadFromRegistry();
  EXPECT_EQ(config.SortType(), 0);
  EXPECT_FALSE(config.SortUp2());
  EXPECT_EQ(config.CatalogSize(), 120);
  EXPECT_EQ(config.InfoTypes(), 0x2005);
  EXPECT_EQ(config.GetWindowPlacement().NormalLeft, -8);
  EXPECT_EQ(config.GetWindowPlacement().NormalBottom, 900);
  EXPECT_EQ(config.CatalogSize2(), 4);
  EXPECT_DOUBLE_EQ(config.LastViewDate(), 46000.5);
  EXPECT_EQ(config.UseTesmaroEdition(), 2);
  EXPECT_EQ(config.LastShowWizardVersion(), QStringLiteral("1.2.3"));
  EXPECT_TRUE(config.NeedFullExpand());
  // Each name is added at the front, so the one added last (佐藤) is returned as the last
  // photographer.
  EXPECT_EQ(config.GetLastPhotographer(), QStringLiteral("佐藤"));
  QStringList servers;
  config.GetServers(servers);
  EXPECT_EQ(servers, QStringList{QStringLiteral("/srv/a")});
}

TEST_F(ConfigItemTest, StoredValuesThatAreRejected) {
  WithKey(kKey, [](TRegistry& reg) {
    // A catalog size of 0 is out of range and leaves the default of 80.
    reg.WriteInteger(QStringLiteral("CatalogSize"), 0);
    reg.WriteBinaryData(QStringLiteral("SortType"), "\x01\x00", 2);  // two bytes: ignored
    reg.WriteBinaryData(QStringLiteral("InfoTypes"), "\x07", 1);     // one byte: ignored
    // Three bytes instead of 44 are not taken, so the placement stays the all-zero default.
    reg.WriteBinaryData(QStringLiteral("WindowPlacement"), "\x01\x02\x03", 3);
    reg.WriteBool(QStringLiteral("NeedFullExpand"), true);  // but no GuideName
  });
  TNorkaConfigItem config;
  config.LoadFromRegistry();
  EXPECT_EQ(config.CatalogSize(), 80);
  EXPECT_EQ(config.SortType(), 2);
  EXPECT_EQ(config.InfoTypes(), 3);
  EXPECT_EQ(config.GetWindowPlacement(), TWindowPlacement{});
  // NeedFullExpand is stored as true, yet the item keeps false.
  EXPECT_FALSE(config.NeedFullExpand());

  WithKey(kKey, [](TRegistry& reg) { reg.WriteInteger(QStringLiteral("CatalogSize"), -4); });
  config.LoadFromRegistry();
  // A negative size is rejected as well. A second load of the same item does not disturb the
  // default of 80.
  EXPECT_EQ(config.CatalogSize(), 80);
}

TEST_F(ConfigItemTest, ValueOfTheWrongKindRaises) {
  WithKey(kKey,
          [](TRegistry& reg) { reg.WriteString(QStringLiteral("SortUp"), QStringLiteral("yes")); });
  TNorkaConfigItem config;
  // A string where a bool belongs raises an error, unlike the size and range rejections above,
  // which load silently.
  EXPECT_THROW(config.LoadFromRegistry(), platform::ERegistryException);
}

TEST_F(ConfigItemTest, ListSubkeysAreRewrittenWhole) {
  WithKey(kKey + QStringLiteral("\\Photographers"), [](TRegistry& reg) {
    // The entries are named Data_00 to Data_04, the same form the item's own saves use (see the
    // Servers check below).
    for (int i = 0; i < 5; ++i)
      reg.WriteString(QStringLiteral("Data_%1").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("old%1").arg(i));
  });
  TNorkaConfigItem config;
  config.LoadFromRegistry();
  QStringList list;
  config.GetPhotographers(list);
  EXPECT_EQ(list.size(), 5);

  // Moving an entry to the front keeps one copy of it.
  config.AddPhotographer(QStringLiteral("old3"));
  config.GetPhotographers(list);
  EXPECT_EQ(list, (QStringList{"old3", "old0", "old1", "old2", "old4"}));
  config.AddPhotographer(QString());
  // An empty name is not added, so old3 stays at the front.
  EXPECT_EQ(config.GetLastPhotographer(), QStringLiteral("old3"));

  config.SetServers({"A", "B"});
  config.SaveToRegistry();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Servers")));
  // The rewritten list is numbered from Data_00 in list order.
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Data_00", "Data_01"}));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Data_01")), QStringLiteral("B"));
  reg.CloseKey();

  config.SetServers({"A"});
  config.SaveToRegistry();
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Servers")));
  // After the list shrinks, the old Data_01 is gone, so the subkey is replaced whole rather than
  // overwritten entry by entry.
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Data_00"}));
}

TEST_F(ConfigItemTest, ReplaceServer) {
  TNorkaConfigItem config;
  struct Case {
    QStringList before;
    QString oldName, newName;
    QStringList after;
  } cases[] = {
      {{"a", "b", "a"}, "a", "c", {"c", "b", "c"}},
      {{"a", "b", "a"}, "a", "", {"b"}},
      {{"a", "b"}, "", "x", {"a", "b"}},
      {{"a", "b"}, "a", "a", {"a", "b"}},
      {{"A", "b"}, "a", "z", {"A", "b"}},
  };
  // The same item is reused, and SetServers replaces its whole list for each case. Every exact
  // match is replaced ({a,b,a} becomes {c,b,c}), and an empty new name removes every match
  // ({a,b,a} becomes {b}). An empty old name or equal names change nothing. Matching is
  // case-sensitive, so 'a' leaves 'A' alone.
  for (const auto& c : cases) {
    config.SetServers(c.before);
    config.ReplaceServer(c.oldName, c.newName);
    QStringList out;
    config.GetServers(out);
    EXPECT_EQ(out, c.after) << c.before.join(',').toStdString() << " " << c.oldName.toStdString();
  }
}

TEST_F(ConfigItemTest, ChangeNotificationOrderAndFailingSubscriberDropped) {
  TNorkaConfigItem config;
  std::vector<QString> calls;
  config.AddChangedEvent(
      [&](TNorkaConfigItem&, TConfigChangeType t) {
        calls.push_back("first:" + ConfigChangeTypeName(int(t)));
      },
      "one");
  config.AddChangedEvent(
      [&](TNorkaConfigItem&, TConfigChangeType) {
        calls.push_back("bad");
        throw ENorkaEngineError(QStringLiteral("boom"));
      },
      "two");
  config.AddChangedEvent([&](TNorkaConfigItem&, TConfigChangeType) { calls.push_back("third"); },
                         "three");

  config.SetCatalogSize(80);  // unchanged: nothing
  EXPECT_TRUE(calls.empty());
  config.SetSortUp(false);
  // Subscribers run newest first. The throwing one does not stop the call or the first subscriber;
  // it is removed, which leaves 2. A SortUp change is reported with the SortType change kind.
  EXPECT_EQ(calls, (std::vector<QString>{"third", "bad", "first:SortType"}));
  EXPECT_EQ(config.ChangedEventCount(), 2);
  calls.clear();
  config.SetCatalogSize(90);
  // The dropped subscriber is no longer called, and the other two keep their order.
  EXPECT_EQ(calls, (std::vector<QString>{"third", "first:CatalogSize"}));
  // View settings do not notify.
  calls.clear();
  config.SetPreviewSize(10);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ConfigItemTest, SamplePhotoComesFromTheMachineHive) {
  TNorkaConfigItem config;
  // Nothing is stored in the machine hive yet, so an empty string comes back.
  EXPECT_EQ(config.GetSamplePhoto(), QString());
  TRegistry machine(platform::TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), true));
  machine.WriteString(QStringLiteral("SamplePhoto"), QStringLiteral("/opt/marlo/sample"));
  machine.CloseKey();
  // The same item sees a value written after it was created, so the lookup happens on each call.
  EXPECT_EQ(config.GetSamplePhoto(), QStringLiteral("/opt/marlo/sample"));
}

}  // namespace
}  // namespace marlo::core
