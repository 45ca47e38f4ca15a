// decode_bench FILE...: decode times of the program's two JPEG decoders at full size and at 1/2,
// 1/4 and 1/8 scale, each next to a plain TurboJPEG / libjpeg decode of the same bytes at the
// same scale into a plain buffer (the reference), and the fitted loader into 160, 1024 and 1920
// pixel boxes next to a plain libjpeg decode of the file at the scale the loader picks. Every
// figure is the median of several runs after a warm-up run, with the file in memory or in the page
// cache; the ratio column (ours / reference) is the machine-independent figure.

#include <turbojpeg.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "imaging/image_loader.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "plain_decode.h"

using namespace marlo;
using namespace marlo::imaging;

namespace {

// With 7 samples the median is the 4th smallest.
constexpr int Runs = 7;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // values is taken by copy so sorting leaves the caller's vector alone. For an even count the
  // upper middle is used, and an empty vector gives 0.
  return values.empty() ? 0 : values[values.size() / 2];
}

// Median milliseconds of reference and ours, alternating so that drift hits both alike.
std::pair<double, double> TimePair(const std::function<void()>& reference,
                                   const std::function<void()>& ours) {
  // One untimed warm-up run of each fills caches and lazy state before sampling.
  reference();
  ours();
  std::vector<double> a, b;
  for (int i = 0; i < Runs; ++i) {
    for (int which = 0; which < 2; ++which) {
      const auto start = std::chrono::steady_clock::now();
      (which == 0 ? reference : ours)();
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      (which == 0 ? a : b).push_back(took.count());
    }
  }
  return {Median(a), Median(b)};
}

void PlainTurbo(const QByteArray& jpeg, int scale) {
  // unique_ptr<void> with tjDestroy as a function pointer frees the handle on every path,
  // including before abort.
  std::unique_ptr<void, int (*)(void*)> handle(tjInitDecompress(), tjDestroy);
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(handle.get(), data, jpeg.size(), &w, &h, &sub, &cs) != 0) std::abort();
  const tjscalingfactor f{1, ScaleDenominator(scale)};
  // TJSCALED rounds up. A 4000-pixel width at 1/8 gives 500, and 4001 gives 501.
  const int sw = TJSCALED(w, f), sh = TJSCALED(h, f);
  const int pitch = (sw * 3 + 3) & ~3;
  std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<size_t>(pitch) * sh]);
  if (tjDecompress2(handle.get(), data, jpeg.size(), out.get(), sw, pitch, sh, TJPF_BGR, 0) != 0) {
    std::abort();
  }
}

void PlainLibjpeg(const QByteArray& jpeg, int scale) {
  marlo::bench::PlainLibjpegDecode(jpeg, static_cast<unsigned>(ScaleDenominator(scale)));
}

// The same decode reading the file itself (in one piece), as the fitted loader has to.
void PlainLibjpegFile(const QString& path, int scale) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  // Opening and reading the file count in the timing, as they do for LoadImageFitted.
  PlainLibjpeg(file.readAll(), scale);
}

struct TSummary {
  // One entry per input file. The final table takes the median of these per-file medians.
  std::vector<double> Reference, Ours;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_bench FILE...\n");
    return 2;
  }
  const char* scaleNames[] = {"1/1", "1/2", "1/4", "1/8"};
  const int boxes[] = {160, 1024, 1920};
  TSummary fast[4], standard[4], fitted[3];
  for (int a = 1; a < argc; ++a) {
    const QString path = QString::fromLocal8Bit(argv[a]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    const QByteArray jpeg = file.readAll();
    int width = 0, height = 0;
    {
      TBitmap24 probe;
      // The fast decoder at full scale supplies the dimensions for megapixel rates and box
      // fitting. Refusal ends the program, since later steps abort on failure anyway.
      if (!DecodeJpegBuffer(reinterpret_cast<const uint8_t*>(jpeg.constData()), jpeg.size(), probe,
                            scFull)) {
        std::fprintf(stderr, "fast decoder refused %s\n", argv[a]);
        return 1;
      }
      width = probe.Width();
      height = probe.Height();
    }
    std::printf("%s (%d x %d, %.2f MB)\n", argv[a], width, height, jpeg.size() / 1e6);
    std::printf("  %-5s %-9s %10s %10s %7s %9s\n", "scale", "decoder", "plain ms", "ours ms",
                "ratio", "MP/s");
    for (int scale = 0; scale < 4; ++scale) {
      const double mp = width * static_cast<double>(height) / 1e6;
      const auto [tjRef, tjOurs] = TimePair([&] { PlainTurbo(jpeg, scale); },
                                            [&] {
                                              // The stream is built inside the timed lambda, so
                                              // its setup is part of our figure.
                                              core::TMemoryStream stream(jpeg);
                                              TBitmap24 bitmap;
                                              if (!DecodeJpegStream(stream, bitmap, scale)) {
                                                std::abort();
                                              }
                                            });
      fast[scale].Reference.push_back(tjRef);
      fast[scale].Ours.push_back(tjOurs);
      // Megapixels per second come from the full-size pixel count: 12 MP decoded in 100 ms gives
      // 120 MP/s.
      std::printf("  %-5s %-9s %10.2f %10.2f %7.3f %9.1f\n", scaleNames[scale], "fast", tjRef,
                  tjOurs, tjOurs / tjRef, mp / (tjOurs / 1000));
      const auto [ljRef, ljOurs] = TimePair([&] { PlainLibjpeg(jpeg, scale); },
                                            [&] {
                                              core::TMemoryStream stream(jpeg);
                                              TBitmap24 bitmap;
                                              StdDecodeJpeg(stream, bitmap, scale);
                                            });
      standard[scale].Reference.push_back(ljRef);
      standard[scale].Ours.push_back(ljOurs);
      std::printf("  %-5s %-9s %10.2f %10.2f %7.3f %9.1f\n", scaleNames[scale], "standard", ljRef,
                  ljOurs, ljOurs / ljRef, mp / (ljOurs / 1000));
    }
    for (int b = 0; b < 3; ++b) {
      const int box = boxes[b];
      const TFitSize fit = FitSize(box, box, width, height);
      // The reference scale is the largest power-of-two reduction not wider than needed. For a
      // 4000-wide image, a 1024 fitted width gives r = 3.9, hence 1/2, and a 160 width gives r =
      // 25, hence 1/8. Only the width ratio is used.
      const double r = static_cast<double>(width) / fit.Width;
      const int scale = r >= 8 ? scEighth : r >= 4 ? scQuarter : r >= 2 ? scHalf : scFull;
      TBitmap24 out;
      TImageFactsRec facts;
      const auto [ref, ours] = TimePair([&] { PlainLibjpegFile(path, scale); },
                                        [&] {
                                          TBitmap24 bitmap;
                                          LoadImageFitted(bitmap, path, fkJpeg, facts, box, box);
                                          // The last result is kept so the printed size reflects
                                          // what the loader produced.
                                          out.Swap(bitmap);
                                        });
      fitted[b].Reference.push_back(ref);
      fitted[b].Ours.push_back(ours);
      std::printf(
          "  fit %-4d -> %d x %d via %s decode: plain %.2f ms, LoadImageFitted %.2f ms, "
          "ratio %.3f\n",
          box, out.Width(), out.Height(), scaleNames[scale], ref, ours, ours / ref);
    }
    std::fflush(stdout);
  }
  // Every summary row below takes a median of per-file medians, so each file counts once whatever
  // its size.
  std::printf("\nmedian over %d files (ms)\n", argc - 1);
  std::printf("  %-14s %10s %10s %7s\n", "", "plain", "ours", "ratio");
  for (int scale = 0; scale < 4; ++scale) {
    for (int which = 0; which < 2; ++which) {
      const TSummary& s = which == 0 ? fast[scale] : standard[scale];
      const double ref = Median(s.Reference), ours = Median(s.Ours);
      std::printf("  %-4s %-9s %10.2f %10.2f %7.3f\n", scaleNames[scale],
                  which == 0 ? "fast" : "standard", ref, ours, ours / ref);
    }
  }
  for (int b = 0; b < 3; ++b) {
    const double ref = Median(fitted[b].Reference), ours = Median(fitted[b].Ours);
    std::printf("  fit %-9d %10.2f %10.2f %7.3f\n", boxes[b], ref, ours, ours / ref);
  }
  return 0;
}
