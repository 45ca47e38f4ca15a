#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "core/shell_file_operation.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace marlo::engine {
class TCatalogItem;
}
namespace marlo::projects {
class TCopyMoveItem;
class TCopyMoveThread;
}  // namespace marlo::projects

namespace marlo::ui {

class TAniCopy;

// The progress window of a photo copy or move run. Holds the run's thread (created suspended
// with the window; it frees itself when it ends) and answers its events: progress, collisions
// (left as they are), the overwrite and read-only questions, failed photos. Showing starts the
// animation, the first activation starts the thread; when the thread has ended the window closes
// with Accepted when at least one photo was written, else Rejected. Cancelling only asks the
// thread to stop. UI thread only.
class TCopyMoveFileFrm : public QDialog {
  Q_OBJECT
 public:
  TCopyMoveFileFrm(QWidget* owner, const std::vector<engine::TCatalogItem*>& photos,
                   const QString& destPath, bool copy);
  ~TCopyMoveFileFrm() override;

  void FormActivate();
  void BtnCancelClick();

  // The run's events, on the UI thread.
  void ThreadProgress(projects::TCopyMoveItem* item, int percent);
  void ThreadOverwrite(engine::TCatalogItem* existing, int& answer, engine::TCatalogItem* source);
  void ThreadReadOnly(engine::TCatalogItem* existing, int& answer);
  void ThreadTerminate();

  bool ThreadEnded() const { return FEnded; }
  int DoneCount() const { return FDoneCount; }
  // The photos that could not be written, each naming its file.
  const std::vector<core::TShellProblem>& Problems() const { return FProblems; }
  // Text width of the path labels: client width - label left - 8.
  int PathTextWidth(const QLabel* label) const;

  void reject() override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QString Shortened(const QLabel* label, const QString& path) const;

  projects::TCopyMoveThread* FThread = nullptr;  // frees itself once started
  bool FStarted = false;
  bool FEnded = false;
  int FDoneCount = 0;
  std::vector<core::TShellProblem> FProblems;

  TAniCopy* AniCopy = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* LabelSource = nullptr;
  QLabel* LabelSourcePath = nullptr;
  QLabel* LabelSourceFileName = nullptr;
  QLabel* LabelDest = nullptr;
  QLabel* LabelDestFolder = nullptr;
  QLabel* LabelDestFileName = nullptr;
  QProgressBar* PBar = nullptr;
  QPushButton* BtnCancel = nullptr;
};

// Copies (copy) or moves the photos' files into the disk folder destPath under the progress
// window; the photos that could not be written are named in an error box afterwards. True when
// at least one file reached the destination. UI thread.
bool CopyMovePhotos(QWidget* owner, const std::vector<engine::TCatalogItem*>& photos,
                    const QString& destPath, bool copy);

}  // namespace marlo::ui
