/*
 * Shared helpers for the catalog UI tests: a loop that runs the Qt event loop until a condition
 * holds, a maker of small JPEG folders, and a fixture that builds a folder tree, a thumbnail cache
 * in its own temp folder and a shown catalog frame. The fixture records error and confirmation
 * texts in lists and answers each confirmation with AnswerYes. Tests call ShowAndWait before
 * reading the frame's items, and CellCentre turns a photo index into a point for mouse events.
 */
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QThread>
#include <functional>
#include <memory>

#include "common/test_support.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/image_cache_ex.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_ex.h"

namespace marlo::ui::test {

// Returns true as soon as the condition holds, or false once more than timeoutMs ms have passed.
// Each round handles pending events for up to 10 ms, then sleeps 2 ms, so that queued work from
// other threads can reach the frame.
inline bool Pump(const std::function<bool()>& condition, int timeoutMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Real small JPEG photos named p000.jpg, p001.jpg, … in a fresh folder, each a different colour.
inline QString MakePhotoFolder(int count, const QString& prefix = QStringLiteral("photos")) {
  const QString base = marlo::test::MakeTempFolder(prefix);
  for (int i = 0; i < count; ++i) {
    QImage image(96, 72, QImage::Format_RGB32);
    // The hue steps 37 degrees per photo, modulo 360; photo 2, for example, gets hue 74.
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    for (int y = 20; y < 52; ++y)
      for (int x = 30; x < 66; ++x) image.setPixel(x, y, qRgb(255 - i % 255, 40, i * 9 % 255));
    // The index is padded to three digits, so 7 gives p007.jpg.
    const QString path = base + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_TRUE(image.save(path, "JPEG", 90)) << path.toStdString();
  }
  return base;
}

// A catalog frame on a disk tree of its own, with its own thumbnail cache.
class TCatalogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree = std::make_unique<engine::TFolderTreeListEx>();
    Cache = std::make_shared<engine::TImageCacheEX>(
        marlo::test::MakeTempFolder(QStringLiteral("cache")));
    Frame = std::make_unique<TFrameCatalogEx>();
    Frame->SetImageCache(Cache);
    // Errors are collected here instead of being shown, so tests can check their exact text.
    Frame->OnError = [this](const QString& text) { Errors << text; };
    Frame->OnConfirm = [this](const QString& text) {
      Questions << text;
      return AnswerYes;
    };
    Frame->resize(900, 640);
    Frame->show();
  }
  void TearDown() override {
    Frame.reset();  // joins the grid's workers before the records go
    Tree.reset();
  }

  engine::TFolder* Folder(const QString& path) { return Tree->FindFolderByPath(path); }
  TCatalogDrawGrid* Grid() {
    return Frame->findChild<TCatalogDrawGrid*>(QStringLiteral("DGCatalog"));
  }
  QString CountText() {
    auto* label = Frame->findChild<QLabel*>(QStringLiteral("SBarCount"));
    return label != nullptr ? label->text() : QString();
  }
  // Shows the folder and waits until its listing has ended.
  bool ShowAndWait(engine::TCustomFolder* folder) {
    Frame->ShowFolder(folder);
    return Pump([this] { return !Frame->Loading(); });
  }
  QPoint CellCentre(int photoIndex) {
    int column = 0, row = 0;
    // If the index has no cell, the test fails and the centre of the rectangle of cell (0, 0) is
    // returned.
    EXPECT_TRUE(Frame->Layout().CellOf(photoIndex, column, row));
    return Frame->CellRect(column, row).center();
  }

  std::unique_ptr<engine::TFolderTreeListEx> Tree;
  std::shared_ptr<engine::TImageCacheEX> Cache;
  std::unique_ptr<TFrameCatalogEx> Frame;
  QStringList Errors, Questions;
  // OnConfirm returns this value; tests set it to false to make the frame receive a refusal.
  bool AnswerYes = true;
};

}  // namespace marlo::ui::test
