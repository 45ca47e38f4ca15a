#pragma once

// A main window on a fresh home with a sample project, for the window's own tests. Includes the
// catalog test helpers (namespace marlo::ui::test), so a test that includes it reaches the
// common helpers as marlo::test.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include "common/test_support.h"
#include "platform/registry.h"
#include "projects/file_updater_ex.h"
#include "projects/folder_data_file.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/catalog_test_support.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main_form_support.h"

namespace marlo::ui {

// Names the sample folder of the first start in the machine hive (empty: none).
inline void SetSamplePhotoFolder(const QString& folder) {
  platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), true));
  if (folder.isEmpty())
    reg.DeleteValue(QStringLiteral("SamplePhoto"));
  else
    reg.WriteString(QStringLiteral("SamplePhoto"), folder);
}

// Lets the window paint and settle for a while before a screenshot (screenshot runs only).
inline void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A main window on a fresh home. With photos > 0 a sample project "道路改良工事" (destination
// folders as given, 着工前 and 完成 by default) is installed whose source folder holds that many
// photos; with 0 the window starts without any project.
class TMainFormFixture : public ::testing::Test {
 protected:
  void StartWindow(int photos, const QStringList& destinations = {QStringLiteral("着工前"),
                                                                  QStringLiteral("完成")}) {
    const QString home = marlo::test::MakeTempFolder(QStringLiteral("ui-main-form"));
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
    PhotoCount = photos;
    if (photos > 0) {
      Samples = test::MakePhotoFolder(photos, QStringLiteral("ui-main-form-samples"));
      QStringList lines{QStringLiteral("1,\"道路改良工事\",0")};
      for (const QString& folder : destinations) lines << QStringLiteral("2,\"%1\",1").arg(folder);
      projects::WriteFolderDataLines(lines, Samples + QStringLiteral("/road.fd"),
                                     QStringLiteral("road"));
      SetSamplePhotoFolder(Samples);
    }
    OpenWindow();
  }
  // Opens the main window on the current home, as a start of the program does.
  void OpenWindow() {
    Form = new TMarloMainForm();
    Form->setAttribute(Qt::WA_DeleteOnClose);
    Form->resize(1200, 800);
    Form->show();
    ASSERT_TRUE(test::Pump([&] { return Form->Ready(); }));
    Catalog = Form->FrameCatalog;
    ASSERT_NE(Catalog, nullptr);
  }
  // Closes the window as the user does and starts the program again on the same home.
  void RestartWindow() {
    QPointer<TMarloMainForm> closing(Form);
    Form->close();
    ASSERT_TRUE(test::Pump([&] { return closing.isNull(); }));
    OpenWindow();
  }
  void TearDown() override {
    QPointer<TMarloMainForm> guard(Form);
    if (guard) Form->close();
    EXPECT_TRUE(test::Pump([&] { return guard.isNull(); }));
    EXPECT_EQ(projects::FileUpdater(), nullptr);
    if (!Samples.isEmpty()) SetSamplePhotoFolder(QString());
  }
  // Waits until the updater has walked the source folder to its end and the catalog shows all
  // of its photos (no reload follows that could take the focus away).
  bool WaitForPhotos() {
    return test::Pump([&] {
      return Form->SourceSettled() && !Catalog->Loading() &&
             static_cast<int>(Catalog->DisplayedItems().size()) == PhotoCount;
    });
  }
  QAction* Action(const QString& name) { return Form->findChild<QAction*>(name); }

  TUpdateBus Bus;
  QString Samples;
  int PhotoCount = 0;
  QPointer<TMarloMainForm> Form;
  TFrameCatalogExEx* Catalog = nullptr;
};

}  // namespace marlo::ui
