#pragma once

#include <QFileIconProvider>
#include <QPixmap>
#include <QString>

#include "ui/projects/kouji_glyphs.h"

class QPainter;
class QRect;

namespace marlo::ui {

// The program's shared images, made once before the main window: the system's file icons in a
// large (32 pixels) and a small (16 pixels) size, and the common 16-pixel image list with its two
// overlay images and the small open and closed folder icons of the program's own folder. The
// program's start-up owns the one instance; views reach it through DataModuleImages(), which is
// null before it is made and after it is gone. UI thread only.
class TDataModuleImages {
 public:
  TDataModuleImages();
  ~TDataModuleImages();
  TDataModuleImages(const TDataModuleImages&) = delete;
  TDataModuleImages& operator=(const TDataModuleImages&) = delete;

  static constexpr int kLargeIconSize = 32;
  static constexpr int kSmallIconSize = 16;

  // The system's icon for a file or folder (by its path), large or small; a generic file icon
  // when the path does not exist.
  QPixmap LargeFileIcon(const QString& path) const;
  QPixmap SmallFileIcon(const QString& path) const;

  // The common image list; overlay 1 and 2 name two of its images.
  const TImageList& CommonImages() const { return FCommon; }
  int OverlayImage(int overlay) const;
  // Draws overlay 1 or 2 over the bottom left of rect (an icon's rectangle); nothing otherwise.
  void DrawOverlay(QPainter& painter, const QRect& rect, int overlay) const;
  int FolderOpenIndex() const { return FFolderOpen; }
  int FolderClosedIndex() const { return FFolderClosed; }

 private:
  QFileIconProvider FProvider;
  TImageList FCommon{kSmallIconSize};
  int FOverlay1 = -1, FOverlay2 = -1;
  int FFolderOpen = -1, FFolderClosed = -1;
};

// The instance made at start-up, or null.
TDataModuleImages* DataModuleImages();

}  // namespace marlo::ui
