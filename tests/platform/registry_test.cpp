/*
 * Exercises TRegistry's file-backed hives, with every test in its own folder named through
 * MARLO_REGISTRY_DIR. Tests write values with OpenKey, the Write methods and CloseKey, then check
 * the exported text of the hive file and what a later OpenKey or OpenKeyReadOnly reads back. Key
 * and value names match without regard to case, values keep their creation order, and reads of the
 * wrong kind throw ERegistryException. HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE have separate
 * files, and a file rewritten by another writer is re-read on the next open.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "common/test_support.h"

namespace marlo::platform {
namespace {

// Fixture giving every test its own empty registry folder before any TRegistry is built.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = test::MakeTempFolder(QStringLiteral("reg"));
    qputenv("MARLO_REGISTRY_DIR", FDir.toLocal8Bit());
  }
  // Folder holding this test's hive files; the last test lists it to check what files remain.
  QString FDir;
};

TEST_F(RegistryTest, ValuesOfEveryKindSurviveTheFile) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config"), true));
    // Non-ASCII text with quotes and a backslash, all of which must be escaped in the file and
    // restored when read.
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("写真 \"quoted\" back\\slash"));
    // An embedded CR LF must survive even though the file's own lines end in CRLF.
    reg.WriteString(QStringLiteral("Lines"), QStringLiteral("a\r\nb"));
    // -5 is stored as the 32-bit two's complement fffffffb, which the text check below looks for.
    reg.WriteInteger(QStringLiteral("Negative"), -5);
    reg.WriteBool(QStringLiteral("Flag"), true);
    // 45000.25 is exactly representable as a double, so the read-back compares equal.
    reg.WriteFloat(QStringLiteral("When"), 45000.25);
    const unsigned char raw[3] = {0x00, 0x7F, 0xFF};
    reg.WriteBinaryData(QStringLiteral("Raw"), raw, 3);
    reg.CloseKey();
  }
  // The file is read directly to check its on-disk form, not through TRegistry.
  const QString text =
      QString::fromUtf8(test::ReadWholeFile(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER)));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\r\n")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Dunmarsh\\marlo\\Config]")));
  EXPECT_TRUE(text.contains(QStringLiteral("\"Negative\"=dword:fffffffb")));
  EXPECT_TRUE(text.contains(QStringLiteral("\"Raw\"=hex:00,7f,ff")));

  // A fresh process-wide view of the file: force a re-read by touching nothing but asking anew.
  TRegistry reg;
  // The path differs from the written one only in case, and lines below is read as lines instead
  // of Lines, so both key and value lookup ignore case.
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("software\\dunmarsh\\MARLO\\config")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Text")), QStringLiteral("写真 \"quoted\" back\\slash"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("lines")), QStringLiteral("a\r\nb"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -5);
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
  EXPECT_DOUBLE_EQ(reg.ReadFloat(QStringLiteral("When")), 45000.25);
  EXPECT_EQ(reg.ReadBinary(QStringLiteral("Raw")), QByteArray("\x00\x7f\xff", 3));
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Raw")), TRegDataType::rdBinary);
  // A missing value reports size -1, and ReadString of it gives an empty string instead of
  // throwing, unlike ReadInteger in the next test.
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("Missing")), -1);
  EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
}

TEST_F(RegistryTest, ReadingAValueOfTheWrongKindRaises) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("K"), true));
  reg.WriteString(QStringLiteral("S"), QStringLiteral("x"));
  reg.WriteInteger(QStringLiteral("I"), 1);
  reg.WriteBinaryData(QStringLiteral("B2"), "ab", 2);
  // Values whose size fits the read but whose kind does not: only the kind check can refuse them.
  reg.WriteBinaryData(QStringLiteral("B4"), "\x01\x00\x00\x00", 4);
  // Eight bytes that form the little-endian IEEE 754 double 1.0; ReadFloat accepts them below
  // because their kind is binary.
  reg.WriteBinaryData(QStringLiteral("B8"), "\x00\x00\x00\x00\x00\x00\xf0\x3f", 8);
  reg.WriteString(QStringLiteral("S2"), QStringLiteral("ab"));  // 4 bytes of text
  reg.CloseKey();
  // Appends a raw hex(b) line to the saved file; the size check of Q after the reopen shows that
  // the line was parsed.
  test::WriteWholeFile(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER),
                       test::ReadWholeFile(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER)) +
                           "\"Q\"=hex(b):00,00,00,00,00,00,f0,3f\r\n");
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("K"), false));
  // The sizes fit the reads tried below, so each throw there comes from the kind check and not
  // from a size check.
  ASSERT_EQ(reg.GetDataSize(QStringLiteral("B4")), 4);
  ASSERT_EQ(reg.GetDataSize(QStringLiteral("Q")), 8);
  struct Case {
    const char* what;
    std::function<void()> read;
  } cases[] = {
      {"int as string", [&] { reg.ReadInteger(QStringLiteral("S")); }},
      {"string as int", [&] { reg.ReadString(QStringLiteral("I")); }},
      {"int as binary", [&] { reg.ReadBinary(QStringLiteral("I")); }},
      {"2 bytes as double", [&] { reg.ReadFloat(QStringLiteral("B2")); }},
      {"missing int", [&] { reg.ReadInteger(QStringLiteral("Nope")); }},
      {"binary larger than buffer",
       [&] {
         char one = 0;
         // A one-byte buffer for a 2-byte value must throw instead of truncating.
         reg.ReadBinaryData(QStringLiteral("B2"), &one, 1);
       }},
      {"4-byte binary as int", [&] { reg.ReadInteger(QStringLiteral("B4")); }},
      {"4-byte binary as bool", [&] { reg.ReadBool(QStringLiteral("B4")); }},
      {"int into a 4-byte buffer",
       [&] {
         int32_t n = 0;
         reg.ReadBinaryData(QStringLiteral("I"), &n, 4);
       }},
      {"8-byte binary as string", [&] { reg.ReadString(QStringLiteral("B8")); }},
      {"4-byte string as binary", [&] { reg.ReadBinary(QStringLiteral("S2")); }},
      {"8-byte qword as double", [&] { reg.ReadFloat(QStringLiteral("Q")); }},
  };
  // Each read must throw ERegistryException; the label names any row that does not.
  for (const auto& c : cases) EXPECT_THROW(c.read(), ERegistryException) << c.what;
  // The same values read as their own kind.
  EXPECT_DOUBLE_EQ(reg.ReadFloat(QStringLiteral("B8")), 1.0);
  EXPECT_EQ(reg.ReadBinary(QStringLiteral("B4")).size(), 4);
  EXPECT_EQ(reg.ReadString(QStringLiteral("S2")), QStringLiteral("ab"));
}

TEST_F(RegistryTest, SubkeysEnumerationAndDeletion) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Root\\List"), true));
  // Values created in the order Zeta, alpha, Mid.
  for (const char* n : {"Zeta", "alpha", "Mid"})
    reg.WriteString(QString::fromLatin1(n), QStringLiteral("v"));
  // Values enumerate in creation order; rewriting one keeps its place.
  reg.WriteString(QStringLiteral("ALPHA"), QStringLiteral("w"));
  // ALPHA rewrote alpha: the name matched without case, the first spelling is kept, and its place
  // in the order is unchanged.
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Zeta", "alpha", "Mid"}));
  // Deleting ignores case too, and returns false once the value is gone.
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("zeta")));
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("zeta")));
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Root\\b"), true));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Root\\A\\Deep"), true));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Root"), false));
  // Subkey names come back sorted without regard to case (A, b, List), unlike values, which keep
  // creation order; Deep is a grandchild, so it is not listed.
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{"A", "b", "List"}));
  reg.CloseKey();

  // Without create, OpenKey on an absent key fails.
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("Absent"), false));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Root\\A\\Deep")));
  // Deleting Root\A also removes its subkey Deep, while the sibling List stays.
  EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Root\\A")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("Root\\A\\Deep")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Root\\List")));
}

TEST_F(RegistryTest, OneHundredThousandValuesRoundTripInOrder) {
  // Written the way a list subkey is saved: every old value deleted, then the new ones written.
  const int count = 100000;
  // Width 2 pads only below 10, so names run Data_00, Data_07, …, Data_99999.
  const auto name = [](int i) { return QStringLiteral("Data_%1").arg(i, 2, 10, QLatin1Char('0')); };
  const auto text = [](int i, int round) {
    return QStringLiteral("写真家 %1/%2").arg(i).arg(round);
  };
  // Round 0 writes into an empty key; round 1 deletes every value and writes new text, as a list
  // is saved again.
  for (int round = 0; round < 2; ++round) {
    TRegistry reg;
    ASSERT_TRUE(
        reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config\\Photographers"), true));
    for (const QString& old : reg.GetValueNames()) ASSERT_TRUE(reg.DeleteValue(old));
    ASSERT_TRUE(reg.GetValueNames().isEmpty());
    for (int i = 0; i < count; ++i) reg.WriteString(name(i), text(i, round));
    // Rewriting a value keeps its place.
    reg.WriteString(name(7), QStringLiteral("seven"));
    reg.CloseKey();
  }
  // Read the file back through a fresh hive.
  const QString copy = test::MakeTempFolder(QStringLiteral("reg-copy"));
  // Copying to a new folder and switching MARLO_REGISTRY_DIR forces a parse from disk.
  ASSERT_TRUE(QFile::copy(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER),
                          copy + QStringLiteral("/HKEY_CURRENT_USER.reg")));
  qputenv("MARLO_REGISTRY_DIR", copy.toLocal8Bit());
  TRegistry reg;
  ASSERT_TRUE(
      reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config\\Photographers")));
  const QStringList names = reg.GetValueNames();
  ASSERT_EQ(names.size(), count);
  for (int i = 0; i < count; ++i) {
    // After the reload, order must be round 1's creation order, with Data_07 holding seven in its
    // own place.
    ASSERT_EQ(names[i], name(i));
    ASSERT_EQ(reg.ReadString(names[i]), i == 7 ? QStringLiteral("seven") : text(i, 1)) << i;
  }
}

TEST_F(RegistryTest, HivesAreSeparateAndWritesReplaceTheFileAtomically) {
  {
    // There is no CloseKey here; the file must still exist once this scope ends.
    TRegistry machine(TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), true));
    machine.WriteString(QStringLiteral("SamplePhoto"), QStringLiteral("/opt/sample"));
  }
  TRegistry user;
  // The value went only to the machine hive, so the user hive has no such key.
  EXPECT_FALSE(user.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), false));

  const QString file = TRegistry::HiveFileName(TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(QFileInfo::exists(file));
  // Another writer (another process) replaces the file: the next open sees its content, and no
  // temporary file is left behind by our own writes.
  test::WriteWholeFile(
      file,
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"InstallPath\"=\"/x\"\r\n"
      "\"Garbage line without equals\r\n[HKEY_CURRENT_USER\\Ignored]\r\n\"A\"=\"b\"\r\n");
  {
    QFile touch(file);
    ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
    // Moves the modification time 5 seconds ahead, so that the rewrite is seen as a change even if
    // it falls within the earlier save's timestamp.
    touch.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
  }
  TRegistry machine(TRootKey::HKEY_LOCAL_MACHINE);
  // The old key is gone: the rewritten file replaced the hive instead of being merged into it.
  EXPECT_FALSE(machine.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), false));
  ASSERT_TRUE(machine.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Other")));
  EXPECT_EQ(machine.ReadString(QStringLiteral("InstallPath")), QStringLiteral("/x"));
  // A key opened read-only refuses writes by throwing.
  EXPECT_THROW(machine.WriteString(QStringLiteral("X"), QStringLiteral("y")), ERegistryException);
  // The garbage line and the section under another root in this file are skipped, while the valid
  // section still loads.
  EXPECT_FALSE(machine.KeyExists(QStringLiteral("\\Ignored")));
  // Only the hive file remains, so our own saves left no temporary file behind.
  EXPECT_EQ(QDir(FDir).entryList(QDir::Files), (QStringList{"HKEY_LOCAL_MACHINE.reg"}));
}

}  // namespace
}  // namespace marlo::platform
