#pragma once

#include <vector>

#include "ui/panels/frame_info_base.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QGridLayout;

namespace marlo::ui {

// A grid of "caption : value" rows, some with a flat button at the right, used by the file and
// project panels.
class TInfoRows {
 public:
  explicit TInfoRows(QWidget* parent);
  QLabel* AddRow(const QString& caption, const char* name, QToolButton** button = nullptr,
                 const char* buttonName = nullptr);

 private:
  QWidget* FParent;
  QGridLayout* FGrid;
  int FRows = 0;
};

// "ファイル情報": the file facts of the photo. UI thread.
class TFrameInfoFile : public TFrameInfoBase {
 public:
  explicit TFrameInfoFile(QWidget* parent = nullptr);
  void Activate() override;

  QLabel* LBName;
  QLabel* LBExifDate;
  QLabel* LBComment;
  QLabel* LBFileDate;
  QLabel* LBFolder;
  QLabel* LBImageSize;
  QLabel* LBFileSize;
  QToolButton* BtnFileName;
  QToolButton* BtnExifDate;
  QToolButton* BtnComment;

 protected:
  void PhotoEntered(TCatalogItem* photo) override;
  void PhotoUpdated(TCatalogItem* photo, uint8_t reason) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fill();
  void FillFolder();
  QString FFolderPath;
};

// "EXIF情報": the Exif lines of the photo's file, read only while the panel is unfolded.
class TFrameInfoExif : public TFrameInfoBase {
 public:
  explicit TFrameInfoExif(QWidget* parent = nullptr);
  QPlainTextEdit* MemoExif;
  // Refills the memo from the file (empty when folded, without a photo or without the file).
  // A hidden panel reads nothing: it reads when it is shown next.
  void Refresh();

 protected:
  void PhotoEntered(TCatalogItem* photo) override;
  void PhotoUpdated(TCatalogItem* photo, uint8_t reason) override;
  void ExpandedChanged() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool FStale = false;  // the memo does not show the current photo yet
};

// "工事情報": where the photo is registered and its photographer, date and comment.
class TFrameInfoKouji : public TFrameInfoBase {
 public:
  explicit TFrameInfoKouji(QWidget* parent = nullptr);
  void Activate() override;

  QLabel* LabelKoujiName;
  QLabel* LabelKoujiKaisou;
  QLabel* LabelPhotographer;
  QLabel* LabelExifDate;
  QLabel* LabelComment;
  QToolButton* BtnPhotographer;
  QToolButton* BtnExifDate;
  QToolButton* BtnComment;

 protected:
  void PhotoEntered(TCatalogItem* photo) override;
  void RootChanged(TCustomFolder* root) override;
  void FolderChanged(TCustomFolder* folder) override;
  void PhotoUpdated(TCatalogItem* photo, uint8_t reason) override;
  void ExpandedChanged() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fill();
  void ShowLocation();
  QString FLocation;
};

// The display order of the Exif lines: every Exif item number once.
const std::vector<int>& ExifDisplayOrder();

}  // namespace marlo::ui
