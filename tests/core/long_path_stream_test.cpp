/*
 * Tests how TFileStream maps the access and sharing bits of its mode onto opening a file, and how
 * it reports failures. Open failures raise EFOpenError with the Japanese "file %1 cannot be
 * opened" message followed by the system reason. Creating under a missing folder raises
 * EFCreateError instead.
 */
#include "core/long_path_stream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/test_support.h"

namespace marlo::core::longpath {
namespace {

struct TModeCase {
  uint16_t mode;
  bool opens;
  bool canRead;
  bool canWrite;
};

TEST(LongPathStream, OpenModesOfAnExistingFile) {
  const QString folder = test::MakeTempFolder();
  const QString file = folder + QStringLiteral("/写真.jpg");
  // The first three cases set the access, the others add sharing bits. Unknown access or sharing
  // bits must raise rather than open.
  const TModeCase cases[] = {
      {fmOpenRead, true, true, false},
      {fmOpenWrite, true, false, true},
      {fmOpenReadWrite, true, true, true},
      {fmOpenRead | fmShareDenyNone, true, true, false},
      {fmOpenReadWrite | fmShareExclusive, true, true, true},
      {0x0003, false, false, false},               // no such access
      {fmOpenRead | 0x0050, false, false, false},  // no such sharing
  };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // The file is rewritten each round so an earlier write cannot change what is read.
    ASSERT_TRUE(test::WriteWholeFile(file, "abcdef"));
    if (!c.opens) {
      try {
        TFileStream stream(file, c.mode);
        FAIL();
      } catch (const EFOpenError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("ファイル %1 は開けません。 ").arg(file)));
        // The message ends in a space after the reason.
        EXPECT_TRUE(e.Message().endsWith(QLatin1Char(' ')));
      }
      continue;
    }
    TFileStream stream(file, c.mode);
    char buf[3] = {};
    EXPECT_EQ(stream.Read(buf, 3) == 3, c.canRead);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Write("XY", 2) == 2, c.canWrite);
    // Writing "XY" at position 0 overwrites bytes in place, so the size stays 6.
    EXPECT_EQ(stream.Size(), 6);
  }
}

TEST(LongPathStream, CreateTruncatesAndMissingFilesRaise) {
  const QString folder = test::MakeTempFolder();
  const QString file = folder + QStringLiteral("/new.bin");
  ASSERT_TRUE(test::WriteWholeFile(file, "old content"));
  {
    // fmCreate truncates the existing file to 0 bytes.
    TFileStream stream(file, fmCreate);
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer("new", 3);
    stream.SetSize(2);
    // Shrinking to 2 bytes moves the position back from 3 to 2.
    EXPECT_EQ(stream.Position(), 2);
  }
  EXPECT_EQ(test::ReadWholeFile(file), QByteArray("ne"));
  // A missing parent folder raises EFCreateError.
  EXPECT_THROW(TFileStream(folder + QStringLiteral("/none/x.bin"), fmCreate), EFCreateError);
  try {
    TFileStream stream(folder + QStringLiteral("/none.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    // The reason is the system text for ENOENT.
    EXPECT_EQ(e.Message(), QStringLiteral("ファイル %1 は開けません。 %2 ")
                               .arg(folder + QStringLiteral("/none.bin"), qt_error_string(ENOENT)));
  }
  // A folder is not a file.
  EXPECT_THROW(TFileStream(folder, fmOpenRead), EFOpenError);
}

}  // namespace
}  // namespace marlo::core::longpath
