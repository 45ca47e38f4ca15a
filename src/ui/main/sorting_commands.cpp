/*
 * Binds the main window's undo and redo actions and the catalog's digit-key actions to the shared
 * sorting history and to the registration calls of the projects layer. The constructor creates the
 * actions, clears the history and subscribes UpdateActions to its change event; the destructor
 * drops that subscription. Action texts and enabled states follow only from that event. A digit
 * key gathers the selection, or else the focused item. It then registers them into the key's
 * folder, or for 0 unregisters them under one undo group. In the viewer layout, focus then moves
 * on to the next unsorted photo.
 */
#include "ui/main/sorting_commands.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "projects/photo_registration.h"
#include "projects/sort_keys.h"
#include "projects/undo_history.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {

using engine::TAlbum;
using engine::TCatalogItem;

namespace {

// The registration type asked of every photo here; a photo with no album of this type counts as
// unsorted.
constexpr int kDestinationType = 9;
// Messages sent through ShowStatus clear after this many milliseconds; ReportOutcome's message
// with skipped photos has no timeout.
constexpr int kStatusMs = 6000;

// False when either pointer is null, so a photo with no registration is never under root.
bool IsUnder(const engine::TCustomFolder* folder, const engine::TCustomFolder* root) {
  return folder != nullptr && root != nullptr && (folder == root || folder->IsDescendantOf(root));
}

// The photo must not be null.
bool Unsorted(const TCatalogItem* photo) {
  return photo->RegistrationAlbum(kDestinationType) == nullptr && !photo->IsUnavailable();
}

}  // namespace

TSortingCommands::TSortingCommands(QMainWindow* window, TFrameCatalogExEx* catalog,
                                   TFrameSendToFolder* tree)
    : QObject(window), FWindow(window), FCatalog(catalog), FTree(tree) {
  setObjectName(QStringLiteral("SortingCommands"));
  AcEditUndo = new QAction(QStringLiteral("元に戻す"), window);
  AcEditUndo->setObjectName(QStringLiteral("AcEditUndo"));
  AcEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  AcEditRedo = new QAction(QStringLiteral("やり直し"), window);
  AcEditRedo->setObjectName(QStringLiteral("AcEditRedo"));
  AcEditRedo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  for (QAction* action : {AcEditUndo, AcEditRedo}) {
    // An edit box keeps Ctrl+Z for its own text.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
  }
  // The connections are bound to this object as context, so they end when it is destroyed.
  connect(AcEditUndo, &QAction::triggered, this, [this] { UndoExecute(); });
  connect(AcEditRedo, &QAction::triggered, this, [this] { RedoExecute(); });

  // The digits belong to the catalog (the grid and the viewer beside it); an edit box inside it
  // (the comment) keeps them, as it takes every key that types.
  for (int key = 0; key <= projects::kLastSortKey; ++key) {
    // Parented to the catalog and limited to WidgetWithChildrenShortcut, so a digit fires only
    // while the focus is inside the catalog.
    auto* action = new QAction(catalog);
    action->setObjectName(QStringLiteral("AcSortKey%1").arg(key));
    // Both the main-row and the keypad digit trigger it; for key 3 these are Key_3 and
    // Keypad+Key_3.
    action->setShortcuts({QKeySequence(static_cast<Qt::Key>(Qt::Key_0 + key)),
                          QKeySequence(Qt::KeypadModifier | (Qt::Key_0 + key))});
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    catalog->addAction(action);
    connect(action, &QAction::triggered, this, [this, key] { SortKeyPressed(key); });
    // AcSortKey has 10 slots, so kLastSortKey must stay at 9 or below.
    AcSortKey[static_cast<size_t>(key)] = action;
  }

  StatusLine = window->statusBar();
  StatusLine->setObjectName(QStringLiteral("SortingStatus"));
  StatusLine->setSizeGripEnabled(false);
  StatusLine->hide();
  // Clearing the message, including by its timeout, hides the bar again, so it takes no room while
  // empty.
  connect(StatusLine, &QStatusBar::messageChanged, StatusLine,
          [this](const QString& text) { StatusLine->setVisible(!text.isEmpty()); });

  // Steps of an engine that ran before this window are of no use (its photos are gone).
  projects::SortingHistory().Clear();
  // The handle is kept for the destructor. UpdateActions runs once by hand because Clear came
  // before the subscription.
  FHistoryHandle = projects::SortingHistory().AddChangedEvent([this] { UpdateActions(); });
  UpdateActions();
}

TSortingCommands::~TSortingCommands() {
  projects::SortingHistory().RemoveChangedEvent(FHistoryHandle);
}

// Inserted before the menu's current first entry, giving undo, redo, separator, then the old
// items; on an empty menu value(0) is null and Qt appends instead.
void TSortingCommands::AddToMenu(QMenu* edit) {
  QAction* first = edit->actions().value(0);
  edit->insertAction(first, AcEditUndo);
  edit->insertAction(first, AcEditRedo);
  edit->insertSeparator(first);
}

void TSortingCommands::UpdateActions() {
  const projects::TUndoHistory& history = projects::SortingHistory();
  AcEditUndo->setEnabled(history.CanUndo());
  AcEditRedo->setEnabled(history.CanRedo());
  AcEditUndo->setText(history.CanUndo() ? QStringLiteral("元に戻す: %1").arg(history.UndoName())
                                        : QStringLiteral("元に戻す"));
  AcEditRedo->setText(history.CanRedo() ? QStringLiteral("やり直し: %1").arg(history.RedoName())
                                        : QStringLiteral("やり直し"));
}

void TSortingCommands::ShowStatus(const QString& text) {
  StatusLine->showMessage(text, kStatusMs);
}

// With skipped photos the message gets no timeout, so the list stays until the next message
// replaces it.
void TSortingCommands::ReportOutcome(bool undo, const QString& name, const QStringList& skipped) {
  const QString done = undo ? QStringLiteral("元に戻しました: %1").arg(name)
                            : QStringLiteral("やり直しました: %1").arg(name);
  if (skipped.isEmpty()) {
    ShowStatus(done);
    return;
  }
  // The photos left alone stay named until the next message.
  QApplication::beep();
  StatusLine->showMessage(QStringLiteral("%1（次の写真は移動・削除・変更されたため対象外: %2）")
                              .arg(done, skipped.join(QStringLiteral("、"))));
}

void TSortingCommands::UndoExecute() {
  GuardedCall(FWindow, [this] {
    const projects::TUndoOutcome outcome = projects::SortingHistory().Undo();
    if (outcome.Done) ReportOutcome(true, outcome.Name, outcome.Skipped);
  });
}

void TSortingCommands::RedoExecute() {
  GuardedCall(FWindow, [this] {
    const projects::TUndoOutcome outcome = projects::SortingHistory().Redo();
    if (outcome.Done) ReportOutcome(false, outcome.Name, outcome.Skipped);
  });
}

// Projects are compared by identity only. The history is cleared silently when the previous owner
// was null (first project) or when it had nothing to undo or redo.
void TSortingCommands::ProjectShown(const void* project) {
  projects::TUndoHistory& history = projects::SortingHistory();
  if (history.Owner() == project) return;
  const bool had = history.CanUndo() || history.CanRedo();
  const bool first = history.Owner() == nullptr;
  history.Clear(project);
  if (had && !first) ShowStatus(QStringLiteral("工事を切り替えたため、元に戻す履歴を消去しました"));
}

void TSortingCommands::ClearHistory() {
  projects::SortingHistory().Clear();
}

void TSortingCommands::SortKeyPressed(int key) {
  GuardedCall(FWindow, [&] {
    // Null when the tree's root is not a TAlbum; IsUnder is then false for every photo, so key 0
    // unregisters nothing.
    auto* root = dynamic_cast<TAlbum*>(FTree->RootFolder());
    std::vector<TCatalogItem*> photos = FCatalog->CollectItemsEx(ctSelection, true);
    if (photos.empty())
      if (TCatalogItem* focused = FCatalog->FocusedItem(); focused != nullptr)
        photos.push_back(focused);
    if (key == 0) {
      // Only this project's registrations go, as one step.
      const projects::TUndoGroup group;
      for (TCatalogItem* photo : photos)
        if (engine::TCustomFolder* album = photo->RegistrationAlbum(kDestinationType);
            IsUnder(album, root))
          projects::UnregisterPhoto(album, photo);
      return;
    }
    // Looked up before the empty check, so a key without a folder is reported even with no photo
    // selected or focused.
    TAlbum* folder = projects::FolderOfSortKey(root, key);
    if (folder == nullptr) {
      QApplication::beep();
      ShowStatus(projects::NoFolderForKeyText(key));
      return;
    }
    if (photos.empty()) return;
    // When every photo already sits in that folder, RegisterPhotos is skipped, yet the focus still
    // moves on.
    const bool alreadyThere = std::all_of(photos.begin(), photos.end(), [&](TCatalogItem* p) {
      return p->RegistrationAlbum(kDestinationType) == folder;
    });
    const bool registered = !alreadyThere && projects::RegisterPhotos(root, folder, photos, true) !=
                                                 projects::kRegisterNothing;
    // One key per photo: the viewer goes on to the next photo still to sort (not after a No).
    if (FCatalog->ViewerLayout() && (registered || alreadyThere)) FocusNextUnsorted();
  });
}

// Searches forward with wrap-around and skips the focused item itself. For example, with count 5
// and focus 3 it checks 4, 0, 1, 2 in that order.
void TSortingCommands::FocusNextUnsorted() {
  const auto& shown = FCatalog->DisplayedItems();
  const int count = static_cast<int>(shown.size());
  const int from = FCatalog->FocusIndex();
  if (count == 0) return;
  // The next one after the focus, else the first one before it.
  int target = -1;
  for (int step = 1; step < count && target < 0; ++step) {
    const int index = (from + step) % count;
    if (Unsorted(shown[static_cast<size_t>(index)])) target = index;
  }
  if (target < 0) return;
  // Focus moves one item at a time; each loop stops after count steps even if FocusIndex does not
  // move.
  for (int guard = 0; FCatalog->FocusIndex() < target && guard < count; ++guard)
    FCatalog->NextItem();
  for (int guard = 0; FCatalog->FocusIndex() > target && guard < count; ++guard)
    FCatalog->PrevItem();
}

}  // namespace marlo::ui
