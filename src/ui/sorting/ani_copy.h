#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace marlo::ui {

// The file-copy animation of the progress window: a sheet flying from one folder to another,
// drawn by the program itself. Runs while active; a stopped animation shows its first frame.
// UI thread only.
class TAniCopy : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrames = 16;
  static constexpr int kFrameMs = 60;

  explicit TAniCopy(QWidget* parent = nullptr);

  void Start();
  void Stop();
  bool Active() const { return FTimer.isActive(); }
  int Frame() const { return FFrame; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer FTimer;
  QIcon FFolderIcon;
  QIcon FFileIcon;
  int FFrame = 0;
};

}  // namespace marlo::ui
