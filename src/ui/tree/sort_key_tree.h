#pragma once

#include <QObject>
#include <QWidget>
#include <array>

class QAction;
class QMenu;
class QPainter;
class QRect;

namespace marlo::engine {
class TCustomFolder;
enum class TFolderUpdateType : uint8_t;
}  // namespace marlo::engine

namespace marlo::ui {

class TFrameTargetFolder;

// The small badge of a sorting key, drawn before a folder's name.
void DrawSortKeyBadge(QPainter& painter, const QRect& box, int key);
// Side of the square badge for a row of the given height.
int SortKeyBadgeSize(int rowHeight);

// The strip under the destination tree that lists the keys: key, folder name, registered count.
// Follows the album events while shown. UI thread.
class TSortKeyStrip : public QWidget {
 public:
  explicit TSortKeyStrip(TFrameTargetFolder* frame, QWidget* parent);
  ~TSortKeyStrip() override;
  // One text per key held: "1 着工前 (12)".
  QStringList RowTexts() const;
  QSize sizeHint() const override;
  // Reads the keys again (soon: events arrive in bursts).
  void Reload();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct TRow {
    int Key;
    QString Name;
    int Count;
  };
  static void FolderEventProc(void* context, engine::TCustomFolder* folder,
                              engine::TFolderUpdateType code, intptr_t argument);
  void ReloadNow();
  int RowHeight() const;

  TFrameTargetFolder* FFrame;
  engine::TCustomFolder* FRoot = nullptr;  // compared, never followed
  std::vector<TRow> FRows;
  bool FPending = false;
  bool FSubscribed = false;
};

// The sorting keys of the destination tree: the popup's "キーを割り当て" menu (1..9 and
// "割り当てを解除"), Ctrl+1..9 on the selected node, and the key strip under the tree with the
// popup's switch that hides it. Owned by the frame. UI thread.
class TSortKeyTree : public QObject {
 public:
  explicit TSortKeyTree(TFrameTargetFolder* frame);

  QMenu* KeyMenu = nullptr;
  std::array<QAction*, 10> AcAssignKey{};  // index 1..9
  QAction* AcClearKey = nullptr;
  std::array<QAction*, 10> AcCtrlKey{};  // Ctrl+1..9 on the tree
  QAction* AcShowKeyStrip = nullptr;
  TSortKeyStrip* Strip = nullptr;

  // Gives key to the selected folder (0 takes its key away). Nothing for the root or no folder.
  void AssignKey(int key);

 private:
  void PrepareMenu();
  engine::TCustomFolder* TargetFolder() const;

  TFrameTargetFolder* FFrame;
};

}  // namespace marlo::ui
