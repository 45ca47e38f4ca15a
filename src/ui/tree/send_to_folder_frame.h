#pragma once

#include "ui/tree/target_folder_frame.h"

namespace marlo::ui {

class TSortKeyTree;

// The folder tree with its root set by path and opened automatically. UI thread only.
class TFrameTargetFolderEx : public TFrameTargetFolder {
 public:
  explicit TFrameTargetFolderEx(QWidget* parent = nullptr);
  // Finds or creates the album of the frame's album kind at path (no trailing "\") and shows it
  // as the root; nothing for an empty path or the present root path (ignoring case).
  void SetRootPath(const QString& path);
  // A project's destination root applied (again): when the tree already shows that root it is
  // refreshed (folders may have come or gone meanwhile, say in the set-up wizard), otherwise
  // the root is set as by SetRootPath.
  void ShowRootPath(const QString& path);
  // Whether the tree shows the root of that path (ignoring case and a trailing "\").
  bool ShowsRootPath(const QString& path) const;
  // The names from the album list's root down to the shown root, joined with "\".
  QString RootPath() const;
  void Refresh() override;
  // Opens the first node: the whole sub-tree with "NeedFullExpand", otherwise down the chain
  // of only children. Then selects the first node when nothing is selected.
  void ExpandInitially();
};

// The destination tree of the main window: albums of kind 9 below the project's destination
// root, no node images, the title hidden, and a state mark on folders with a retake request.
class TFrameSendToFolder : public TFrameTargetFolderEx {
 public:
  explicit TFrameSendToFolder(QWidget* parent = nullptr);
  void Activate() override;
  // 1 when the folder holds a shown photo with a retake request, else 0.
  int StateImageOf(TCustomFolder* folder) const override;
  // The sorting keys of the folders (menu, Ctrl+digit, the strip under the tree).
  TSortKeyTree* SortKeys = nullptr;
};

}  // namespace marlo::ui
