#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "../../fuzz/exif_fuzz_body.h"
#include "common/test_support.h"

namespace marlo::imaging {
namespace {

// Every input that once made the metadata fuzzer crash or hang is kept in fuzz_regressions and
// replayed here through the same readers (under the sanitizers in the usual test build).
TEST(FuzzRegressions, SavedInputsReadQuietly) {
  const QString folder =
      qEnvironmentVariable("MARLO_SOURCE_DIR") + "/tests/imaging/fuzz_regressions";
  const QFileInfoList inputs = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
  for (const QFileInfo& input : inputs) {
    if (input.suffix() == "md") continue;
    const QByteArray data = test::ReadWholeFile(input.filePath());
    EXPECT_TRUE(fuzz::RunInput(reinterpret_cast<const uint8_t*>(data.constData()),
                               static_cast<size_t>(data.size())))
        << input.fileName().toStdString();
  }
}

}  // namespace
}  // namespace marlo::imaging
