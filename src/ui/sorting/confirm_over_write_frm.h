#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <memory>

class QLabel;
class QTextEdit;
class QPushButton;
class QWidget;

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

// Modal results of the question (their numbers are the answers' identities).
inline constexpr int mrNone = 0, mrAbort = 3, mrYes = 6, mrNo = 7, mrNoToAll = 9, mrYesToAll = 10;

class TOverwriteThumbnailThread;

// The per-file question of a copy or move: whether an existing photo (shown in the source
// panel) is to be overwritten by the new one (destination panel), or whether a read-only file
// is to be replaced. Each panel shows the photo's catalog image and its catalog and Exif facts.
// The two photo records belong to the engine; a thumbnail worker owned by the window makes the
// images and the texts off the UI thread. UI thread only.
class TConfirmOverWriteFrm : public QDialog {
  Q_OBJECT
 public:
  // Either record may be none: its panel is then hidden.
  TConfirmOverWriteFrm(QWidget* owner, engine::TCatalogItem* existing,
                       engine::TCatalogItem* source);
  ~TConfirmOverWriteFrm() override;

  // Side of the thumbnail boxes: the catalog thumbnail size of the configuration plus 4.
  static int ThumbnailBoxSide();
  // The answer of a modal result: はい 2, いいえ 0, 全ていいえ 1, すべて 3, anything else 4.
  static int AnswerOf(int modalResult);

  void SetCaptionText(const QString& text);
  void SetSourceText(const QString& text);
  void SetDestText(const QString& text);

  void FormActivate();
  void BtnCreateCatalogClick();
  void PBoxOldPaint(QWidget* box);
  void MemoOldVertScrolled(QTextEdit* memo);
  void FormClose();

  // For the worker and the tests.
  void ImageReady(int which, const QImage& image);
  void MemosReady(const QString& oldText, const QString& newText);
  bool WorkerRunning() const;
  QImage Image(int which) const { return FImages[static_cast<size_t>(which & 1)]; }

  void done(int result) override;
  void reject() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StartWorker();
  void StopWorker();
  QWidget* MakePanel(const QString& name, QLabel*& label, QWidget*& box, QTextEdit*& memo);

  std::array<engine::TCatalogItem*, 2> FRecords{};  // existing, new
  std::array<QImage, 2> FImages;
  std::unique_ptr<TOverwriteThumbnailThread> FWorker;
  bool FActivated = false;
  bool FSyncingScroll = false;
  bool FClosing = false;

  QLabel* PanelCaption = nullptr;
  QWidget* PanelSource = nullptr;
  QLabel* LabelSource = nullptr;
  QWidget* PBoxOld = nullptr;
  QTextEdit* MemoOld = nullptr;
  QWidget* PanelDest = nullptr;
  QLabel* LabelDest = nullptr;
  QWidget* PBoxNew = nullptr;
  QTextEdit* MemoNew = nullptr;
  QWidget* PanelBtn = nullptr;
  QPushButton* BtnCreateCatalog = nullptr;
  QPushButton* BtnNo = nullptr;
  QPushButton* BtnNoAll = nullptr;
  QPushButton* BtnYes = nullptr;
  QPushButton* BtnYesAll = nullptr;
  QPushButton* BtnCancel = nullptr;
};

// The overwrite question for the existing photo and the new one (question sound, modal); the
// answer 0..4 (see AnswerOf). UI thread.
int AskOverwrite(QWidget* owner, engine::TCatalogItem* existing, engine::TCatalogItem* source);
// The read-only question for the existing photo; the answer 0..4. UI thread.
int AskReadOnly(QWidget* owner, engine::TCatalogItem* existing);

}  // namespace marlo::ui
