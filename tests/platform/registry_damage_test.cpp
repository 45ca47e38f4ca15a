// Hive files that cannot be read as they are: they are kept beside under another name before
// anything writes over them, and the export format's usual UTF-16 encoding is read as text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "common/test_support.h"
#include "platform/registry.h"

namespace marlo::platform {
namespace {

// Key used by every test here; it matches the section header in kValid, so a successful parse
// exposes PreviewSize and GuideName under it.
const QString kKey = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config");
// A sound hive in the export format: header line, blank line, one key section, dword 00000063 (99,
// as SoundHiveKeepsNoCopy reads back) and one string.
const QByteArray kValid =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Dunmarsh\\marlo\\Config]\r\n"
    "\"PreviewSize\"=dword:00000063\r\n"
    "\"GuideName\"=\"kept\"\r\n";

// Points MARLO_REGISTRY_DIR at a new empty folder; HiveFileName follows the variable on each call,
// so paths taken after this resolve into the new folder.
QString UseFreshFolder() {
  const QString dir = test::MakeTempFolder(QStringLiteral("hive"));
  qputenv("MARLO_REGISTRY_DIR", dir.toLocal8Bit());
  return dir;
}

// Counts only files named after the user hive with a .damaged- suffix, so the hive itself is never
// counted.
QStringList KeptCopies(const QString& dir) {
  return QDir(dir).entryList({QStringLiteral("HKEY_CURRENT_USER.reg.damaged-*")}, QDir::Files);
}

// Points the registry at a copy of the present user hive file, so that it is parsed anew.
QString ReloadFromFile() {
  // The source path is taken while the variable still names the old folder; after the switch the
  // same call names the target, so this order of steps is required.
  const QString from = TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER);
  const QString dir = UseFreshFolder();
  EXPECT_TRUE(QFile::copy(from, TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER)));
  return dir;
}

// Opens kKey, creating it if needed, and writes one integer; this write is what saves the hive and
// so what makes a damaged file be kept aside.
void WriteOneValue() {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteInteger(QStringLiteral("Written"), 7);
  reg.CloseKey();
}

TEST(RegistryDamageTest, DamagedHiveIsKeptBesideBeforeItIsWrittenOver) {
  // The UTF-16LE byte order mark FF FE, followed by kValid encoded as UTF-16LE.
  QByteArray utf16Cut = QByteArray("\xff\xfe", 2);
  {
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    utf16Cut += QByteArray(toUtf16(QString::fromUtf8(kValid)));
    utf16Cut.chop(1);  // an odd number of bytes: cut inside a character
  }
  // Each case is a hive that cannot be read as it stands, from an empty file to valid content
  // followed by one bad line.
  const struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"cut inside a line", kValid.left(kValid.size() - 9)},
      {"Latin-1 text",
       "Windows Registry Editor Version 5.00\r\n\r\n"
       "[HKEY_CURRENT_USER\\SOFTWARE\\Dunmarsh\\marlo\\Config]\r\n"
       "\"GuideName\"=\"caf\xe9 cr\xe8me\"\r\n"},
      {"binary junk", QByteArray("\x00\x13\x9c\xff\x01junk\x00\x00\x80", 13)},
      {"no header", kValid.mid(kValid.indexOf('['))},
      {"line that is no entry", kValid + "GuideUse is not an entry\r\n"},
      {"bad hex byte", kValid + "\"Raw\"=hex:01,zz,03\r\n"},
      {"bad dword", kValid + "\"Num\"=dword:12g4\r\n"},
      {"unterminated text", kValid + "\"Open\"=\"no end\r\n"},
      {"UTF-16 cut", utf16Cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder per case, so the single kept copy counted below belongs to this case alone.
    const QString dir = UseFreshFolder();
    const QString hive = TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(test::WriteWholeFile(hive, c.bytes));

    // Reading alone keeps nothing and changes nothing.
    {
      TRegistry reg;
      reg.OpenKeyReadOnly(kKey);
    }
    EXPECT_TRUE(KeptCopies(dir).isEmpty());
    EXPECT_EQ(test::ReadWholeFile(hive), c.bytes);

    // The first write must keep the original bytes aside once before it replaces the hive.
    WriteOneValue();
    const QStringList kept = KeptCopies(dir);
    ASSERT_EQ(kept.size(), 1);
    // The kept copy must equal the damaged input byte for byte, the odd-length UTF-16 case
    // included.
    EXPECT_EQ(test::ReadWholeFile(dir + QLatin1Char('/') + kept[0]), c.bytes);

    // Writing again keeps no second copy; the new file is sound and holds the value.
    WriteOneValue();
    EXPECT_EQ(KeptCopies(dir).size(), 1);
    // Parses the saved hive anew in another folder; the reads and the write below show that the
    // new file is sound, since a sound file keeps no copy there.
    const QString reloaded = ReloadFromFile();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Written")), 7);
    reg.WriteInteger(QStringLiteral("Again"), 8);
    reg.CloseKey();
    EXPECT_TRUE(KeptCopies(reloaded).isEmpty());
  }
}

TEST(RegistryDamageTest, SoundHiveKeepsNoCopy) {
  for (const QByteArray& bytes :
       {kValid, QByteArray("\xef\xbb\xbf") + kValid, kValid + "; a comment\r\n\r\n"}) {
    const QString dir = UseFreshFolder();
    ASSERT_TRUE(test::WriteWholeFile(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER), bytes));
    WriteOneValue();
    EXPECT_TRUE(KeptCopies(dir).isEmpty());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    // Proves the original content survived the write: dword 00000063 reads as 99.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PreviewSize")), 99);
  }
}

TEST(RegistryDamageTest, Utf16ExportWithByteOrderMarkIsRead) {
  // As the system's registry editor exports: UTF-16LE with a byte order mark, CRLF lines, long
  // binary values continued over several lines.
  const QString exported = QStringLiteral(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Dunmarsh\\marlo\\Config]\r\n"
      "\"GuideName\"=\"写真 \\\"案内\\\" C:\\\\x\"\r\n"
      "\"PreviewSize\"=dword:00000084\r\n"
      "\"WindowPlacement\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff,ff,ff,\\\r\n"
      "  ff,ff,ff,ff,ff,ff,ff,ff,ff,10,00,00,00,20,00,00,00,30,00,00,00,40,00,00,00\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Dunmarsh\\marlo\\Config\\Photographers]\r\n"
      "\"Data_00\"=\"山田\"\r\n\r\n");
  QStringEncoder toUtf16(QStringConverter::Utf16LE);
  // The byte order mark FF FE is placed in front of the UTF-16LE text, as the system's exports
  // have it.
  const QByteArray bytes = QByteArray("\xff\xfe", 2) + QByteArray(toUtf16(exported));
  const QString dir = UseFreshFolder();
  ASSERT_TRUE(test::WriteWholeFile(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER), bytes));

  // Checks escaped quotes and backslashes, dword 00000084 read as 132, and the continued hex value
  // joined into 44 bytes: 19 on the first line and 25 on the second, so wp[40] is the first byte
  // of the last group, 0x40.
  const auto check = [] {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString(QStringLiteral("GuideName")), QStringLiteral("写真 \"案内\" C:\\x"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PreviewSize")), 132);
    const QByteArray wp = reg.ReadBinary(QStringLiteral("WindowPlacement"));
    ASSERT_EQ(wp.size(), 44);
    EXPECT_EQ(static_cast<unsigned char>(wp[0]), 0x2c);
    EXPECT_EQ(static_cast<unsigned char>(wp[40]), 0x40);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Photographers")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Data_00")), QStringLiteral("山田"));
  };
  // Checks the file as exported, then writes so that the hive is saved; the UTF-16 file counts as
  // sound, so nothing is kept, and a fresh parse of the saved copy must give the same values.
  check();
  WriteOneValue();
  EXPECT_TRUE(KeptCopies(dir).isEmpty());
  ReloadFromFile();
  check();
}

}  // namespace
}  // namespace marlo::platform
