#pragma once

#include <QDate>
#include <QFrame>
#include <QSet>
#include <atomic>
#include <functional>

#include "engine/custom_folder.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace marlo::engine {
class TCalendarRoot;
class TFolderUpdateMaster;
}  // namespace marlo::engine

namespace marlo::ui {

class TFrameTargetsEx;

// The month grid of the date chooser: a header row of weekdays from Sunday and six week rows;
// the frame draws the cells. A click on a day of the month chooses it. UI thread.
class TCalendarGrid : public QWidget {
 public:
  explicit TCalendarGrid(TFrameTargetsEx* frame);
  // The cell rectangle of a date of the shown month; empty for other dates.
  QRect CellRect(const QDate& date) const;
  QDate DateAt(const QPoint& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  TFrameTargetsEx* FFrame;
};

// A page for a folder's comment text. The main window never makes it the active page; it is
// kept with its activation so that the page control has both pages. UI thread.
class TFrameFolderComment : public QFrame {
 public:
  explicit TFrameFolderComment(QWidget* parent = nullptr);
  void Activate() { FActive = true; }
  void Deactivate() { FActive = false; }
  bool Active() const { return FActive; }
  void SetFolder(engine::TCustomFolder* folder);

  QLabel* LabelFolder = nullptr;
  QPlainTextEdit* MemoComment = nullptr;

 private:
  bool FActive = false;
};

// The source side's date chooser: year, month and day boxes with up and down buttons above a
// month grid in which the days holding visible photos are marked. Choosing a date calls the
// owner's callback. Follows the calendar's has-items events (7/8) while active; those come on
// the calendar watcher's thread and are handed to the UI thread. UI thread only.
class TFrameTargetsEx : public QFrame {
 public:
  explicit TFrameTargetsEx(QWidget* parent = nullptr);
  ~TFrameTargetsEx() override;

  // The calendar and the master whose events are followed; by default the engine's.
  void SetCalendarSource(engine::TCalendarRoot* calendar, engine::TFolderUpdateMaster* master);
  void Activate();
  void Deactivate();
  bool Active() const { return FActive; }

  QDate Date() const { return FDate; }
  // Moves the grid to date (ignored when invalid): repaints and calls OnDateChange.
  void SetDate(const QDate& date);
  // The user chose a day in the grid: as SetDate, and the day that is chosen already is chosen
  // again (the owner shows it again, whatever it shows meanwhile).
  void ChooseDate(const QDate& date);
  // Whether the grid marks the day as holding photos (as last refreshed).
  bool DayMarked(const QDate& date) const { return FMarkedDays.contains(date); }
  QString YearText() const;
  QString MonthText() const;
  QString DayText() const;
  // Recounts the marked days of the shown month and repaints the grid.
  void RefreshMarks();

  std::function<void(const QDate& date)> OnDateChange;

  QTabWidget* PCTarget = nullptr;
  QWidget* TSCalendar = nullptr;
  QWidget* TSFolderComment = nullptr;
  TFrameFolderComment* FrameFolderComment = nullptr;
  QFrame* PanelCalendarTop = nullptr;
  QWidget* PanelButtons = nullptr;
  QWidget* PaintBoxYear = nullptr;
  QWidget* PaintBoxMonth = nullptr;
  QWidget* PaintBoxDay = nullptr;
  QToolButton* BtnYearUp = nullptr;
  QToolButton* BtnYearDown = nullptr;
  QToolButton* BtnMonthUp = nullptr;
  QToolButton* BtnMonthDown = nullptr;
  QToolButton* BtnDayUp = nullptr;
  QToolButton* BtnDayDown = nullptr;
  TCalendarGrid* CalendarGrid1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TCalendarGrid;
  void PaintBox(QWidget* box, const QString& text);
  void DrawCell(QPainter& painter, const QRect& rect, const QDate& date) const;
  void PanelCalendarTopResize();
  engine::TCalendarRoot* Calendar() const;
  engine::TFolderUpdateMaster* Master() const;
  static void CalendarEventProc(void* context, engine::TCustomFolder* folder,
                                engine::TFolderUpdateType code, intptr_t argument);

  QDate FDate;
  QSet<QDate> FMarkedDays;
  bool FActive = false;
  engine::TCalendarRoot* FCalendar = nullptr;
  engine::TFolderUpdateMaster* FMaster = nullptr;
  engine::TFolderUpdateMaster* FSubscribedMaster = nullptr;
  std::atomic<bool> FRefreshQueued{false};
};

}  // namespace marlo::ui
