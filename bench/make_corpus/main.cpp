// make_corpus DIR N: writes N camera-like photos (4000 x 3000, quality 90, 4:2:0, about 3.5 MB
// each) into camera folders of 100 files below DIR/DCIM, with Exif shooting dates spread over
// several days and a 160 x 120 Exif thumbnail in every second file. The Exif is written by
// exiftool in one batch run, so the pixels and the metadata come from independent writers.

#include <turbojpeg.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Thumbnails are box-averaged from whole blocks: 4000 / 160 = 25 and 3000 / 120 = 25, so each
// thumbnail pixel covers exactly 25 x 25 source pixels and none are left over.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
// Photo i goes into folder 100 + i / 100, so photo 250 lands in DCIM/102MARLO as IMG_0251.JPG.
constexpr int kFilesPerFolder = 100;

// The unique_ptr destroys the TurboJPEG handle on every return from WriteJpeg, including the early
// ones.
struct TTjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TTjHandle = std::unique_ptr<void, TTjDeleter>;

// A site-photo-like picture: smooth sky and ground gradients, hard-edged "buildings", fine
// periodic texture (brick, gravel) and sensor noise. The noise level is what brings a quality 90
// file to the size of a real camera file.
void PaintPicture(std::vector<uint8_t>& rgb, uint32_t seed) {
  // Seeding per photo makes each picture reproducible: the same index always gives the same
  // pixels, and different indexes give different files.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> noise(0.0f, 4.5f);
  struct TBlock {
    int X0, X1, Y0;
    float R, G, B, Period;
  };
  std::vector<TBlock> blocks;
  // Fourteen blocks with a random left edge and a width of 150 to 850 pixels. Their tops fall
  // between 20% and 60% of the height, and they reach down to the horizon. A right edge past
  // kWidth only clips, because x never gets there.
  for (int i = 0; i < 14; ++i) {
    const int x0 = static_cast<int>(unit(random) * kWidth);
    const int w = 150 + static_cast<int>(unit(random) * 700);
    blocks.push_back({x0, x0 + w, static_cast<int>(kHeight * (0.2f + 0.4f * unit(random))),
                      60 + 150 * unit(random), 60 + 150 * unit(random), 60 + 150 * unit(random),
                      6 + 20 * unit(random)});
  }
  // The horizon falls between 60% and 70% of the height. Rows above it are a vertical sky gradient
  // and rows below are gravel texture.
  const float horizon = kHeight * (0.6f + 0.1f * unit(random));
  const float phase = unit(random) * 6.28f;
  rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = rgb.data() + static_cast<size_t>(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) {
      float r, g, b;
      if (y < horizon) {
        const float t = y / horizon;
        r = 110 + 80 * t;
        g = 150 + 60 * t;
        b = 230 - 30 * t;
      } else {
        const float gravel =
            25 * std::sin(x * 0.9f + phase) * std::sin(y * 1.3f) + 18 * std::sin((x + y) * 0.37f);
        r = 120 + gravel;
        g = 105 + gravel;
        b = 85 + gravel;
      }
      // Later blocks overwrite earlier ones where they overlap, so the list order is the painting
      // order.
      for (const TBlock& block : blocks) {
        if (x >= block.X0 && x < block.X1 && y >= block.Y0 && y < horizon) {
          // Mortar darkens to 55%: the first two rows of every Period-row course, plus vertical
          // joints every 37 columns that shift by 11 columns on each 20-row band.
          const bool mortar =
              (y % static_cast<int>(block.Period)) < 2 || ((x + (y / 20) * 11) % 37) < 2;
          const float shade = mortar ? 0.55f : 1.0f;
          r = block.R * shade;
          g = block.G * shade;
          b = block.B * shade;
        }
      }
      // One shared sample on all three channels gives brightness noise. Red and blue each add
      // their own half-strength sample, which adds colour noise. Clamping keeps each value within
      // 0..255 before the cast truncates it.
      const float n = noise(random);
      row[x * 3 + 0] = static_cast<uint8_t>(std::clamp(r + n + noise(random) * 0.5f, 0.0f, 255.0f));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(g + n, 0.0f, 255.0f));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(b + n + noise(random) * 0.5f, 0.0f, 255.0f));
    }
  }
}

bool WriteJpeg(const QString& path, const uint8_t* rgb, int width, int height, int quality) {
  TTjHandle encoder(tjInitCompress());
  if (!encoder) return false;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Rows are packed RGB, so the pitch is width * 3. TJSAMP_420 gives the 4:2:0 chroma subsampling
  // that camera files use.
  if (tjCompress2(encoder.get(), rgb, width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                  quality, TJFLAG_ACCURATEDCT) != 0) {
    std::fprintf(stderr, "encode failed: %s\n", tjGetErrorStr2(encoder.get()));
    return false;
  }
  QFile file(path);
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(reinterpret_cast<const char*>(jpeg), static_cast<qint64>(size)) ==
                      static_cast<qint64>(size);
  tjFree(jpeg);
  return ok;
}

// Box-averages the picture down to the thumbnail size.
std::vector<uint8_t> MakeThumbnail(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> thumb(kThumbWidth * kThumbHeight * 3);
  // The sum of one channel over a 25 x 25 block is at most 625 * 255, which fits easily in
  // uint32_t.
  const int sx = kWidth / kThumbWidth;
  const int sy = kHeight / kThumbHeight;
  for (int ty = 0; ty < kThumbHeight; ++ty) {
    for (int tx = 0; tx < kThumbWidth; ++tx) {
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (int y = ty * sy; y < (ty + 1) * sy; ++y) {
          for (int x = tx * sx; x < (tx + 1) * sx; ++x) sum += rgb[(y * kWidth + x) * 3 + c];
        }
        thumb[(ty * kThumbWidth + tx) * 3 + c] = static_cast<uint8_t>(sum / (sx * sy));
      }
    }
  }
  return thumb;
}

// "yyyy:mm:dd hh:nn:ss" of photo index out of count: the photos are spread over up to five
// days starting 2023-05-08, shot from 08:00 every seven minutes within a day.
QString ShootingDate(int index, int count) {
  // Example for count = 12: days = 5 and perDay = 3. Index 7 gives day 2 and minutes 480 + 7 =
  // 487, so the date is 2023:05:10 08:07:31 (the seconds are 91 % 60).
  const int days = std::max(1, std::min(5, count));
  const int perDay = (count + days - 1) / days;
  const int day = index / perDay;
  const int minutes = 8 * 60 + (index % perDay) * 7;
  return QString::asprintf("2023:05:%02d %02d:%02d:%02d", 8 + day, (minutes / 60) % 24,
                           minutes % 60, (index * 13) % 60);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus DIR N\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  // atoi returns 0 for text that is not a number, so the check below rejects it too.
  const int count = std::atoi(argv[2]);
  if (count <= 0) {
    std::fprintf(stderr, "N must be positive\n");
    return 2;
  }
  // The work folder holds the argument file and the thumbnail files. It must outlive the exiftool
  // run, and it does, because it is removed only when main returns.
  QTemporaryDir work;
  if (!work.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const QString argsPath = work.filePath(QStringLiteral("exiftool.args"));
  QFile argsFile(argsPath);
  if (!argsFile.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
  QTextStream args(&argsFile);

  std::vector<uint8_t> rgb;
  // The loop writes only the pixel files and queues their Exif edits. All the metadata is written
  // afterwards, in one exiftool run.
  for (int i = 0; i < count; ++i) {
    const QString folder =
        QStringLiteral("%1/DCIM/%2MARLO").arg(root).arg(100 + i / kFilesPerFolder);
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
      return 1;
    }
    const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i + 1, 4, 10, QChar('0'));
    PaintPicture(rgb, 1000u + static_cast<uint32_t>(i));
    if (!WriteJpeg(path, rgb.data(), kWidth, kHeight, 90)) return 1;

    const QString date = ShootingDate(i, count);
    // Each file's arguments end with -execute, so exiftool runs them as a separate command within
    // the one batch. -Orientation#=1 writes the numeric value.
    args << "-overwrite_original\n-q\n-Make=Marlo Test Camera\n-Model=MC-4000\n";
    args << "-Orientation#=1\n-DateTimeOriginal=" << date << "\n-CreateDate=" << date << "\n";
    args << "-ModifyDate=" << date << "\n";
    // Only even indexes get an Exif thumbnail. Each thumbnail is its own file, named after its
    // index, because exiftool reads all of them only after the loop.
    if (i % 2 == 0) {
      const QString thumbPath = work.filePath(QStringLiteral("thumb%1.jpg").arg(i));
      const std::vector<uint8_t> thumb = MakeThumbnail(rgb);
      if (!WriteJpeg(thumbPath, thumb.data(), kThumbWidth, kThumbHeight, 80)) return 1;
      args << "-ThumbnailImage<=" << thumbPath << "\n";
    }
    args << path << "\n-execute\n";
    // The printed size is the pixel file alone; exiftool has not yet added the Exif.
    std::printf("%s %.1f MB\n", qPrintable(path), QFileInfo(path).size() / 1e6);
    std::fflush(stdout);
  }
  // Flushing and closing before exiftool starts makes sure it reads the complete argument file.
  args.flush();
  argsFile.close();

  QProcess exiftool;
  exiftool.setProcessChannelMode(QProcess::ForwardedChannels);
  exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-@"), argsPath});
  // waitForFinished(-1) waits with no timeout. A failure to start or a nonzero exit code is
  // reported as a failure.
  if (!exiftool.waitForStarted() || !exiftool.waitForFinished(-1) || exiftool.exitCode() != 0) {
    std::fprintf(stderr, "exiftool failed\n");
    return 1;
  }
  return 0;
}
