#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "../../fuzz/exif_fuzz_body.h"
#include "common/test_support.h"

namespace marlo::imaging {
namespace {

// Replays every committed input of a folder through the readers and writers of the metadata
// fuzzer (under the sanitizers in the usual test build); returns how many there were.
int ReplayFolder(const QString& relative) {
  const QString folder = QStringLiteral(MARLO_SOURCE_ROOT "/") + relative;
  const QFileInfoList inputs = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
  int count = 0;
  for (const QFileInfo& input : inputs) {
    if (input.suffix() == "md") continue;
    const QByteArray data = test::ReadWholeFile(input.filePath());
    EXPECT_TRUE(fuzz::RunInput(reinterpret_cast<const uint8_t*>(data.constData()),
                               static_cast<size_t>(data.size())))
        << relative.toStdString() << "/" << input.fileName().toStdString();
    ++count;
  }
  return count;
}

// Inputs that once made the fuzzer crash, hang or fail a write-back check.
TEST(FuzzRegressions, SavedInputsReadQuietly) {
  EXPECT_GT(ReplayFolder("tests/imaging/fuzz_regressions"), 0) << "the saved inputs are missing";
}

// The seed corpus the fuzzer starts from: each seed must pass every check as it is.
TEST(FuzzRegressions, SeedCorpusPassesEveryCheck) {
  EXPECT_GT(ReplayFolder("fuzz/corpus"), 0) << "the seed corpus is missing";
}

}  // namespace
}  // namespace marlo::imaging
