// view_bench [--plain] [WIDTH HEIGHT]: the viewer's path for one large photo fitted to a 1920 x
// 1080 box: decode at the scale the viewer picks, the filtered (method 4) resample to the fitted
// size and a typical correction record (tone and sharpen), next to a plain libjpeg decode of the
// same file at the same scale in the same run. The photo (6000 x 4000 unless given) is made by the
// bench with TurboJPEG: gradients, fine texture and noise, quality 90, 4:2:0. Every figure is the
// median of several runs after a warm-up run; the ratio (resample + correction) / plain decode
// is the machine-independent figure, and the target is at most 0.5. --plain clears the MMX flag,
// so that the plain (non-SIMD) variants are timed. --frame DIR [N] drives the real image view
// instead (frame_mode.cpp).

#include <turbojpeg.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/image_correction.h"
#include "imaging/image_effects.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/resample.h"
#include "plain_decode.h"

#include "frame_mode.h"

using namespace marlo::imaging;

namespace {

constexpr int Runs = 7;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One timed step; prepare (optional) runs before each timing, outside it.
struct TStep {
  std::function<void()> Prepare;
  std::function<void()> Run;
  std::vector<double> Times;
};

// Median milliseconds of every step. The steps take turns in each round, so that a change of
// machine load hits them all alike; the first round is a warm-up.
std::vector<double> TimeSteps(std::vector<TStep>& steps) {
  for (int round = 0; round <= Runs; ++round) {
    for (TStep& step : steps) {
      if (step.Prepare) step.Prepare();
      const auto start = std::chrono::steady_clock::now();
      step.Run();
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (round > 0) step.Times.push_back(took.count());
    }
  }
  std::vector<double> medians;
  for (const TStep& step : steps) medians.push_back(Median(step.Times));
  return medians;
}

QByteArray MakePhoto(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint32_t state = 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28) - 8;
      const double texture =
          40 * std::sin(x * 0.05) * std::cos(y * 0.031) + 20 * std::sin((x + y) * 0.23);
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      const double base[3] = {60.0 + 120.0 * x / width, 90.0 + 100.0 * y / height,
                              140.0 - 80.0 * x / width};
      for (int k = 0; k < 3; ++k) {
        p[k] =
            static_cast<uint8_t>(std::clamp(base[k] + texture * (k + 1) / 3 + noise, 0.0, 255.0));
      }
    }
  }
  std::unique_ptr<void, int (*)(void*)> handle(tjInitCompress(), tjDestroy);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(handle.get(), rgb.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size,
                  TJSAMP_420, 90, 0) != 0) {
    std::abort();
  }
  QByteArray result(reinterpret_cast<const char*>(jpeg), static_cast<qsizetype>(size));
  tjFree(jpeg);
  return result;
}

// A plain libjpeg decode of the file at 1/denominator into a BGR buffer: the reference.
void PlainLibjpegFile(const QString& path, unsigned denominator) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  const QByteArray jpeg = file.readAll();
  marlo::bench::PlainLibjpegDecode(jpeg, denominator);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QString::fromLatin1(argv[1]) == QStringLiteral("--frame"))
    return RunFrameMode(argc, argv, PlainLibjpegFile);
  int arg = 1;
  if (arg < argc && QString::fromLatin1(argv[arg]) == QStringLiteral("--plain")) {
    OverrideMmxFlag(false);
    ++arg;
  }
  const int width = argc >= arg + 2 ? std::atoi(argv[arg]) : 6000;
  const int height = argc >= arg + 2 ? std::atoi(argv[arg + 1]) : 4000;
  if (width < 1 || height < 1) {
    std::fprintf(stderr, "usage: view_bench [--plain] [WIDTH HEIGHT]\n");
    return 2;
  }
  const int boxWidth = 1920, boxHeight = 1080;
  const QByteArray jpeg = MakePhoto(width, height);
  const QString path = QDir::temp().filePath(QStringLiteral("view_bench_%1.jpg").arg(getpid()));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) return 1;
  }
  // The viewer's decode scale for the fit-to-window mode: the larger side ratio picks it.
  const double r =
      std::max(static_cast<double>(width) / boxWidth, static_cast<double>(height) / boxHeight);
  const int scale = r >= 8 ? scEighth : r >= 4 ? scQuarter : r >= 2 ? scHalf : scFull;
  const unsigned denominator = static_cast<unsigned>(ScaleDenominator(scale));

  TBitmap24 decoded;
  LoadImage(decoded, fkJpeg, path, {}, scale);
  const TFitSize fit = FitSize(boxWidth, boxHeight, decoded.Width(), decoded.Height());
  TBitmap24 fitted(fit.Width, fit.Height);
  Resample(decoded, fitted, rmSinc);
  TBitmap24 fast(fit.Width, fit.Height);

  TImageCorrectionRec record;
  record.Exposure = 10;
  record.Contrast = 15;
  record.Gamma = 120;
  record.Effect1 = efSharpenWeak;
  record.UpdateApplied();
  TImageCorrectionRec toneOnly = record;
  toneOnly.Effect1 = efNone;
  toneOnly.UpdateApplied();
  TBitmap24 shown;
  auto showFitted = [&] { shown = fitted; };

  std::vector<TStep> steps = {
      {{}, [&] { PlainLibjpegFile(path, denominator); }, {}},
      {{}, [&] { LoadImage(decoded, fkJpeg, path, {}, scale); }, {}},
      {{}, [&] { Resample(decoded, fitted, rmSinc); }, {}},
      {showFitted, [&] { ApplyCorrectionRecord(shown, toneOnly); }, {}},
      {showFitted, [&] { ApplyCorrectionRecord(shown, record); }, {}},
      {{}, [&] { Resample(decoded, fast, rmFast); }, {}},
  };
  const std::vector<double> ms = TimeSteps(steps);
  const double plainMs = ms[0], decodeMs = ms[1], sincMs = ms[2], toneMs = ms[3], correctMs = ms[4],
               fastMs = ms[5];
  QFile::remove(path);

  std::printf("%s variants; ", MmxFlag() ? "SIMD" : "plain");
  std::printf("photo %d x %d (%.2f MB), box %d x %d: decode 1/%u -> %d x %d, fitted %d x %d\n",
              width, height, jpeg.size() / 1e6, boxWidth, boxHeight, denominator, decoded.Width(),
              decoded.Height(), fit.Width, fit.Height);
  std::printf("  %-40s %9.2f ms\n", "plain libjpeg decode (reference)", plainMs);
  std::printf("  %-40s %9.2f ms  ratio %.3f\n", "LoadImage decode", decodeMs, decodeMs / plainMs);
  std::printf("  %-40s %9.2f ms  ratio %.3f\n", "resample method 4 (viewer)", sincMs,
              sincMs / plainMs);
  std::printf("  %-40s %9.2f ms  ratio %.3f\n", "correction: tone", toneMs, toneMs / plainMs);
  std::printf("  %-40s %9.2f ms  ratio %.3f\n", "correction: tone + sharpen", correctMs,
              correctMs / plainMs);
  std::printf("  %-40s %9.2f ms  ratio %.3f\n", "(resample method 1, for comparison)", fastMs,
              fastMs / plainMs);
  const double ratio = (sincMs + correctMs) / plainMs;
  std::printf("resample + correction: %.2f ms = %.3f of the plain decode (target <= 0.5): %s\n",
              sincMs + correctMs, ratio, ratio <= 0.5 ? "met" : "MISSED");
  return 0;
}
