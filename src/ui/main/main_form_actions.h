#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;

namespace marlo::engine {
class TCustomFolder;
}

namespace marlo::ui {

// The main window's action list: every command of the menus, the tool bar and the catalog's
// popup. Each action is owned by the window and carries its name as objectName. UI thread only.
struct TMainFormActions {
  QAction *AcFileRename = nullptr, *AcFileTrash = nullptr, *AcFileDelete = nullptr,
          *AcFileProperty = nullptr, *AcFilePhotographer = nullptr, *AcFileChangeExifDate = nullptr,
          *AcFileClose = nullptr;
  QAction *AcEditCopy = nullptr, *AcEditMove = nullptr, *AcEditRotateR = nullptr,
          *AcEditRotateL = nullptr, *AcEditRotateNon = nullptr, *AcEditMark = nullptr,
          *AcEditMarkNo = nullptr, *AcEditSelectMark = nullptr, *AcEditIncStar = nullptr,
          *AcEditDecStar = nullptr, *AcEditSelectStar = nullptr, *AcEditSelectAll = nullptr,
          *AcEditUnRegistAlbum = nullptr;
  QAction *AcToolMain = nullptr, *AcToolViewer = nullptr, *AcShowSidePanel = nullptr,
          *AcImageSelect = nullptr, *AcShowNotCopiedOnly = nullptr, *AcShowUpdate = nullptr;
  QAction *AcSortName = nullptr, *AcSortFileDate = nullptr, *AcSortExifDate = nullptr,
          *AcSortUp = nullptr, *AcSortDown = nullptr;
  QAction *AcCsSmall2 = nullptr, *AcCsSmall = nullptr, *AcCsMiddle = nullptr, *AcCsLarge = nullptr,
          *AcCsLarge2 = nullptr;
  QAction *AcImageAutoCont = nullptr, *AcImageMouseZoom = nullptr, *AcImageMouseDrag = nullptr,
          *AcImageFitWindow = nullptr, *AcImageOriginalSize = nullptr, *AcImageZoomIn = nullptr,
          *AcImageZoomOut = nullptr, *AcImageComment = nullptr, *AcImageEffect = nullptr,
          *AcImageExif = nullptr, *AcImagePrev = nullptr, *AcImageNext = nullptr;
  QAction *AcJumpExportedFolder = nullptr, *AcJumpInportedCalendar = nullptr,
          *ACServerSelect = nullptr, *AcToolCreateAlbum = nullptr, *AcToolBootTesmaro = nullptr,
          *AcToolSelectTesmaro = nullptr, *AcToolUpdate = nullptr;
  QAction *AcOptionConfirmCopy = nullptr, *AcOptionFullExpand = nullptr,
          *AcOptionPhotographer = nullptr, *AcHelpShow = nullptr, *AcHelpShowVersion = nullptr;
  QAction *AcToolPrint = nullptr, *AcToolAbortPrint = nullptr, *AcServerFolderOption = nullptr,
          *AcServerExport = nullptr;

  // The catalog size index (0..4) of each size action, and the sort key of each key action.
  QAction* CatalogSizeAction(int index) const;
  QAction* SortKeyAction(int key) const;
};

// The commands whose machinery lives outside the main window (album applications, the album
// registration wizard, the update check). The program's start-up connects them; unset, the
// commands do nothing and the album application counts as not chosen. UI thread only.
struct TMainFormHooks {
  // AcToolBootTesmaro: starts the chosen album application.
  std::function<void()> OnBootAlbumApplication;
  // AcToolSelectTesmaro: lets the user choose among the installed album applications.
  std::function<void()> OnSelectAlbumApplication;
  // AcToolCreateAlbum: the album registration wizard for the destination root and the selected
  // destination folder, with the destination side's sort key and direction.
  std::function<void(engine::TCustomFolder* root, engine::TCustomFolder* folder, uint8_t sortKey,
                     bool ascending)>
      OnCreateAlbum;
  // AcToolUpdate: the update check; true when the update is to run now (the window closes).
  std::function<bool()> OnCheckUpdate;
  // The chosen album application's name (empty: none chosen) and the number installed.
  std::function<QString()> AlbumApplicationName;
  std::function<int()> AlbumApplicationCount;
};

// A main-menu entry that stands for an action under a caption of its own (with its access key):
// it follows the action's enabled, visible and checked state, shows its shortcut and triggers it.
// Owned by the menu. UI thread only.
QAction* AddMenuEntry(QMenu* menu, QAction* action, const QString& caption);
// The action a menu entry stands for (the action itself for a plain entry).
QAction* MenuEntryTarget(QAction* entry);

}  // namespace marlo::ui
