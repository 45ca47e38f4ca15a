/*
 * Tests the main window and the splash screen with GoogleTest under a running Qt application. Each
 * main-window test gets its own temporary folder and points the data and registry environment
 * variables into it. The fixture also holds the photo update bus for the whole test. The first
 * test shows a window, pumps events until it reports ready, checks that the engine came up and
 * that the progress bar follows ThreadMasterProgress, then closes it. It then reads the saved
 * placement back from the registry and lets a second window restore it. The splash test checks
 * where and how the version text is drawn.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "common/test_support.h"
#include "core/config_item.h"
#include "engine/norka_engine.h"
#include "platform/registry.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main/splash_form.h"
#include "ui/main/window_placement.h"
#include "ui/main_form_support.h"

namespace marlo::ui {
namespace {

class MainFormTest : public ::testing::Test {
 protected:
  // Runs before the test body, so each window the test opens reads its data and registry from this
  // test's own folder rather than a shared one.
  void SetUp() override {
    const QString home = test::MakeTempFolder(QStringLiteral("ui"));
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
  }
  // Fixture members are built before SetUp and destroyed after the test body, so the bus outlives
  // every window the test opens and closes.
  TUpdateBus FBus;
};

// Pumps events in slices of up to 20 ms until the condition holds or ms milliseconds pass, then
// asks once more, so a condition that turns true in the last slice still counts; with the default
// 5000 ms, a window that never gets ready fails after about five seconds.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

TEST_F(MainFormTest, FirstShowStartsTheEngineAndClosingSavesPlacementAndStops) {
  {
    auto* form = new TMarloMainForm();
    // close() then deletes the form, so the test never deletes it and must not touch it after
    // closing.
    form->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(form->objectName(), QStringLiteral("TMarloMainForm"));
    form->setGeometry(40, 50, 900, 700);
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Ready(); }));
    ASSERT_NE(engine::NorkaConfig(), nullptr);
    EXPECT_NE(engine::NorkaThreadMaster(), nullptr);
    // The placement captured at first show is the default of the configuration.
    EXPECT_EQ(engine::NorkaConfig()->GetWindowPlacement().Length, 44);

    // The source updater's first walk shows the bar too; let it end first.
    auto* updating = form->findChild<QLabel*>(QStringLiteral("LabelUpdater"));
    ASSERT_NE(updating, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !updating->isVisibleTo(form); }));
    // On with 40 must show PBar1 at 40, and off must hide it again; this is only reliable once the
    // updater's own use of the bar has ended.
    form->ThreadMasterProgress(true, 40);
    auto* bar = form->findChild<QProgressBar*>(QStringLiteral("PBar1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(form));
    EXPECT_EQ(bar->value(), 40);
    form->ThreadMasterProgress(false, 0);
    EXPECT_FALSE(bar->isVisibleTo(form));

    // Within the test screen (800 x 800), at the window's least width.
    form->setGeometry(60, 70, 800, 690);
    // Lets the resize be handled before close, so the saved placement holds 800 x 690 and not the
    // earlier 900 x 700.
    QApplication::processEvents();
    form->close();
    // The window is gone after close, and so is the engine's configuration.
    EXPECT_EQ(engine::NorkaConfig(), nullptr);
  }
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config")));
  core::TWindowPlacement saved;
  // The byte count read back must equal the length seen at first show, and the stored normal
  // rectangle keeps the last size: 800 wide and 690 high.
  ASSERT_EQ(reg.ReadBinaryData(QStringLiteral("WindowPlacement"), &saved, sizeof saved), 44);
  EXPECT_EQ(saved.NormalRight - saved.NormalLeft, 800);
  EXPECT_EQ(saved.NormalBottom - saved.NormalTop, 690);
  reg.CloseKey();

  // The next start restores it.
  auto* form = new TMarloMainForm();
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->Ready(); }));
  // Only the size is compared; the position restored on screen may differ from the saved one.
  EXPECT_EQ(form->geometry().size(), QSize(800, 690));
  form->close();
}

TEST(SplashFormTest, PrintsTheVersionCentredInItsRectangle) {
  auto* splash = new TSplashForm(0);
  ASSERT_FALSE(splash->Bitmap().isNull());
  const QRect r = TSplashForm::VersionRect(splash->Bitmap().width());
  // A 100 x 24 rectangle at y 300 centred across the bitmap: for a bitmap 500 wide, left is (500 -
  // 100) / 2 = 200.
  EXPECT_EQ(r, QRect((splash->Bitmap().width() - 100) / 2, 300, 100, 24));
  EXPECT_TRUE(TSplashForm::VersionText().startsWith(QStringLiteral("Ver.")));
  // White text lies inside the rectangle.
  const QImage image = splash->Bitmap().toImage();
  // Counts near-white pixels (grey above 240) inside the rectangle; more than 20 shows that text
  // was drawn there.
  int white = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) > 240) ++white;
  EXPECT_GT(white, 20);
  EXPECT_EQ(splash->size(), splash->Bitmap().size());
  splash->close();  // frees itself
}

}  // namespace
}  // namespace marlo::ui
