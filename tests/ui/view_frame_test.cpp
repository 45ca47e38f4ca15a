#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "imaging/image_correction.h"
#include "ui/view/frame_view.h"
#include "ui/view/view_decoder.h"
#include "ui/view_fixture.h"

namespace marlo::ui {
namespace {

using viewtest::TPhotoFolder;
using viewtest::WaitFor;

struct TZoomCase {
  int PhotoW, PhotoH, BoxW, BoxH, Mode, Scale, Width, Height, Left, Top;
  bool HBar, VBar;
};

// Every mode for a landscape and a portrait photo in a small and a large box. Fit modes decode
// JPEGs reduced when the box is at least twice smaller; the box sizes and positions follow the
// layout rules with borders of 4 and the scroll bar extent below.
constexpr int KTableScrollExtent = 14;
const TZoomCase KZoomCases[] = {
    {800, 600, 300, 200, 0, 1, 261, 196, 17, 0, false, false},
    {800, 600, 300, 200, 1, 1, 261, 196, 17, 0, false, false},
    {800, 600, 300, 200, 2, 1, 282, 211, 0, 0, false, true},
    {800, 600, 300, 200, 3, 1, 261, 196, 17, 0, false, false},
    {800, 600, 300, 200, 4, 3, 100, 75, 98, 60, false, false},
    {800, 600, 300, 200, 5, 2, 200, 150, 48, 23, false, false},
    {800, 600, 300, 200, 6, 1, 400, 300, 0, 0, true, true},
    {800, 600, 300, 200, 7, 0, 800, 600, 0, 0, true, true},
    {800, 600, 300, 200, 8, 0, 1200, 900, 0, 0, true, true},
    {800, 600, 300, 200, 9, 0, 1600, 1200, 0, 0, true, true},
    {800, 600, 300, 200, 10, 0, 2400, 1800, 0, 0, true, true},
    {800, 600, 300, 200, 11, 0, 3200, 2400, 0, 0, true, true},
    {800, 600, 300, 200, 12, 0, 6400, 4800, 0, 0, true, true},
    {800, 600, 1000, 900, 0, 0, 800, 600, 98, 148, false, false},
    {800, 600, 1000, 900, 1, 0, 996, 747, 0, 74, false, false},
    {800, 600, 1000, 900, 2, 0, 996, 747, 0, 74, false, false},
    {800, 600, 1000, 900, 3, 0, 1176, 882, 0, 0, true, false},
    {800, 600, 1000, 900, 4, 3, 100, 75, 448, 410, false, false},
    {800, 600, 1000, 900, 5, 2, 200, 150, 398, 373, false, false},
    {800, 600, 1000, 900, 6, 1, 400, 300, 298, 298, false, false},
    {800, 600, 1000, 900, 7, 0, 800, 600, 98, 148, false, false},
    {800, 600, 1000, 900, 8, 0, 1200, 900, 0, 0, true, true},
    {800, 600, 1000, 900, 9, 0, 1600, 1200, 0, 0, true, true},
    {800, 600, 1000, 900, 10, 0, 2400, 1800, 0, 0, true, true},
    {800, 600, 1000, 900, 11, 0, 3200, 2400, 0, 0, true, true},
    {800, 600, 1000, 900, 12, 0, 6400, 4800, 0, 0, true, true},
    {600, 800, 300, 200, 0, 2, 147, 196, 74, 0, false, false},
    {600, 800, 300, 200, 1, 2, 147, 196, 74, 0, false, false},
    {600, 800, 300, 200, 2, 1, 282, 376, 0, 0, false, true},
    {600, 800, 300, 200, 3, 2, 147, 196, 74, 0, false, false},
    {600, 800, 300, 200, 4, 3, 75, 100, 110, 48, false, false},
    {600, 800, 300, 200, 5, 2, 150, 200, 66, 0, false, true},
    {600, 800, 300, 200, 6, 1, 300, 400, 0, 0, true, true},
    {600, 800, 300, 200, 7, 0, 600, 800, 0, 0, true, true},
    {600, 800, 300, 200, 8, 0, 900, 1200, 0, 0, true, true},
    {600, 800, 300, 200, 9, 0, 1200, 1600, 0, 0, true, true},
    {600, 800, 300, 200, 10, 0, 1800, 2400, 0, 0, true, true},
    {600, 800, 300, 200, 11, 0, 2400, 3200, 0, 0, true, true},
    {600, 800, 300, 200, 12, 0, 4800, 6400, 0, 0, true, true},
    {600, 800, 1000, 900, 0, 0, 600, 800, 198, 48, false, false},
    {600, 800, 1000, 900, 1, 0, 672, 896, 162, 0, false, false},
    {600, 800, 1000, 900, 2, 0, 982, 1309, 0, 0, false, true},
    {600, 800, 1000, 900, 3, 0, 672, 896, 162, 0, false, false},
    {600, 800, 1000, 900, 4, 3, 75, 100, 460, 398, false, false},
    {600, 800, 1000, 900, 5, 2, 150, 200, 423, 348, false, false},
    {600, 800, 1000, 900, 6, 1, 300, 400, 348, 248, false, false},
    {600, 800, 1000, 900, 7, 0, 600, 800, 198, 48, false, false},
    {600, 800, 1000, 900, 8, 0, 900, 1200, 41, 0, false, true},
    {600, 800, 1000, 900, 9, 0, 1200, 1600, 0, 0, true, true},
    {600, 800, 1000, 900, 10, 0, 1800, 2400, 0, 0, true, true},
    {600, 800, 1000, 900, 11, 0, 2400, 3200, 0, 0, true, true},
    {600, 800, 1000, 900, 12, 0, 4800, 6400, 0, 0, true, true},
};

class ViewFrameTest : public ::testing::Test {
 protected:
  void ShowView(int width, int height) {
    FView = std::make_unique<TFrameView>();
    FView->resize(width, height);
    FView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
  }
  // Focuses a photo and waits until it is decoded and laid out.
  void ShowPhoto(engine::TCatalogItem* photo) {
    FView->SetItem(photo);
    ASSERT_TRUE(WaitFor([&] { return FView->Item() == photo && !FView->IsLoading(); }));
  }
  void Settle() {
    ASSERT_TRUE(WaitFor([&] { return !FView->IsLoading(); }));
  }
  QWidget* PBox() { return FView->findChild<QWidget*>(QStringLiteral("PBox")); }
  QScrollArea* SBox() { return FView->findChild<QScrollArea*>(QStringLiteral("SBox")); }

  TPhotoFolder FFolder;
  std::unique_ptr<TFrameView> FView;
};

TEST_F(ViewFrameTest, EveryZoomModeGivesTheBoxSizeAndPosition) {
  TFrameView probe;
  if (probe.Metrics().VScrollWidth != KTableScrollExtent)
    GTEST_SKIP() << "style scroll bar extent " << probe.Metrics().VScrollWidth;
  engine::TCatalogItem* landscape = FFolder.AddJpeg(QStringLiteral("land.jpg"), 800, 600);
  engine::TCatalogItem* portrait = FFolder.AddJpeg(QStringLiteral("port.jpg"), 600, 800);
  int lastW = 0, lastH = 0, lastPW = 0;
  for (const TZoomCase& c : KZoomCases) {
    SCOPED_TRACE(testing::Message() << c.PhotoW << "x" << c.PhotoH << " in " << c.BoxW << "x"
                                    << c.BoxH << " mode " << c.Mode);
    if (c.BoxW != lastW || c.BoxH != lastH || c.PhotoW != lastPW) {
      ShowView(c.BoxW, c.BoxH);
      ShowPhoto(c.PhotoW > c.PhotoH ? landscape : portrait);
      lastW = c.BoxW, lastH = c.BoxH, lastPW = c.PhotoW;
    }
    FView->SetZoomMode(c.Mode);
    Settle();
    EXPECT_EQ(FView->ZoomMode(), c.Mode);
    EXPECT_EQ(FView->DecodeScale(), c.Scale);
    EXPECT_EQ(PBox()->geometry(), QRect(c.Left, c.Top, c.Width, c.Height));
    EXPECT_EQ(SBox()->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.HBar);
    EXPECT_EQ(SBox()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.VBar);
    // What is painted has the box's size in the fit modes and the decoded size when zoomed.
    const imaging::TBitmap24& shown = FView->DisplayedBitmap();
    if (c.Mode <= zmFitHeight)
      EXPECT_EQ(QSize(shown.Width(), shown.Height()), QSize(c.Width, c.Height));
    else
      EXPECT_EQ(QSize(shown.Width(), shown.Height()),
                QSize(FView->DecodedBitmap().Width(), FView->DecodedBitmap().Height()));
  }
}

TEST_F(ViewFrameTest, LargePhotoFitsAtAnEighthAndShowsBarsAtOneToOne) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("big.jpg"), 4000, 3000);
  ShowView(500, 400);
  FView->SetZoomMode(zmFitWindow);
  ShowPhoto(photo);
  EXPECT_EQ(FView->DecodeScale(), 3);
  EXPECT_EQ(FView->DecodedBitmap().Width(), 500);
  EXPECT_EQ(PBox()->size(), QSize(496, 372));
  FView->SetZoomMode(zmOriginal);
  Settle();
  EXPECT_EQ(FView->DecodeScale(), 0);
  EXPECT_EQ(PBox()->size(), QSize(4000, 3000));
  EXPECT_EQ(SBox()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(SBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(ViewFrameTest, FocusBurstDecodesOnlyTheLastPhoto) {
  std::vector<engine::TCatalogItem*> photos;
  for (int i = 0; i < 5; ++i)
    photos.push_back(FFolder.AddJpeg(QStringLiteral("p%1.jpg").arg(i), 64, 48));
  ShowView(300, 200);
  const int before = TViewDecodeChannel::DecodeCount();
  for (engine::TCatalogItem* photo : photos) FView->SetItem(photo);  // well within 50 ms
  ASSERT_TRUE(WaitFor([&] { return FView->Item() == photos.back() && !FView->IsLoading(); }));
  // Nothing waits to load any more, so no later decode can come.
  EXPECT_FALSE(FView->findChild<QTimer*>(QStringLiteral("ViewTimer"))->isActive());
  EXPECT_EQ(TViewDecodeChannel::DecodeCount() - before, 1);
  EXPECT_TRUE(PBox()->isVisible());
}

TEST_F(ViewFrameTest, CorrectionAndZoomChangesDoNotDecodeAgain) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("c.jpg"), 800, 600);
  ShowView(1000, 900);
  FView->SetZoomMode(zmFitWindow);
  ShowPhoto(photo);
  const int afterLoad = TViewDecodeChannel::DecodeCount();
  const imaging::TBitmap24 plain = FView->DisplayedBitmap();

  imaging::TImageCorrectionRec record;
  record.Exposure = 60;
  record.UpdateApplied();
  photo->SetCorrection(record.ToBytes());
  FView->ApplyCorrections();
  const imaging::TBitmap24& corrected = FView->DisplayedBitmap();
  ASSERT_EQ(corrected.Width(), plain.Width());
  EXPECT_NE(0, std::memcmp(corrected.ScanLine(10), plain.ScanLine(10), plain.Width() * 3));

  // Fit, 1:1 and every enlargement use the full-size decode that is already there.
  for (int mode : {zmWhole, zmFitWidth, zmFitHeight, zmOriginal, 8, 9, 10, 11, 12}) {
    FView->SetZoomMode(mode);
    Settle();
  }
  FView->ZoomOut();  // 8 x -> 4 x, still full size
  Settle();
  EXPECT_EQ(TViewDecodeChannel::DecodeCount(), afterLoad);
  // A reduced mode needs another decode scale, and so one decode.
  FView->SetZoomMode(6);
  Settle();
  EXPECT_EQ(TViewDecodeChannel::DecodeCount(), afterLoad + 1);
  EXPECT_EQ(FView->DecodedBitmap().Width(), 400);
}

// What the paint box paints is the displayed bitmap, pixel for pixel: after a load, after a
// correction change, and after photos of other sizes went through the view (their decode memory
// is lent to the next decode, so a stale pixel of an earlier photo would show here).
TEST_F(ViewFrameTest, PaintedPixelsAreTheDisplayedBitmap) {
  engine::TCatalogItem* big = FFolder.AddJpeg(QStringLiteral("big.jpg"), 900, 700);
  engine::TCatalogItem* small = FFolder.AddJpeg(QStringLiteral("small.jpg"), 320, 240);
  engine::TCatalogItem* wide = FFolder.AddJpeg(QStringLiteral("wide.jpg"), 640, 360);
  ShowView(500, 400);
  FView->SetZoomMode(zmFitWindow);
  auto expectPainted = [&](const char* when) {
    SCOPED_TRACE(when);
    QTest::qWait(20);
    const QImage painted = PBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const imaging::TBitmap24& shown = FView->DisplayedBitmap();
    ASSERT_EQ(painted.size(), QSize(shown.Width(), shown.Height()));
    int different = 0;
    for (int y = 0; y < shown.Height(); ++y) {
      const uint8_t* row = shown.ScanLine(y);
      const auto* line = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
      for (int x = 0; x < shown.Width(); ++x, row += 3) {
        if (line[x] != qRgb(row[2], row[1], row[0])) ++different;
      }
    }
    EXPECT_EQ(different, 0);
  };
  for (engine::TCatalogItem* photo : {big, small, wide, big, small}) {
    ShowPhoto(photo);
    expectPainted("after a load");
  }
  imaging::TImageCorrectionRec record;
  record.Effect2 = 3;  // negative: every byte changes
  record.UpdateApplied();
  small->SetCorrection(record.ToBytes());
  FView->ApplyCorrections();
  expectPainted("after a correction");
  // The view emptied and filled again keeps painting the new photo only.
  FView->Load(nullptr);
  Settle();
  ShowPhoto(wide);
  expectPainted("after an empty view");
}

TEST_F(ViewFrameTest, ZoomStepsWalkTheModesAndTheNextPhotoReturnsToTheChosenOne) {
  engine::TCatalogItem* a = FFolder.AddJpeg(QStringLiteral("a.jpg"), 160, 120);
  engine::TCatalogItem* b = FFolder.AddJpeg(QStringLiteral("b.jpg"), 160, 120);
  ShowView(300, 200);
  ShowPhoto(a);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    FView->ZoomIn();
    Settle();
    seen.push_back(FView->ZoomMode());
  }
  EXPECT_EQ(seen, (std::vector<int>{8, 9, 10, 11, 12, 12}));
  FView->SetZoomMode(zmOriginal);
  seen.clear();
  for (int i = 0; i < 4; ++i) {
    FView->ZoomOut();
    Settle();
    seen.push_back(FView->ZoomMode());
  }
  EXPECT_EQ(seen, (std::vector<int>{6, 5, 4, 4}));
  EXPECT_EQ(FView->ChosenZoomMode(), zmOriginal);
  ShowPhoto(b);
  EXPECT_EQ(FView->ZoomMode(), zmOriginal);
}

TEST_F(ViewFrameTest, MouseZoomKeepsThePointUnderThePointer) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("z.jpg"), 800, 600);
  ShowView(400, 300);
  ShowPhoto(photo);  // 1:1 with both bars
  QScrollBar* h = SBox()->horizontalScrollBar();
  QScrollBar* v = SBox()->verticalScrollBar();
  h->setValue(100);
  v->setValue(80);
  // Pointer at (150, 120) of the viewport, i.e. image point (250, 200).
  const QPoint inBox = QPoint(150, 120) + QPoint(h->value(), v->value()) - PBox()->pos();
  QTest::mouseClick(PBox(), Qt::LeftButton, {}, inBox);
  Settle();
  ASSERT_EQ(FView->ZoomMode(), 8);
  const QPoint viewportPoint =
      PBox()->pos() + QPoint(250 * 3 / 2, 200 * 3 / 2) - QPoint(h->value(), v->value());
  EXPECT_LE(std::abs(viewportPoint.x() - 150), 1);
  EXPECT_LE(std::abs(viewportPoint.y() - 120), 1);
  // Any other button zooms out about the same point.
  QTest::mouseClick(PBox(), Qt::RightButton, {}, QPoint(150, 120) + QPoint(h->value(), v->value()));
  Settle();
  EXPECT_EQ(FView->ZoomMode(), zmOriginal);
}

TEST_F(ViewFrameTest, DragScrollsWithinTheBarLimits) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("d.jpg"), 800, 600);
  ShowView(400, 300);
  ShowPhoto(photo);
  FView->SetMouseMode(0);
  EXPECT_EQ(PBox()->cursor().shape(), Qt::OpenHandCursor);
  QScrollBar* h = SBox()->horizontalScrollBar();
  QScrollBar* v = SBox()->verticalScrollBar();
  EXPECT_EQ(h->maximum(), 800 - SBox()->viewport()->width());
  EXPECT_EQ(v->maximum(), 600 - SBox()->viewport()->height());
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(PBox(), Qt::LeftButton, {}, from);
    EXPECT_EQ(PBox()->cursor().shape(), Qt::ClosedHandCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), PBox()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(PBox(), &move);
    QTest::mouseRelease(PBox(), Qt::LeftButton, {}, to);
  };
  // Moving the photo to the left scrolls right, by the distance, then stops at the end.
  drag(QPoint(300, 200), QPoint(250, 170));
  EXPECT_EQ(h->value(), 50);
  EXPECT_EQ(v->value(), 30);
  drag(QPoint(390, 290), QPoint(-5000, -5000));
  EXPECT_EQ(h->value(), h->maximum());
  EXPECT_EQ(v->value(), v->maximum());
  drag(QPoint(10, 10), QPoint(6000, 6000));
  EXPECT_EQ(h->value(), 0);
  EXPECT_EQ(v->value(), 0);
  EXPECT_EQ(FView->ZoomMode(), zmOriginal);  // dragging never zooms
  EXPECT_EQ(PBox()->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(ViewFrameTest, DamagedOrMissingPhotoLeavesTheViewUsable) {
  engine::TCatalogItem* good = FFolder.AddJpeg(QStringLiteral("good.jpg"), 200, 150);
  engine::TCatalogItem* missing = FFolder.AddRecord(QStringLiteral("gone.jpg"), 200, 150);
  engine::TCatalogItem* garbage = FFolder.AddRecord(QStringLiteral("bad.jpg"), 200, 150);
  ASSERT_TRUE(test::WriteWholeFile(FFolder.FilePath(QStringLiteral("bad.jpg")),
                                   QByteArray::fromHex("ffd8ffe0") + "not a picture"));
  ShowView(400, 300);
  auto* notice = FView->findChild<QLabel*>(QStringLiteral("LabelLoadError"));
  ASSERT_NE(notice, nullptr);

  FView->SetItem(garbage);
  ASSERT_TRUE(WaitFor([&] { return notice->isVisible() && !FView->IsLoading(); }));
  EXPECT_TRUE(FView->DisplayedBitmap().Empty());
  EXPECT_EQ(FView->Item(), nullptr);

  ShowPhoto(good);
  EXPECT_FALSE(notice->isVisible());
  EXPECT_FALSE(FView->DisplayedBitmap().Empty());

  FView->SetItem(missing);
  ASSERT_TRUE(WaitFor([&] { return FView->Item() == nullptr && !FView->IsLoading(); }));
  EXPECT_TRUE(FView->DisplayedBitmap().Empty());
  EXPECT_FALSE(notice->isVisible());  // a missing file is quietly blank

  // A file cut short in the middle of its data shows what could be decoded: the upper part of
  // the picture, the missing rest filled in by the decoder.
  QByteArray whole = test::ReadWholeFile(FFolder.FilePath(QStringLiteral("good.jpg")));
  ASSERT_TRUE(test::WriteWholeFile(FFolder.FilePath(QStringLiteral("cut.jpg")),
                                   whole.left(whole.size() / 2)));
  engine::TCatalogItem* cut = FFolder.AddRecord(QStringLiteral("cut.jpg"), 200, 150);
  FView->SetItem(cut);
  ASSERT_TRUE(WaitFor(
      [&] { return !FView->IsLoading() && (FView->Item() == cut || notice->isVisible()); }));
  EXPECT_FALSE(notice->isVisible());
  ASSERT_EQ(FView->Item(), cut);
  const imaging::TBitmap24& shown = FView->DisplayedBitmap();
  ASSERT_EQ(QSize(shown.Width(), shown.Height()), QSize(200, 150));
  // The ramp's blue rises along each row in the part that was decoded.
  EXPECT_LT(shown.ScanLine(2)[0 * 3], 40);
  EXPECT_GT(shown.ScanLine(2)[199 * 3], 200);
}

// A resize that leaves the paint box's size alone (any resize at 1:1 and above, where the box has
// the photo's size) shows the same pixels without a new fit or correction pass; in the fit modes
// the box follows the window and the photo is fitted again.
TEST_F(ViewFrameTest, ResizeAboveTheFitModesNeedsNoNewFit) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("r.jpg"), 1200, 900);
  ShowView(500, 400);
  FView->SetZoomMode(zmOriginal);
  ShowPhoto(photo);
  ASSERT_EQ(PBox()->size(), QSize(1200, 900));
  const int fits = FView->FitCount();
  const int decodes = TViewDecodeChannel::DecodeCount();
  for (const QSize size : {QSize(640, 480), QSize(420, 300), QSize(900, 700)}) {
    FView->resize(size);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(PBox()->size(), QSize(1200, 900));
  }
  EXPECT_EQ(FView->FitCount(), fits);
  EXPECT_EQ(TViewDecodeChannel::DecodeCount(), decodes);
  FView->SetZoomMode(zmFitWindow);
  Settle();
  const int fitted = FView->FitCount();
  EXPECT_GT(fitted, fits);
  FView->resize(600, 500);
  QCoreApplication::sendPostedEvents();
  EXPECT_GT(FView->FitCount(), fitted);
  EXPECT_EQ(FView->FittedBitmap().Width(), PBox()->width());
}

TEST_F(ViewFrameTest, ViewGoingAwayDuringADecodeIsHarmless) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("slow.jpg"), 3000, 2000);
  ShowView(400, 300);
  FView->Load(photo);
  ASSERT_TRUE(FView->IsLoading());
  FView.reset();  // the decode's result must find nobody
  ASSERT_TRUE(WaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
  QCoreApplication::sendPostedEvents();  // a result posted before the end is handled now
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace marlo::ui
