#include <gtest/gtest.h>

#include <QThread>
#include <cstdlib>
#include <memory>

#include "engine/album_list.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/folder_master.h"
#include "engine/folder_tree_list.h"
#include "engine/folder_update_master.h"

namespace marlo::engine {
namespace {

struct TCountingView {
  QString ClassName() const { return QStringLiteral("TCountingView"); }
  int Received = 0;
  static void Proc(void* context, TCustomFolder*, TFolderUpdateType, intptr_t) {
    ++static_cast<TCountingView*>(context)->Received;
  }
};

// The engine stops its masters by taking the handler away and then freeing what it pointed to.
// A delivery that was already waiting for the UI thread then must not reach the old handler.
TEST(FolderMaster, AHandlerTakenAwayIsNotCalledByADeliveryThatWaited) {
  CreateFolderMaster();
  TFolderUpdateMaster dispatcher;
  TCountingView view;
  dispatcher.Subscribe(&view, &TCountingView::Proc, &view);
  TFolderChangeHandler handler = dispatcher.DispatchHandler();
  InstallFolderHandler(handler);
  TFolder root(QStringLiteral("/r"));
  root.SetChangeHandler(handler);
  root.FindOrCreateChild(QStringLiteral("a"));
  // The watcher takes the event within its period and then waits for this thread.
  QThread::msleep(400);
  TFolderChangeHandler none;
  InstallFolderHandler(none);
  test::PumpFor(300);
  EXPECT_EQ(view.Received, 0);
  // A handler installed again gets what comes next.
  handler = dispatcher.DispatchHandler();
  InstallFolderHandler(handler);
  root.FindOrCreateChild(QStringLiteral("b"));
  EXPECT_TRUE(test::PumpUntil([&] { return view.Received == 1; }));
  root.SetChangeHandler({});
  FreeFolderMaster();
}

// A process that exits while its album and folder lists still live (the display went away and
// a library called exit()) runs their destructors after the statics made later: the lists free
// their masters then, which must still be there to be freed.
TEST(FolderMasterDeathTest, ListsLeftAtExitStillFindTheirMasters) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no master made before
  EXPECT_EXIT(
      {
        // Made before the masters' slots, so the exit handlers reach them after the slots.
        static std::unique_ptr<TAlbumList> albums;
        static std::unique_ptr<TFolderTreeListEx> folders;
        albums = std::make_unique<TAlbumList>();
        folders = std::make_unique<TFolderTreeListEx>();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace marlo::engine
