// Grabs the main window in the list mode, the viewer mode and on the destination side to PNG
// files when MAIN_FORM_SHOT names a folder and MAIN_FORM_SAMPLES names a sample folder (as the
// sample maker writes it); otherwise does nothing. For looking at the window by eye.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "projects/photo_registration.h"
#include "ui/main_form_fixture.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {
namespace {

class MainFormShot : public TMainFormFixture {};

TEST_F(MainFormShot, GrabsListViewerAndDestination) {
  const QString out = qEnvironmentVariable("MAIN_FORM_SHOT");
  const QString samples = qEnvironmentVariable("MAIN_FORM_SAMPLES");
  if (out.isEmpty() || samples.isEmpty()) GTEST_SKIP() << "MAIN_FORM_SHOT/SAMPLES not set";
  const QString home = marlo::test::MakeTempFolder(QStringLiteral("ui-main-shot"));
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
  Samples = samples;
  SetSamplePhotoFolder(samples);
  Form = new TMarloMainForm();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->setGeometry(0, 0, 1500, 950);
  Form->show();
  ASSERT_TRUE(test::Pump([&] { return Form->Ready(); }));
  Catalog = Form->FrameCatalog;
  ASSERT_TRUE(
      test::Pump([&] { return !Catalog->Loading() && Catalog->DisplayedItems().size() > 4; }));
  auto* tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
  ASSERT_TRUE(test::Pump([&] { return tree->RootFolder() != nullptr; }));
  std::vector<engine::TCustomFolder*> children;
  tree->RootFolder()->GetChildren(children);
  ASSERT_FALSE(children.empty());
  tree->SelectFolder(children.front());
  // A few photos sorted into the first destination folder.
  const auto& shown = Catalog->DisplayedItems();
  for (size_t i = 0; i < 3 && i < shown.size(); ++i)
    projects::RegisterPhoto(dynamic_cast<engine::TAlbum*>(tree->RootFolder()), children.front(),
                            shown[i], true, true, false);
  Catalog->DGCatalog->setFocus();
  Catalog->SelectAll();
  Catalog->NextItem();
  Settle(1500);
  Form->grab().save(out + QStringLiteral("/main_list.png"));
  Action(QStringLiteral("AcToolViewer"))->trigger();
  Settle(2500);
  Form->grab().save(out + QStringLiteral("/main_viewer.png"));
  Action(QStringLiteral("AcToolMain"))->trigger();
  Action(QStringLiteral("AcJumpExportedFolder"))->trigger();
  Settle(2500);
  Form->grab().save(out + QStringLiteral("/main_destination.png"));
}

}  // namespace
}  // namespace marlo::ui
