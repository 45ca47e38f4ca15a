// The main window tells the user once, at start, what the engine could not load normally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>

#include "common/test_support.h"
#include "ui/common/error_box.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main_form_fixture.h"
#include "ui/main_form_support.h"
#include "ui/modal_answer.h"

namespace marlo::ui {
namespace {

// Runs the event loop in 20 ms slices until condition holds or ms elapse, then checks once more,
// so a condition met right at the deadline still counts.
bool WaitUntil(const std::function<bool()>& condition, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

TEST(MainFormDataReportTest, AHistoryFileThatDoesNotLoadIsReportedOnceAtStart) {
  const TUpdateBus bus;
  SetErrorBoxesSuppressed(false);
  const QString home = marlo::test::MakeTempFolder(QStringLiteral("ui-data-report"));
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
  const QString data = home + QStringLiteral("/data/Dunmarsh/marlo/Data");
  ASSERT_TRUE(QDir().mkpath(data));
  // Sixty-four bytes of 'x' in the engine's history file, which the start is expected to fail to
  // load and to report.
  ASSERT_TRUE(
      marlo::test::WriteWholeFile(data + QStringLiteral("/NorkaHistory.tdb"), QByteArray(64, 'x')));

  QString shown;
  // Closes each message box with Ok and records its text, so the start never blocks on the report.
  TModalAnswer answer([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      shown = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  auto* form = new TMarloMainForm();
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  // Waits until exactly one box has been answered, as the report is shown once.
  ASSERT_TRUE(WaitUntil([&] { return answer.Seen() == 1; }));
  EXPECT_TRUE(shown.contains(QStringLiteral("NorkaHistory.tdb.damaged-"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("読み込めなかった"))) << shown.toStdString();

  // WA_DeleteOnClose makes the window delete itself, so a QPointer, not the raw pointer, tells
  // when it has gone.
  QPointer<TMarloMainForm> guard(form);
  form->close();
  ASSERT_TRUE(WaitUntil([&] { return guard.isNull(); }));
}

}  // namespace
}  // namespace marlo::ui
