// Drag and drop between the catalog grid and the destination tree, driven with synthesised drag
// events on the real widgets: the private payload (only this process's own is taken), the file
// list offered to other programs, photo drops on tree nodes and on a grid showing a
// destination, folder drags out of the tree, and the refusal of other programs' data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtEndian>
#include <memory>

#include "catalog_test_support.h"
#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"
#include "projects/photo_registration.h"
#include "ui/catalog/catalog_drop.h"
#include "ui/catalog/frame_catalog_ex.h"
#include "ui/common/drag_data_object.h"
#include "ui/drag_gesture.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {
namespace {

using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;

constexpr Qt::DropActions kAllActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Enter, move and (when the move was accepted) drop at pos; answers the drop's effect, or
// Qt::IgnoreAction when the target refused. accepted tells how the move was answered.
Qt::DropAction DragAndDrop(QWidget* target, const QPoint& pos, const QMimeData* data,
                           bool* moveAccepted = nullptr,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QDragEnterEvent enter(pos, kAllActions, data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(pos, kAllActions, data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(target, &move);
  if (moveAccepted != nullptr) *moveAccepted = move.isAccepted();
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    return Qt::IgnoreAction;
  }
  QDropEvent drop(pos, kAllActions, data, Qt::LeftButton, modifiers);
  drop.ignore();
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// What a file manager drops: a file list and nothing else.
std::unique_ptr<QMimeData> OutsideFileList(const QStringList& paths) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

// The same private payload as a drag of ours would carry, but with other owner bytes.
std::unique_ptr<QMimeData> ForgedItems(const TItemDataObject& genuine, uint64_t pid,
                                       const QByteArray& token) {
  TDragPayload payload;
  EXPECT_TRUE(DecodeDragPayload(genuine.data(kItemsMimeType), true, payload));
  payload.ProcessId = pid;
  payload.Token = token;
  auto data = std::make_unique<QMimeData>();
  data->setData(kItemsMimeType, EncodeDragPayload(payload, true));
  return data;
}

// A started engine on its own data home; a project destination root "工事A" with two
// destination folders A and B (B has a child); five photo records in a disk folder of the
// engine's folder tree. The registration questions are answered by Answer and recorded.
class DragDropTest : public testing::Test {
 protected:
  void SetUp() override {
    FHome = marlo::test::MakeTempFolder(QStringLiteral("dnd"));
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    qputenv("XDG_DATA_HOME", (FHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
    engine::StartEngine();
    ASSERT_NE(engine::NorkaAlbums(), nullptr);
    projects::TRegistrationUi ui;
    ui.Confirm = [this](const QString& text) {
      Questions << text;
      return Answer;
    };
    projects::SetRegistrationUi(ui);
    FRoot = engine::NorkaAlbums()->FindOrCreateAlbumByPath(9, QStringLiteral("工事A"));
    ASSERT_NE(FRoot, nullptr);
    FA = Album(FRoot, QStringLiteral("A"));
    FB = Album(FRoot, QStringLiteral("B"));
    FBChild = Album(FB, QStringLiteral("B1"));
    ASSERT_TRUE(QDir().mkpath(FHome + QStringLiteral("/photos")));
    FPhotoFolder = engine::NorkaFolders()->FindFolderByPath(FHome + QStringLiteral("/photos"));
    ASSERT_NE(FPhotoFolder, nullptr);
    FPhotoFolder->SetDisplayState(1);
    for (int i = 0; i < 5; ++i) {
      // Real files: a grid listing the disk folder scans it.
      QImage image(32, 24, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 60, 160, 220));
      ASSERT_TRUE(image.save(FHome + QStringLiteral("/photos/p%1.jpg").arg(i), "JPEG"));
      bool created = false;
      TCatalogItem* photo =
          FPhotoFolder->FindOrCreateItem(QStringLiteral("p%1.jpg").arg(i), created);
      photo->SetPresence(engine::psPresent);
      photo->SetFileKind(1);
      FPhoto.push_back(photo);
    }
  }
  void TearDown() override {
    SetDragExecutor(nullptr);
    projects::SetRegistrationUi({});
    FCatalog.reset();
    FTree.reset();
    try {
      engine::StopEngine();
    } catch (...) {
    }
    qputenv("XDG_DATA_HOME", FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
    marlo::test::RemoveRawTree(core::StringToAnsi(FHome));
  }
  TAlbum* Album(TAlbum* parent, const QString& name) {
    TAlbum* album = engine::NorkaAlbums()->CreateAlbum(parent, 9, name, QString());
    album->SetLocation(parent == FRoot ? name : parent->Location() + u'\\' + name);
    return album;
  }
  void Register(TAlbum* album, std::initializer_list<int> photos) {
    std::vector<TCatalogItem*> list;
    for (int i : photos) list.push_back(FPhoto[i]);
    ASSERT_NE(projects::RegisterPhotos(FRoot, album, list, false), projects::kRegisterNothing);
  }
  void ShowTree() {
    FTree = std::make_unique<TFrameSendToFolder>();
    FTree->resize(400, 500);
    FTree->show();
    FTree->Activate();
    FTree->SetRootPath(QStringLiteral("工事A"));
    ASSERT_EQ(FTree->RootFolder(), FRoot);
  }
  QTreeWidget* TreeWidget() { return FTree->findChild<QTreeWidget*>(QStringLiteral("TVFolder")); }
  QPoint NodeCentre(TCustomFolder* folder) {
    QTreeWidgetItem* node = FTree->GetNodeFromFolder(folder, true);
    EXPECT_NE(node, nullptr);
    return TreeWidget()->visualItemRect(node).center();
  }
  // The grid showing folder, with the drop rules of the main window.
  void ShowCatalog(TCustomFolder* folder) {
    FCatalog = std::make_unique<TFrameCatalogEx>();
    FCatalog->resize(900, 640);
    FCatalog->show();
    InstallCatalogDrops(FCatalog.get(), [this]() -> TCustomFolder* { return FRoot; });
    FCatalog->ShowFolder(folder);
    ASSERT_TRUE(test::Pump([this] { return !FCatalog->Loading(); }));
  }
  QWidget* GridViewport() {
    auto* grid = FCatalog->findChild<TCatalogDrawGrid*>(QStringLiteral("DGCatalog"));
    EXPECT_NE(grid, nullptr);
    return grid->viewport();
  }
  QPoint CellCentre(TCatalogItem* photo) {
    const auto& shown = FCatalog->DisplayedItems();
    const auto it = std::find(shown.begin(), shown.end(), photo);
    EXPECT_NE(it, shown.end());
    int column = 0, row = 0;
    EXPECT_TRUE(FCatalog->Layout().CellOf(static_cast<int>(it - shown.begin()), column, row));
    return FCatalog->CellRect(column, row).center();
  }
  std::vector<TCatalogItem*> Photos(std::initializer_list<int> indexes) {
    std::vector<TCatalogItem*> list;
    for (int i : indexes) list.push_back(FPhoto[i]);
    return list;
  }
  std::vector<TCatalogItem*> Members(TAlbum* album) {
    std::vector<TCatalogItem*> list;
    album->GetItems(list);
    std::sort(list.begin(), list.end(),
              [](TCatalogItem* a, TCatalogItem* b) { return a->FileName() < b->FileName(); });
    return list;
  }

  QString FHome;
  QByteArray FOldData, FOldRegistry;
  TAlbum *FRoot = nullptr, *FA = nullptr, *FB = nullptr, *FBChild = nullptr;
  engine::TFolder* FPhotoFolder = nullptr;
  std::vector<TCatalogItem*> FPhoto;
  std::unique_ptr<TFrameSendToFolder> FTree;
  std::unique_ptr<TFrameCatalogEx> FCatalog;
  QStringList Questions;
  bool Answer = true;
};

// The data object of a photo drag: the file list for other programs first, then the private
// items format; read back in this process it names the same folder and photos. A folder drag
// carries the folder format with its context and offers a disk folder's path as file list.
TEST_F(DragDropTest, DataObjectCarriesThePrivateFormatsAndTheFileList) {
  TItemDataObject photos(FPhotoFolder, nullptr, {FPhoto[2], nullptr, FPhoto[0]});
  EXPECT_EQ(photos.formats(), (QStringList{kUriListMimeType, kItemsMimeType}));
  EXPECT_EQ(photos.urls(), (QList<QUrl>{QUrl::fromLocalFile(FPhoto[2]->FullPath()),
                                        QUrl::fromLocalFile(FPhoto[0]->FullPath())}));
  EXPECT_EQ(photos.urls()[0].toLocalFile(), FHome + QStringLiteral("/photos/p2.jpg"));
  EXPECT_TRUE(photos.data(kUriListMimeType).startsWith("file://"));
  EXPECT_TRUE(HasItems(&photos));
  EXPECT_FALSE(HasFolder(&photos));
  TCustomFolder* folder = nullptr;
  std::vector<TCatalogItem*> got{FPhoto[4]};
  EXPECT_EQ(DataObjectToItems(&photos, &folder, &got), 2);
  EXPECT_EQ(folder, FPhotoFolder);
  EXPECT_EQ(got, Photos({2, 0}));
  EXPECT_EQ(DataObjectToFolder(&photos), FPhotoFolder);
  EXPECT_EQ(DataObjectToContext(&photos), nullptr);
  EXPECT_THROW(DataObjectToItems(&photos, &folder, nullptr), ECatalogDNDException);

  // A disk folder without photos: the folder format and its path for other programs.
  TItemDataObject diskFolder(FPhotoFolder, nullptr, {});
  EXPECT_EQ(diskFolder.formats(), (QStringList{kUriListMimeType, kFolderMimeType}));
  EXPECT_EQ(diskFolder.urls(), (QList<QUrl>{QUrl::fromLocalFile(FPhotoFolder->Path())}));
  EXPECT_TRUE(HasFolder(&diskFolder));
  EXPECT_FALSE(HasItems(&diskFolder));
  EXPECT_EQ(DataObjectToItems(&diskFolder, &folder, &got), 0);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(DataObjectToFolder(&diskFolder), FPhotoFolder);

  // Albums and calendar nodes are found again as well.
  for (TCustomFolder* source :
       std::initializer_list<TCustomFolder*>{FBChild, FRoot, engine::NorkaCalendars()}) {
    TItemDataObject from(source, FRoot, Photos({1}));
    EXPECT_EQ(DataObjectToFolder(&from), source) << source->GetPath().toStdString();
    EXPECT_EQ(DataObjectToContext(&from), FRoot);
  }
  // A folder renamed while the drag runs is no longer the one the drag named.
  TItemDataObject fromB1(FBChild, nullptr, Photos({1}));
  FBChild->SetName(QStringLiteral("B2"));
  EXPECT_EQ(DataObjectToFolder(&fromB1), nullptr);

  // A photo taken out of its folder after the drag began is no longer handed out.
  FPhotoFolder->TakeOutItem(FPhoto[0]);
  EXPECT_EQ(DataObjectToItems(&photos, &folder, &got), 1);
  EXPECT_EQ(got, Photos({2}));
}

// Only a payload of this very process is read: another process id, another token, other
// kinds, damaged counts, trailing bytes and every truncation are refused, and a refused
// payload yields no folder, no context and no photos.
TEST_F(DragDropTest, PayloadOfAnotherProcessOrDamagedIsRefused) {
  TItemDataObject genuine(FPhotoFolder, FRoot, Photos({0, 1, 2}));
  const QByteArray bytes = genuine.data(kItemsMimeType);
  TDragPayload payload;
  ASSERT_TRUE(DecodeDragPayload(bytes, true, payload));
  EXPECT_EQ(payload.Photos.size(), 3u);
  EXPECT_FALSE(DecodeDragPayload(bytes, false, payload));  // the folder format's kind differs
  EXPECT_TRUE(payload.Photos.empty());

  const uint64_t pid = static_cast<uint64_t>(QCoreApplication::applicationPid());
  QByteArray otherToken = ProcessDragToken();
  otherToken[5] = static_cast<char>(otherToken[5] ^ 0x40);
  struct TCase {
    const char* Name;
    uint64_t Pid;
    QByteArray Token;
  } forged[] = {{"other process", pid + 1, ProcessDragToken()},
                {"other token", pid, otherToken},
                {"empty token", pid, QByteArray()}};
  for (const TCase& c : forged) {
    std::unique_ptr<QMimeData> data = ForgedItems(genuine, c.Pid, c.Token);
    EXPECT_FALSE(HasItems(data.get())) << c.Name;
    TCustomFolder* folder = FA;
    std::vector<TCatalogItem*> photos{FPhoto[3]};
    EXPECT_EQ(DataObjectToItems(data.get(), &folder, &photos), 0) << c.Name;
    EXPECT_EQ(folder, nullptr) << c.Name;
    EXPECT_TRUE(photos.empty()) << c.Name;
    EXPECT_EQ(DataObjectToFolder(data.get()), nullptr) << c.Name;
    EXPECT_EQ(DataObjectToContext(data.get()), nullptr) << c.Name;
  }
  // Every prefix of a genuine payload is damage.
  for (qsizetype n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(DecodeDragPayload(bytes.left(n), true, payload)) << n;
  EXPECT_FALSE(DecodeDragPayload(bytes + QByteArray(1, '\0'), true, payload));
  // A photo count far beyond the bytes is refused before anything is reserved for it.
  QByteArray huge = bytes;
  const qsizetype countAt = huge.size() - 3 * (4 + 4 + 6) - 4;
  ASSERT_EQ(qFromLittleEndian<uint32_t>(huge.constData() + countAt), 3u);
  qToLittleEndian<uint32_t>(0x7FFFFFFF, huge.data() + countAt);
  EXPECT_FALSE(DecodeDragPayload(huge, true, payload));
  // An owner index beyond the owner table.
  QByteArray badOwner = bytes;
  qToLittleEndian<uint32_t>(7, badOwner.data() + countAt + 4);
  EXPECT_FALSE(DecodeDragPayload(badOwner, true, payload));
  // Noise shaped like a header.
  QByteArray noise = QByteArray("QEND\x01\x00\x01\x00", 8) + QByteArray(64, '\xFF');
  EXPECT_FALSE(DecodeDragPayload(noise, true, payload));
}

// Photos dragged from the grid onto a destination folder are registered there: the drop is
// offered as copy, the counts and the colour follow. The root, the photos' own folder, folder
// drags, other programs' file lists and forged payloads are refused and change nothing.
TEST_F(DragDropTest, PhotosDroppedOnATreeNodeAreRegistered) {
  ShowTree();
  QWidget* viewport = TreeWidget()->viewport();
  TItemDataObject drag(FPhotoFolder, nullptr, Photos({0, 1}));
  bool offered = false;
  EXPECT_EQ(DragAndDrop(viewport, NodeCentre(FA), &drag, &offered), Qt::CopyAction);
  EXPECT_TRUE(offered);
  EXPECT_EQ(Members(FA), Photos({0, 1}));
  EXPECT_EQ(FPhoto[0]->RegistrationAlbum(9), FA);
  EXPECT_EQ(FPhoto[0]->RegistrationPath(9), QStringLiteral("工事A\\A"));
  EXPECT_NE(FA->Colour(), engine::kNoFolderColour);
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(FTree->DropHighlightFolder(), nullptr);
  ASSERT_TRUE(test::Pump([&] { return FTree->CountTexts(FA) == QStringList({"2", "0"}); }, 10000));

  TItemDataObject fromA(FA, nullptr, Photos({0}));
  TItemDataObject folderDrag(FA, FRoot, {});
  std::unique_ptr<QMimeData> outside = OutsideFileList({FPhoto[3]->FullPath()});
  std::unique_ptr<QMimeData> foreign =
      ForgedItems(TItemDataObject(FPhotoFolder, nullptr, Photos({3})), 1, ProcessDragToken());
  struct TCase {
    const char* Name;
    const QMimeData* Data;
    TCustomFolder* Target;
  } refused[] = {{"on the root", &drag, FRoot},
                 {"onto the source folder", &fromA, FA},
                 {"a folder onto a destination folder", &folderDrag, FB},
                 {"another program's file list", outside.get(), FB},
                 {"another process's payload", foreign.get(), FB}};
  for (const TCase& c : refused) {
    EXPECT_EQ(DragAndDrop(viewport, NodeCentre(c.Target), c.Data, &offered), Qt::IgnoreAction)
        << c.Name;
    EXPECT_FALSE(offered) << c.Name;
    // Even a drop that comes without a preceding accepted move does nothing.
    QDropEvent drop(NodeCentre(c.Target), kAllActions, c.Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_FALSE(drop.isAccepted()) << c.Name;
  }
  EXPECT_TRUE(Members(FB).empty());
  EXPECT_EQ(Members(FA), Photos({0, 1}));
  EXPECT_EQ(FPhoto[3]->RegistrationAlbum(9), nullptr);
}

// Photos shown in one destination and dropped on another move their registration there, after
// the question; answering No leaves them where they were.
TEST_F(DragDropTest, DroppingRegisteredPhotosOnAnotherFolderMovesTheRegistration) {
  Register(FA, {0, 1, 2});
  ShowTree();
  QWidget* viewport = TreeWidget()->viewport();
  TItemDataObject drag(FA, nullptr, Photos({0, 1}));
  Answer = false;
  EXPECT_EQ(DragAndDrop(viewport, NodeCentre(FBChild), &drag), Qt::IgnoreAction);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Questions[0], projects::ChangeRegistrationsText());
  EXPECT_EQ(Members(FA), Photos({0, 1, 2}));
  Answer = true;
  EXPECT_EQ(DragAndDrop(viewport, NodeCentre(FBChild), &drag), Qt::CopyAction);
  EXPECT_EQ(Members(FA), Photos({2}));
  EXPECT_EQ(Members(FBChild), Photos({0, 1}));
  EXPECT_EQ(FPhoto[1]->RegistrationPath(9), QStringLiteral("工事A\\B\\B1"));
}

// Resting on a collapsed node with children during a drag opens it once more than 700 ms have
// passed (on the frame's clock), and the highlight starts over.
TEST_F(DragDropTest, HoveringACollapsedNodeOpensIt) {
  ShowTree();
  int64_t now = 1000;
  FTree->TickCount = [&] { return now; };
  QTreeWidgetItem* node = FTree->GetNodeFromFolder(FB, true);
  ASSERT_NE(node, nullptr);
  node->setExpanded(false);
  TItemDataObject drag(FPhotoFolder, nullptr, Photos({0}));
  const QPoint at = NodeCentre(FB);
  EXPECT_EQ(FTree->TVFolderDragOver(&drag, at), Qt::CopyAction);
  EXPECT_EQ(FTree->DropHighlightFolder(), FB);
  now += 700;
  FTree->TVFolderDragOver(&drag, at);
  EXPECT_FALSE(node->isExpanded());
  now += 1;
  FTree->TVFolderDragOver(&drag, at);
  EXPECT_TRUE(node->isExpanded());
  EXPECT_EQ(FTree->DropHighlightFolder(), nullptr);
  FTree->TVFolderDragOver(&drag, at);
  EXPECT_EQ(FTree->DropHighlightFolder(), FB);
  FTree->TVFolderDragLeave();
  EXPECT_EQ(FTree->DropHighlightFolder(), nullptr);
}

// A pointer that rests during a drag sends no more events, yet the node under it opens after
// 700 ms and the tree scrolls while the pointer stays in an edge band; leaving ends both.
TEST_F(DragDropTest, ARestingPointerOpensItsNodeAndScrollsAtTheEdge) {
  for (int i = 0; i < 40; ++i) Album(FA, QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')));
  ShowTree();
  QTreeWidget* tree = TreeWidget();
  QWidget* viewport = tree->viewport();
  QTreeWidgetItem* node = FTree->GetNodeFromFolder(FB, true);
  ASSERT_NE(node, nullptr);
  node->setExpanded(false);
  FTree->GetNodeFromFolder(FA, true)->setExpanded(false);
  TItemDataObject drag(FPhotoFolder, nullptr, Photos({0}));
  auto moveTo = [&](const QPoint& at) {
    QDragMoveEvent move(at, kAllActions, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  };
  QDragEnterEvent enter(NodeCentre(FB), kAllActions, &drag, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  moveTo(NodeCentre(FB));
  QElapsedTimer rest;
  rest.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return node->isExpanded(); }, 5000));
  EXPECT_GT(rest.elapsed(), 650);

  // Many folders: the tree can scroll. A pointer resting in the bottom band scrolls line by line.
  FTree->GetNodeFromFolder(FA, true)->setExpanded(true);
  QScrollBar* vertical = tree->verticalScrollBar();
  ASSERT_GT(vertical->maximum(), 3);
  vertical->setValue(0);
  moveTo(QPoint(viewport->width() / 2, viewport->height() - 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return vertical->value() >= 3; }, 5000)) << vertical->value();

  QDragLeaveEvent leave;
  QApplication::sendEvent(viewport, &leave);
  EXPECT_FALSE(FTree->DragOverTimer->isActive());
}

// Pressing on a destination folder and moving more than 10 pixels starts a folder drag: the
// data carries the folder format with the folder and the tree's root as context, and the
// folder's Location as text; it offers no file to other programs.
TEST_F(DragDropTest, FolderDraggedOutOfTheTreeCarriesTheFolderFormat) {
  ShowTree();
  QStringList formats;
  TCustomFolder *folder = nullptr, *context = nullptr;
  bool items = true;
  QList<QUrl> urls;
  QString text;
  SetDragExecutor([&](QWidget*, QMimeData* data, Qt::DropActions allowed) {
    EXPECT_EQ(allowed, kAllActions);
    formats = data->formats();
    folder = DataObjectToFolder(data);
    context = DataObjectToContext(data);
    items = HasItems(data);
    urls = data->urls();
    text = data->text();
    return Qt::IgnoreAction;
  });
  QWidget* viewport = TreeWidget()->viewport();
  const QPoint start = NodeCentre(FBChild);
  QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  const QPoint near = start + QPoint(6, 6);  // 72 squared pixels: not yet
  QMouseEvent small(QEvent::MouseMove, near, viewport->mapToGlobal(near), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &small);
  EXPECT_TRUE(formats.isEmpty());
  const QPoint far = start + QPoint(8, 8);
  QMouseEvent move(QEvent::MouseMove, far, viewport->mapToGlobal(far), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  EXPECT_EQ(formats, (QStringList{kUriListMimeType, kFolderMimeType, "text/plain"}));
  EXPECT_EQ(folder, FBChild);
  EXPECT_EQ(context, FRoot);
  EXPECT_FALSE(items);
  EXPECT_TRUE(urls.isEmpty());
  EXPECT_EQ(text, QStringLiteral("B\\B1"));
}

// The grid showing a destination folder takes photos of another folder and registers them
// there; photos of the shown folder itself and other programs' file lists are refused. A
// destination folder without sub-folders dropped on a selected photo registers the selection;
// a folder with sub-folders is refused.
TEST_F(DragDropTest, DropsOnTheGridShowingADestination) {
  Register(FA, {4});
  ShowCatalog(FA);
  ASSERT_EQ(FCatalog->DisplayedItems().size(), 1u);
  QWidget* viewport = GridViewport();
  const QPoint inside = CellCentre(FPhoto[4]);
  TItemDataObject drag(FPhotoFolder, nullptr, Photos({0, 1}));
  bool offered = false;
  DragAndDrop(viewport, inside, &drag, &offered);
  EXPECT_TRUE(offered);
  EXPECT_EQ(Members(FA), Photos({0, 1, 4}));
  EXPECT_EQ(FPhoto[0]->RegistrationPath(9), QStringLiteral("工事A\\A"));

  TItemDataObject fromShown(FA, nullptr, Photos({4}));
  std::unique_ptr<QMimeData> outside = OutsideFileList({FPhoto[2]->FullPath()});
  TItemDataObject parentFolder(FB, FRoot, {});
  for (const QMimeData* data :
       std::initializer_list<const QMimeData*>{&fromShown, outside.get(), &parentFolder}) {
    DragAndDrop(viewport, inside, data, &offered);
    EXPECT_FALSE(offered);
  }
  EXPECT_EQ(Members(FA), Photos({0, 1, 4}));
  EXPECT_TRUE(Members(FB).empty());

  // Listed again, the album shows three photos; the selection is dropped on with a folder.
  FCatalog->ReloadItems();
  ASSERT_TRUE(test::Pump([this] { return !FCatalog->Loading(); }));
  ASSERT_EQ(FCatalog->DisplayedItems().size(), 3u);
  FCatalog->SelectAll();
  TItemDataObject folderDrag(FBChild, FRoot, {});
  DragAndDrop(viewport, CellCentre(FPhoto[1]), &folderDrag, &offered);
  EXPECT_TRUE(offered);
  EXPECT_EQ(Members(FBChild), Photos({0, 1, 4}));
  EXPECT_EQ(Questions.size(), 1);  // they were registered in A
}

// A grid showing a disk folder or a working album takes no photos.
TEST_F(DragDropTest, GridRefusesPhotosWhereNothingWouldBeRegistered) {
  TAlbum* working = engine::NorkaAlbums()->FindOrCreateAlbumByPath(8, QStringLiteral("作業"));
  ASSERT_NE(working, nullptr);
  TItemDataObject drag(FPhotoFolder, nullptr, Photos({0}));
  EXPECT_FALSE(CatalogAcceptsDrop(&drag, working));
  EXPECT_FALSE(CatalogAcceptsDrop(&drag, FPhotoFolder));
  EXPECT_FALSE(CatalogAcceptsDrop(&drag, nullptr));
  EXPECT_TRUE(CatalogAcceptsDrop(&drag, FB));
  EXPECT_EQ(CatalogDropData(&drag, working, {}, FRoot), projects::kRegisterNothing);
  EXPECT_TRUE(Members(working).empty());
}

// A drag that begins on a selected photo of the grid carries the selection with the shown
// folder, and offers the photos' files to other programs; a move reported back reloads the grid.
TEST_F(DragDropTest, PhotosDraggedFromTheGridCarryTheSelection) {
  ShowCatalog(FPhotoFolder);
  ASSERT_EQ(FCatalog->DisplayedItems().size(), 5u);
  std::vector<TCatalogItem*> dragged;
  TCustomFolder* source = nullptr;
  QList<QUrl> urls;
  int drags = 0;
  SetDragExecutor([&](QWidget*, QMimeData* data, Qt::DropActions) {
    ++drags;
    DataObjectToItems(data, &source, &dragged);
    urls = data->urls();
    return Qt::MoveAction;
  });
  QWidget* viewport = GridViewport();
  const QPoint first = CellCentre(FPhoto[1]);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, first);
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, CellCentre(FPhoto[3]));
  ASSERT_EQ(FCatalog->Selection().size(), 2u);
  PressAndMoveBeyondDragDistance(viewport, first);
  ASSERT_EQ(drags, 1);
  EXPECT_EQ(source, FPhotoFolder);
  EXPECT_EQ(dragged, Photos({1, 3}));
  EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile(FHome + QStringLiteral("/photos/p1.jpg")),
                               QUrl::fromLocalFile(FHome + QStringLiteral("/photos/p3.jpg"))}));
  EXPECT_TRUE(FCatalog->Loading());  // the move reported back relists the folder
  ASSERT_TRUE(test::Pump([this] { return !FCatalog->Loading(); }));
  ASSERT_EQ(FCatalog->DisplayedItems().size(), 5u);
  // A press on an unselected photo selects it, and that photo alone is dragged.
  PressAndMoveBeyondDragDistance(viewport, CellCentre(FPhoto[0]));
  ASSERT_EQ(drags, 2);
  EXPECT_EQ(dragged, Photos({0}));
  ASSERT_TRUE(test::Pump([this] { return !FCatalog->Loading(); }));
  // A press beside the cells starts nothing.
  PressAndMoveBeyondDragDistance(viewport, QPoint(viewport->width() / 2, viewport->height() - 4));
  EXPECT_EQ(drags, 2);
}

// For looking at the drop highlight: DND_SHOT names a folder for the picture of the tree while
// photos are dragged over a folder.
TEST_F(DragDropTest, Screenshot) {
  const QString out = qEnvironmentVariable("DND_SHOT");
  if (out.isEmpty()) GTEST_SKIP() << "DND_SHOT not set";
  Register(FA, {0, 1});
  ShowTree();
  TItemDataObject drag(FPhotoFolder, nullptr, Photos({2}));
  QDragEnterEvent enter(NodeCentre(FBChild), kAllActions, &drag, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(TreeWidget()->viewport(), &enter);
  QApplication::processEvents();
  FTree->grab().save(out + QStringLiteral("/drop_highlight.png"));
  QDragLeaveEvent leave;
  QApplication::sendEvent(TreeWidget()->viewport(), &leave);
}

// The keyboard's effect at a drop target: Ctrl copies, a right-button drag copies, else move.
TEST(DragDropEffects, KeyboardEffect) {
  struct TCase {
    Qt::KeyboardModifiers Modifiers;
    bool Right;
    Qt::DropAction Effect;
  } cases[] = {{Qt::NoModifier, false, Qt::MoveAction},
               {Qt::ControlModifier, false, Qt::CopyAction},
               {Qt::NoModifier, true, Qt::CopyAction},
               {Qt::ShiftModifier, false, Qt::MoveAction},
               {Qt::ControlModifier | Qt::ShiftModifier, true, Qt::CopyAction}};
  for (const TCase& c : cases)
    EXPECT_EQ(KeyboardDropEffect(c.Modifiers, c.Right), c.Effect) << c.Modifiers << c.Right;
}

}  // namespace
}  // namespace marlo::ui
