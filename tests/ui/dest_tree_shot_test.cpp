// Grabs the destination tree and the date chooser to PNG files when DEST_TREE_SHOT names a
// folder; otherwise does nothing. For looking at the painting by eye.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>

#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_update_master.h"
#include "engine/norka_engine.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"

namespace marlo::ui {
namespace {

// Builds a small destination tree and three dated photos, shows the tree frame beside the date
// chooser, lets events settle and saves one grab of the window, then takes the engine state down
// before removing the temporary folder.
TEST(DestTreeShot, GrabsTheSidePanels) {
  const QString out = qEnvironmentVariable("DEST_TREE_SHOT");
  if (out.isEmpty()) GTEST_SKIP() << "DEST_TREE_SHOT not set";
  const QString home = test::MakeTempFolder(QStringLiteral("desttree-shot"));
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
  engine::StartEngine();
  auto photos = std::make_unique<engine::TFolder>(home + QStringLiteral("/photos"));
  // Display state 1 makes this folder's photos count as shown; in the tree tests, state 2 drops
  // them from the counts.
  photos->SetDisplayState(1);
  engine::TAlbum* root =
      engine::NorkaAlbums()->FindOrCreateAlbumByPath(9, QStringLiteral("道路改良工事"));
  auto make = [](engine::TAlbum* parent, const char* name) {
    return engine::NorkaAlbums()->CreateAlbum(parent, 9, QString::fromUtf8(name), QString());
  };
  engine::TAlbum* a = make(root, "着工前");
  engine::TAlbum* b = make(root, "土工");
  engine::TAlbum* b1 = make(b, "掘削");
  make(b, "盛土");
  make(root, "完成");
  int n = 0;
  // Listing a three times and b1 twice puts p0 to p2 in a and p3, p4 in b1, so those rows show
  // three and two registered photos.
  for (engine::TAlbum* album : {a, a, a, b1, b1}) {
    bool created = false;
    auto* p = photos->FindOrCreateItem(QStringLiteral("p%1.jpg").arg(n++), created);
    p->SetPresence(engine::psPresent);
    p->SetFileKind(1);
    album->AddMember(p, 0);
  }
  // The colour test maps 0x0000FF to red, so the low byte is red and this paints (255, 192, 128).
  a->SetColour(0x80C0FF);
  a->SetMaxCount(10);
  b1->SetMaxCount(25);
  b1->SetColour(0xC0FFC0);
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* chooser = new TFrameTargetsEx(&window);
  auto* tree = new TFrameSendToFolder(&window);
  layout->addWidget(chooser);
  layout->addWidget(tree);
  window.resize(640, 360);
  window.show();
  tree->Activate();
  tree->SetRootPath(QStringLiteral("道路改良工事"));
  tree->ExpandAll();
  tree->SelectFolder(b1);
  chooser->SetCalendarSource(engine::NorkaCalendars(), engine::CalendarUpdateMaster());
  chooser->SetDate(QDate(2024, 5, 10));
  // FindNode(true, …) makes the day node when it is missing; the cleanup below looks the same days
  // up with false.
  for (int d : {3, 10, 21}) {
    bool created = false;
    auto* p = photos->FindOrCreateItem(QStringLiteral("c%1.jpg").arg(d), created);
    p->SetPresence(engine::psPresent);
    p->SetFileKind(1);
    const double date = engine::EncodeCalendarDate(2024, 5, d);
    engine::NorkaCalendars()->FindNode(true, date)->AddItem(p, date);
  }
  chooser->Activate();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 800) QApplication::processEvents(QEventLoop::AllEvents, 20);
  window.grab().save(out + QStringLiteral("/side_panels.png"));
  tree->Deactivate();
  chooser->Deactivate();
  delete tree;
  delete chooser;
  // The day nodes give up their photos before the engine stops, and photos is released only after
  // StopEngine.
  for (int d : {3, 10, 21}) {
    const double date = engine::EncodeCalendarDate(2024, 5, d);
    engine::TCalendar* day = engine::NorkaCalendars()->FindNode(false, date);
    std::vector<engine::TCatalogItem*> items;
    day->GetItems(items);
    for (auto* p : items) day->DetachItem(p);
  }
  // A throw from StopEngine is swallowed so the temporary folder is still removed.
  try {
    engine::StopEngine();
  } catch (...) {
  }
  photos.reset();
  test::RemoveRawTree(core::StringToAnsi(home));
}

}  // namespace
}  // namespace marlo::ui
