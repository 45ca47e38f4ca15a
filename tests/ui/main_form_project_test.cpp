// The main window's project band on a first start with sample projects installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

#include "common/test_support.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"
#include "platform/registry.h"
#include "projects/file_updater_ex.h"
#include "projects/folder_data_file.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main_form_fixture.h"
#include "ui/main_form_support.h"

namespace marlo::ui {
namespace {

bool WaitUntil(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// The first start imports the installed sample projects, lists them by name in the combo box
// with the first one current, hands it to the source updater, and choosing another project in
// the combo box makes it current. Closing stops the updater.
TEST(MainFormProjectTest, SampleProjectsFillTheComboAndTheChoiceBecomesCurrent) {
  const TUpdateBus bus;
  const QString home = marlo::test::MakeTempFolder(QStringLiteral("ui-project"));
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
  const QString samples = home + QStringLiteral("/samples");
  ASSERT_TRUE(QDir().mkpath(samples));
  projects::WriteFolderDataLines({"1,\"道路改良工事\",0", "2,\"着工前\",1"},
                                 samples + QStringLiteral("/road.fd"), QStringLiteral("road"));
  projects::WriteFolderDataLines({"1,\"公民館改修工事\",0", "2,\"解体工\",1"},
                                 samples + QStringLiteral("/hall.fd"), QStringLiteral("hall"));
  SetSamplePhotoFolder(samples);

  auto* form = new TMarloMainForm();
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->Ready(); }));
  auto* combo = form->findChild<QComboBox*>(QStringLiteral("ComboKoujiItems"));
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return combo->count() == 2; }));
  EXPECT_LT(QString::compare(combo->itemText(0), combo->itemText(1)), 0);
  engine::TKoujiItems* projects = engine::NorkaSubData();
  ASSERT_NE(projects, nullptr);
  ASSERT_NE(projects->Current(), nullptr);
  EXPECT_EQ(combo->currentText(), projects->Current()->KoujiName());
  EXPECT_EQ(projects->Current()->SourcePath(), samples);
  auto* notice = form->findChild<QLabel*>(QStringLiteral("LabelSourcePathEmpty"));
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisibleTo(form));
  ASSERT_NE(projects::FileUpdater(), nullptr);

  const int other = combo->currentIndex() == 0 ? 1 : 0;
  combo->setCurrentIndex(other);
  EXPECT_EQ(projects->Current()->KoujiName(), combo->itemText(other));

  QPointer<TMarloMainForm> guard(form);
  form->close();
  ASSERT_TRUE(WaitUntil([&] { return guard.isNull(); }));
  EXPECT_EQ(projects::FileUpdater(), nullptr);
  EXPECT_EQ(engine::NorkaSubData(), nullptr);
  SetSamplePhotoFolder(QString());
}

}  // namespace
}  // namespace marlo::ui
