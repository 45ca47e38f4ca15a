#pragma once

#include <turbojpeg.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/test_support.h"

namespace marlo::test {

// Pixel content of a fixture photo: the left half one colour, the right half another (RGB).
struct TTwoColour {
  uint8_t Left[3];
  uint8_t Right[3];
};

inline constexpr TTwoColour DefaultColours{{200, 40, 30}, {20, 60, 220}};

// Encodes a two-colour picture with TurboJPEG. grey makes a one-component JPEG of the colours'
// green values; cmyk a four-component Adobe JPEG whose channels are the three colours' bytes
// plus 255.
inline QByteArray EncodeTestJpeg(int width, int height, bool grey = false, bool cmyk = false,
                                 const TTwoColour& colours = DefaultColours, int quality = 95) {
  const int channels = grey ? 1 : cmyk ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = x < width / 2 ? colours.Left : colours.Right;
      uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
      if (grey) {
        p[0] = c[1];
      } else {
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        if (cmyk) p[3] = 255;
      }
    }
  }
  std::unique_ptr<void, int (*)(void*)> handle(tjInitCompress(), tjDestroy);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int format = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
  const int sampling = grey ? TJSAMP_GRAY : cmyk ? TJSAMP_444 : TJSAMP_420;
  if (tjCompress2(handle.get(), pixels.data(), width, width * channels, height, format, &jpeg,
                  &size, sampling, quality, 0) != 0) {
    return {};
  }
  QByteArray result(reinterpret_cast<const char*>(jpeg), static_cast<qsizetype>(size));
  tjFree(jpeg);
  return result;
}

// The JPEG cut off at a fraction of its scan data, as a copy that was interrupted.
inline QByteArray CutInScan(const QByteArray& jpeg, double fraction) {
  const qsizetype scan = jpeg.indexOf("\xFF\xDA");
  return jpeg.left(scan + static_cast<qsizetype>((jpeg.size() - scan) * fraction));
}

// The JPEG with an end-of-image marker planted in the middle of its scan data.
inline QByteArray MarkerInScan(const QByteArray& jpeg) {
  QByteArray result = jpeg;
  const qsizetype scan = jpeg.indexOf("\xFF\xDA");
  const qsizetype at = scan + (jpeg.size() - scan) * 6 / 10;
  result[at] = '\xFF';
  result[at + 1] = '\xD9';
  return result;
}

inline QString WriteTestJpeg(const QString& folder, const QString& name, const QByteArray& data) {
  const QString path = folder + QStringLiteral("/") + name;
  WriteWholeFile(path, data);
  return path;
}

}  // namespace marlo::test
