#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "core/stream.h"
#include "exif_write_fixtures.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/photo_writer.h"

namespace marlo::imaging {
namespace {

// A photo of noise: it compresses badly, so a save of it takes many write steps.
QByteArray NoiseJpeg() {
  TBitmap24 b(320, 240);
  uint32_t seed = 7;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width() * 3; ++x) {
      seed = seed * 1103515245u + 12345u;
      b.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 24);
    }
  core::TMemoryStream out;
  EncodeJpeg(b, 90, out);
  return out.Data();
}

QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(PhotoWriter, FailureLeavesNothingBehind) {
  const QString folder = test::MakeTempFolder();
  EXPECT_THROW(WritePhotoFile(folder + "/no/such/folder/p.jpg", "data"), core::EFCreateError);
  // A folder in the target's place cannot be replaced by a file.
  ASSERT_TRUE(QDir().mkpath(folder + "/taken.jpg"));
  ASSERT_TRUE(test::WriteWholeFile(folder + "/taken.jpg/inside", "x"));
  EXPECT_THROW(WritePhotoFile(folder + "/taken.jpg", "data"), core::EWriteError);
  EXPECT_EQ(FolderEntries(folder), QStringList());
}

// A save of a copy over an existing photo, killed with SIGKILL at every step of the write: the
// target is always the old photo or the complete new one.
class PhotoWriterCrash : public testing::Test {
 protected:
  void SetUp() override {
    MARLO_REQUIRE_TOOL("exiftool");
    FFolder = test::MakeTempFolder();
    FSource = test::ExifToolPhoto(FFolder, "source.jpg", NoiseJpeg(),
                                  {"-DateTimeOriginal=2009:05:12 10:11:12", "-Make=Maker"}, true);
    FTarget = FFolder + "/target.jpg";
    FOld = test::EncodeTestJpeg(200, 150, false, false, {{1, 2, 3}, {4, 5, 6}});
    // The expected new file, from a run that is not interrupted.
    const QString reference = FFolder + "/reference.jpg";
    const test::TToolRun run = test::PhotoTool({"save-copy", FSource, reference, "--turn", "1"});
    ASSERT_EQ(run.Code, 0) << run.Err.constData();
    FNew = test::ReadWholeFile(reference);
    ASSERT_GT(FNew.size(), 8192);
    QFile::remove(reference);
  }

  void ResetTarget() { ASSERT_TRUE(test::WriteWholeFile(FTarget, FOld)); }

  // The new file differs from the reference only in the date of change (seconds may pass).
  bool IsNew(const QByteArray& data) const {
    if (data.size() != FNew.size()) return false;
    const QList<qsizetype> diff = test::DifferingBytes(data, FNew);
    return diff.isEmpty() || diff.last() - diff.first() < 19;
  }

  void ExpectOldOrNew(const char* when) {
    const QByteArray now = test::ReadWholeFile(FTarget);
    EXPECT_TRUE(now == FOld || IsNew(now)) << when << ": target has " << now.size() << " bytes";
  }

  QString FFolder, FSource, FTarget;
  QByteArray FOld, FNew;
};

TEST_F(PhotoWriterCrash, KilledAtEveryStep) {
  // Steps: temporary made, one per 4 KiB written, flushed, renamed; one more runs to the end.
  const int steps = 1 + static_cast<int>((FNew.size() + 4095) / 4096) + 2;
  int oldSeen = 0, newSeen = 0;
  for (int step = 1; step <= steps + 1; ++step) {
    ResetTarget();
    const test::TToolRun run =
        test::PhotoTool({"save-copy", FSource, FTarget, "--turn", "1"},
                        {QStringLiteral("%1=%2").arg(KillAtStepVariable).arg(step)});
    if (step <= steps)
      EXPECT_EQ(run.Code, -1) << "step " << step << " should have been killed";
    else
      EXPECT_EQ(run.Code, 0) << run.Err.constData();
    ExpectOldOrNew(qPrintable(QStringLiteral("step %1").arg(step)));
    (test::ReadWholeFile(FTarget) == FOld ? oldSeen : newSeen)++;
    // A killed writer may leave its hidden temporary file, never a second photo.
    for (const QString& name : FolderEntries(FFolder))
      if (name != "source.jpg" && name != "target.jpg" && name != "thumb-source.jpg") {
        EXPECT_TRUE(name.startsWith(".target.jpg.") && name.endsWith(".tmp")) << name.toStdString();
        QFile::remove(FFolder + "/" + name);
      }
  }
  // Killed before the rename: old; at the rename or later: new.
  EXPECT_EQ(oldSeen, steps - 1);
  EXPECT_EQ(newSeen, 2);
}

// The same without the hook: killed from outside after random delays over the time a save
// takes.
TEST_F(PhotoWriterCrash, KilledAtRandomMoments) {
  QElapsedTimer timer;
  ResetTarget();
  timer.start();
  ASSERT_EQ(test::PhotoTool({"save-copy", FSource, FTarget, "--turn", "1"}).Code, 0);
  ExpectOldOrNew("uninterrupted");
  const qint64 duration = std::max<qint64>(timer.elapsed(), 20);
  for (int round = 0; round < 12; ++round) {
    ResetTarget();
    QProcess p;
    p.start(test::PhotoToolPath(), {"save-copy", FSource, FTarget, "--turn", "1"});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(duration)));
    p.kill();  // at once, without a chance to clean up
    p.waitForFinished();
    ExpectOldOrNew(qPrintable(QStringLiteral("round %1").arg(round)));
  }
}

}  // namespace
}  // namespace marlo::imaging
