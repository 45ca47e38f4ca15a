// The system's registry behind TRegistry, which the program uses on Windows when no hive folder
// is set. The test works in a key of its own below HKEY_CURRENT_USER\Software and deletes it, and
// checks through the Win32 functions themselves that the values are really there.
#include "platform/registry.h"  // before the system's macros of the same names as its roots

#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QString>
#include <cstring>

namespace marlo::platform {
namespace {

// Unsets MARLO_REGISTRY_DIR for the test and deletes the test's key before and after.
class SystemRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedDir = qgetenv("MARLO_REGISTRY_DIR");
    qunsetenv("MARLO_REGISTRY_DIR");
    FKey = QStringLiteral("Software\\marlo-test-%1").arg(QCoreApplication::applicationPid());
    RegDeleteTreeW(HKEY_CURRENT_USER, FKey.toStdWString().c_str());
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, FKey.toStdWString().c_str());
    qputenv("MARLO_REGISTRY_DIR", FSavedDir);
  }

  // A value as the system holds it: its type and bytes; type REG_NONE when it is missing.
  static std::pair<DWORD, QByteArray> SystemValue(const QString& key, const QString& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.toStdWString().c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
      return {REG_NONE, {}};
    DWORD type = REG_NONE, size = 0;
    const std::wstring wide = name.toStdWString();
    QByteArray data;
    if (RegQueryValueExW(handle, wide.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(qsizetype(size));
      RegQueryValueExW(handle, wide.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size);
    } else {
      type = REG_NONE;
    }
    RegCloseKey(handle);
    return {type, data};
  }

  QByteArray FSavedDir;
  QString FKey;
};

TEST_F(SystemRegistryTest, ValuesGoToTheSystemRegistryWithTheirKinds) {
  const QString config = FKey + QStringLiteral("\\Config");
  {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(config, false));
    ASSERT_TRUE(reg.OpenKey(config, true));
    reg.WriteString(QStringLiteral("Name"), QStringLiteral("写真 ①"));
    reg.WriteExpandString(QStringLiteral("Where"), QStringLiteral("%APPDATA%\\marlo"));
    reg.WriteInteger(QStringLiteral("Count"), -7);
    reg.WriteBool(QStringLiteral("On"), true);
    reg.WriteFloat(QStringLiteral("Ratio"), 0.25);
    const char bytes[] = {1, 0, 2};
    reg.WriteBinaryData(QStringLiteral("Raw"), bytes, 3);
  }
  // Written at once, with the system's types and a terminated UTF-16 string.
  const auto [nameType, nameData] = SystemValue(config, QStringLiteral("Name"));
  EXPECT_EQ(nameType, DWORD(REG_SZ));
  const std::wstring expected = L"写真 ①";
  ASSERT_EQ(nameData.size(), qsizetype((expected.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(std::memcmp(nameData.constData(), expected.c_str(), nameData.size()), 0);
  EXPECT_EQ(SystemValue(config, QStringLiteral("Where")).first, DWORD(REG_EXPAND_SZ));
  EXPECT_EQ(SystemValue(config, QStringLiteral("Count")).first, DWORD(REG_DWORD));
  EXPECT_EQ(SystemValue(config, QStringLiteral("Raw")),
            (std::pair<DWORD, QByteArray>{REG_BINARY, QByteArray("\x01\x00\x02", 3)}));

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(config));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), QStringLiteral("写真 ①"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Where")), QStringLiteral("%APPDATA%\\marlo"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), -7);
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("On")));
  EXPECT_EQ(reg.ReadFloat(QStringLiteral("Ratio")), 0.25);
  EXPECT_EQ(reg.ReadBinary(QStringLiteral("Raw")), QByteArray("\x01\x00\x02", 3));
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Count")), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("Name")), int(nameData.size()));
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("Missing")), -1);
  EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
  // The wrong kind raises, as the hive does.
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("Name")), ERegistryException);
  EXPECT_THROW(reg.ReadString(QStringLiteral("Count")), ERegistryException);
  EXPECT_THROW(reg.ReadBinary(QStringLiteral("Count")), ERegistryException);
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("Missing")), ERegistryException);
  char small[2];
  EXPECT_THROW(reg.ReadBinaryData(QStringLiteral("Raw"), small, 2), ERegistryException);
  EXPECT_THROW(reg.WriteInteger(QStringLiteral("Count"), 1), ERegistryException);  // read only
  EXPECT_EQ(reg.GetValueNames().size(), 6);
}

TEST_F(SystemRegistryTest, KeysAreListedIgnoringCaseAndDeletedWithTheirSubkeys) {
  TRegistry reg;
  for (const char* name : {"beta", "Alpha", "gamma\\Deep"})
    ASSERT_TRUE(reg.OpenKey(FKey + QLatin1Char('\\') + QLatin1String(name), true)) << name;
  ASSERT_TRUE(reg.OpenKey(FKey, false));
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                            QStringLiteral("gamma")}));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("GAMMA\\deep")));  // relative to the open key
  reg.WriteString(QStringLiteral("v"), QStringLiteral("x"));
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("V")));
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("v")));
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("v")));
  EXPECT_EQ(SystemValue(FKey, QStringLiteral("v")).first, DWORD(REG_NONE));

  EXPECT_TRUE(reg.DeleteKey(QStringLiteral("gamma")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("gamma\\Deep")));
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("gamma")));
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists(QLatin1Char('\\') + FKey + QStringLiteral("\\Alpha")));
  EXPECT_TRUE(reg.DeleteKey(FKey));
  EXPECT_FALSE(reg.KeyExists(FKey));
  // A key deleted under an open one is made again by the next write, as the hive does.
  ASSERT_TRUE(reg.OpenKey(FKey + QStringLiteral("\\Again"), true));
  RegDeleteTreeW(HKEY_CURRENT_USER, FKey.toStdWString().c_str());
  reg.WriteInteger(QStringLiteral("n"), 3);
  EXPECT_EQ(SystemValue(FKey + QStringLiteral("\\Again"), QStringLiteral("n")).first,
            DWORD(REG_DWORD));
}

// With a hive folder set (as every other test has it), nothing reaches the system's registry.
TEST_F(SystemRegistryTest, AHiveFolderKeepsTheSystemRegistryUntouched) {
  qputenv("MARLO_REGISTRY_DIR", FSavedDir);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(FKey, true));
    reg.WriteInteger(QStringLiteral("n"), 1);
  }
  HKEY handle = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, FKey.toStdWString().c_str(), 0, KEY_READ, &handle),
            ERROR_SUCCESS);
  if (handle != nullptr) RegCloseKey(handle);
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(FKey));
  EXPECT_TRUE(reg.DeleteKey(FKey));
}

}  // namespace
}  // namespace marlo::platform
