#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

#include "common/test_support.h"
#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "imaging/bitmap24.h"
#include "imaging/jpeg_encoder.h"

namespace marlo::ui::viewtest {

// Runs the event loop until the condition holds (true) or a generous limit passes (false).
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// A smooth colour ramp, so that every resample and correction changes some bytes.
inline imaging::TBitmap24 RampBitmap(int width, int height) {
  imaging::TBitmap24 bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
      row[x * 3 + 2] = static_cast<uint8_t>((x + y) & 0xFF);
    }
  }
  return bitmap;
}

inline bool WriteJpeg(const QString& path, int width, int height) {
  core::TMemoryStream stream;
  imaging::EncodeJpeg(RampBitmap(width, height), 90, stream);
  return test::WriteWholeFile(path, stream.Data());
}

// A folder on disk with photo records in it. The records live as long as the fixture.
class TPhotoFolder {
 public:
  TPhotoFolder() : FPath(test::MakeTempFolder(QStringLiteral("view"))), FFolder(FPath) {}
  ~TPhotoFolder() { FItems.clear(); }
  QString Path() const { return FPath; }
  QString FilePath(const QString& name) const { return FPath + u'/' + name; }
  // A JPEG written to disk and its record (kind 1, stored size).
  engine::TCatalogItem* AddJpeg(const QString& name, int width, int height) {
    WriteJpeg(FilePath(name), width, height);
    return AddRecord(name, width, height);
  }
  engine::TCatalogItem* AddRecord(const QString& name, int width, int height) {
    auto item = std::make_unique<engine::TCatalogItem>(name, &FFolder);
    item->SetFileKind(1);
    item->SetWidth(width);
    item->SetHeight(height);
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }

 private:
  QString FPath;
  engine::TFolder FFolder;
  std::vector<std::unique_ptr<engine::TCatalogItem>> FItems;
};

}  // namespace marlo::ui::viewtest
