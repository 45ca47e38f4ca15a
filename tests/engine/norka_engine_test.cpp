#include "engine/norka_engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/test_support.h"
#include "core/config_item.h"
#include "core/thread_master.h"
#include "platform/registry.h"

namespace marlo::engine {
namespace {

// Each test gets its own data home and registry, and leaves the engine stopped.
class NorkaEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FHome = test::MakeTempFolder(QStringLiteral("engine"));
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    qputenv("XDG_DATA_HOME", (FHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
  }
  void TearDown() override {
    try {
      StopEngine();
    } catch (...) {
    }
    qputenv("XDG_DATA_HOME", FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
  }
  QString FHome;
  QByteArray FOldData, FOldRegistry;
};

TEST_F(NorkaEngineTest, StartCreatesFoldersLoadsAndStartsStopSavesAndFrees) {
  // A stored setting is loaded at start.
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config"), true));
    reg.WriteInteger(QStringLiteral("CatalogSize"), 144);
  }
  ASSERT_EQ(NorkaConfig(), nullptr);
  StartEngine();
  ASSERT_NE(NorkaConfig(), nullptr);
  ASSERT_NE(NorkaThreadMaster(), nullptr);
  EXPECT_EQ(NorkaConfig()->CatalogSize(), 144);
  for (const char* sub : {"Data", "Folders", "XML"})
    EXPECT_TRUE(QDir(FHome + QStringLiteral("/data/Dunmarsh/marlo/") + QLatin1String(sub)).exists())
        << sub;

  NorkaConfig()->SetPreviewSize(222);
  StopEngine();
  EXPECT_EQ(NorkaConfig(), nullptr);
  EXPECT_EQ(NorkaThreadMaster(), nullptr);
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config")));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("PreviewSize")), 222);
}

TEST_F(NorkaEngineTest, DataFolderThatCannotBeCreatedGivesTheNestedMessage) {
  // A file where the vendor folder should be: no folder can be made below it.
  QDir().mkpath(FHome + QStringLiteral("/data"));
  ASSERT_TRUE(test::WriteWholeFile(FHome + QStringLiteral("/data/Dunmarsh"), "not a folder"));
  try {
    StartEngine();
    FAIL() << "StartEngine succeeded";
  } catch (const ENorkaEngineError& e) {
    const QString folder = FHome + QStringLiteral("/data/Dunmarsh/marlo/Data/");
    const QString inner =
        QStringLiteral(
            "NorkaDataFolder の初期化に失敗しました。\r\n\r\nENorkaEngineError\r\n"
            "データフォルダの作成に失敗しました。\r\n( %1 )\r\n")
            .arg(folder);
    const QString expected =
        QStringLiteral("NorkaEngine の初期化に失敗しました。\r\n\r\nENorkaEngineError\r\n%1\r\n")
            .arg(inner);
    EXPECT_EQ(e.Message(), expected);
  }
  // The configuration store was made before the failure; the masters never started.
  EXPECT_NE(NorkaConfig(), nullptr);
  EXPECT_EQ(NorkaThreadMaster(), nullptr);
}

TEST_F(NorkaEngineTest, LoadFailureIsSwallowedAndStopStillFreesAfterASaveFailure) {
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config"), true));
    reg.WriteString(QStringLiteral("SortUp"), QStringLiteral("wrong kind"));
  }
  StartEngine();  // the reading failure is not reported
  ASSERT_NE(NorkaConfig(), nullptr);
  EXPECT_NE(NorkaThreadMaster(), nullptr);

  // The registry folder becomes a file: saving fails, yet everything is freed.
  const QString registry = FHome + QStringLiteral("/registry");
  QDir(registry).removeRecursively();
  ASSERT_TRUE(test::WriteWholeFile(registry, "x"));
  try {
    StopEngine();
    FAIL() << "StopEngine succeeded";
  } catch (const ENorkaEngineError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
        "NorkaEngine のデータの保存に失敗しました。\r\n\r\nENorkaEngineError\r\n"
        "NorkaConfigItem のデータの保存に失敗しました。\r\n\r\nERegistryException\r\n")))
        << e.what();
  }
  EXPECT_EQ(NorkaConfig(), nullptr);
  EXPECT_EQ(NorkaThreadMaster(), nullptr);
}

TEST(EngineWrappersTest, FormatsAndPassThrough) {
  struct Case {
    void (*wrapper)(const ENorkaException&, const QString&);
    const char* expected;
  } cases[] = {
      {RaiseInitializeError, "C の初期化に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseFinalizeError, "C の解放に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseLoadError, "C のデータの読込に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseSaveError, "C のデータの保存に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseSetupError, "C のデータのセットアップに失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
  };
  for (const auto& c : cases) {
    try {
      RunEngineStep(
          QStringLiteral("C"), [] { throw ENorkaException(QStringLiteral("m")); }, c.wrapper);
      FAIL();
    } catch (const ENorkaEngineError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.expected));
    }
  }
  // Exceptions outside the common base pass unchanged.
  EXPECT_THROW(RunEngineStep(
                   QStringLiteral("C"), [] { throw std::runtime_error("x"); }, RaiseLoadError),
               std::runtime_error);
}

}  // namespace
}  // namespace marlo::engine
