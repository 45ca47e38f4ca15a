/*
 * Runs a two-page frame whose tab bar is hidden: a calendar page and a folder-comment page. The
 * calendar page has year, month and day boxes, each between up and down arrow buttons, and a 7×7
 * grid of the shown month; the boxes are painted through the frame's event filter, and the grid
 * cells are painted by the frame's DrawCell. FDate is the one date everything shows; SetDate moves
 * it, requests repaints, recomputes the marked days on a month change and reports through
 * OnDateChange. Activate subscribes to the calendar update master, and its events are turned into
 * one queued RefreshMarks on the UI thread; Deactivate unsubscribes, and the destructor calls it.
 */
#include "ui/tree/targets_ex_frame.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/folder_update_master.h"
#include "engine/norka_engine.h"

namespace marlo::ui {

namespace {

// Row 0 is the weekday header and rows 1 to 6 are weeks, so the grid has 42 day cells.
constexpr int kGridColumns = 7, kGridRows = 7;  // a weekday header and six weeks

// Sunday first, matching the grid, whose column 0 is Sunday (painted red) and column 6 Saturday
// (blue).
const char* const kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};

// The first date of the grid: the Sunday on or before the first of the month.
QDate FirstGridDate(const QDate& date) {
  const QDate first(date.year(), date.month(), 1);
  // dayOfWeek gives 1 for Monday through 7 for Sunday, so % 7 makes Sunday 0; e.g. a first that
  // falls on Wednesday (3) steps back 3 days to the Sunday before it.
  return first.addDays(-(first.dayOfWeek() % 7));
}

// Auto-repeat lets a held button keep stepping; the button has a fixed height and stretches to its
// column's width.
QToolButton* ArrowButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setAutoRaise(true);
  button->setFixedHeight(14);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

}  // namespace

TCalendarGrid::TCalendarGrid(TFrameTargetsEx* frame) : QWidget(frame), FFrame(frame) {
  setObjectName(QStringLiteral("CalendarGrid1"));
  setMinimumSize(7 * 22, 7 * 18);
}

QRect TCalendarGrid::CellRect(const QDate& date) const {
  const QDate shown = FFrame->Date();
  // Dates outside the shown month have no cell and get an empty rect.
  if (!date.isValid() || date.year() != shown.year() || date.month() != shown.month()) return {};
  // E.g. a month whose first is a Wednesday starts the grid 3 days earlier, so the 10th has offset
  // 12: column 5, row 1 + 1 = 2. Cell sizes use integer division, so leftover pixels at the right
  // and bottom stay unused.
  const qint64 offset = FirstGridDate(shown).daysTo(date);
  const int col = static_cast<int>(offset % 7), row = static_cast<int>(offset / 7) + 1;
  const int w = width() / kGridColumns, h = height() / kGridRows;
  return QRect(col * w, row * h, w, h);
}

QDate TCalendarGrid::DateAt(const QPoint& point) const {
  // The max(1, …) keeps the divisions valid when the widget is smaller than one pixel per cell.
  const int w = std::max(1, width() / kGridColumns), h = std::max(1, height() / kGridRows);
  const int col = point.x() / w, row = point.y() / h;
  // Row 0 is the header, so a press there, or past the last whole column or row, gives no date.
  if (col < 0 || col >= 7 || row < 1 || row >= kGridRows) return {};
  const QDate date = FirstGridDate(FFrame->Date()).addDays((row - 1) * 7 + col);
  // Days of the neighbouring months appear in the grid but cannot be chosen.
  return date.month() == FFrame->Date().month() ? date : QDate();
}

void TCalendarGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const int w = width() / kGridColumns, h = height() / kGridRows;
  for (int col = 0; col < 7; ++col) {
    painter.setPen(col == 0   ? QColor(Qt::red)
                   : col == 6 ? QColor(Qt::blue)
                              : palette().color(QPalette::Text));
    painter.drawText(QRect(col * w, 0, w, h), Qt::AlignCenter, QString::fromUtf8(kWeekdays[col]));
  }
  const QDate first = FirstGridDate(FFrame->Date());
  // Only the days of the shown month are drawn; the neighbouring days' cells stay blank.
  for (int i = 0; i < 42; ++i) {
    const QDate date = first.addDays(i);
    if (date.month() != FFrame->Date().month()) continue;
    FFrame->DrawCell(painter, CellRect(date), date);
  }
}

void TCalendarGrid::mousePressEvent(QMouseEvent* event) {
  const QDate date = DateAt(event->position().toPoint());
  if (date.isValid()) FFrame->ChooseDate(date);
}

void TCalendarGrid::wheelEvent(QWheelEvent* event) {
  // Wheel up goes back a month, wheel down forward; addMonths clamps the day, so 31 January
  // becomes the last day of February.
  FFrame->SetDate(FFrame->Date().addMonths(event->angleDelta().y() > 0 ? -1 : 1));
}

TFrameFolderComment::TFrameFolderComment(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FrameFolderComment"));
  auto* layout = new QVBoxLayout(this);
  LabelFolder = new QLabel(this);
  LabelFolder->setObjectName(QStringLiteral("LabelFolder"));
  MemoComment = new QPlainTextEdit(this);
  MemoComment->setObjectName(QStringLiteral("MemoComment"));
  // SetFolder only sets the label to the folder's path, and a null folder clears it.
  MemoComment->setReadOnly(true);
  layout->addWidget(LabelFolder);
  layout->addWidget(MemoComment, 1);
}

void TFrameFolderComment::SetFolder(engine::TCustomFolder* folder) {
  LabelFolder->setText(folder != nullptr ? folder->GetPath() : QString());
}

TFrameTargetsEx::TFrameTargetsEx(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FrameTargetsEx1"));
  FDate = QDate::currentDate();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PCTarget = new QTabWidget(this);
  PCTarget->setObjectName(QStringLiteral("PCTarget"));
  // With the tab bar hidden, only code can switch pages; the constructor ends on the calendar
  // page.
  PCTarget->tabBar()->hide();
  PCTarget->setDocumentMode(true);
  layout->addWidget(PCTarget);

  TSCalendar = new QWidget();
  TSCalendar->setObjectName(QStringLiteral("TSCalendar"));
  auto* calendarLayout = new QVBoxLayout(TSCalendar);
  calendarLayout->setContentsMargins(0, 0, 0, 0);
  PanelCalendarTop = new QFrame(TSCalendar);
  PanelCalendarTop->setObjectName(QStringLiteral("PanelCalendarTop"));
  PanelCalendarTop->setAutoFillBackground(true);
  PanelCalendarTop->setMinimumHeight(64);
  // The top panel's resize and show events reach eventFilter, which centres the button panel in
  // it.
  PanelCalendarTop->installEventFilter(this);
  PanelButtons = new QWidget(PanelCalendarTop);
  PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
  auto* buttons = new QGridLayout(PanelButtons);
  buttons->setContentsMargins(0, 2, 0, 2);
  buttons->setSpacing(2);
  QFont boxFont(QStringLiteral("Tahoma"));
  boxFont.setBold(true);
  boxFont.setPixelSize(14);
  // Builds one grid column per date part: up arrow in row 0, box in row 1, down arrow in row 2.
  // The boxes are plain widgets that eventFilter paints.
  auto column = [&](int col, QWidget*& box, const char* boxName, QToolButton*& up,
                    const char* upName, QToolButton*& down, const char* downName, int width) {
    up = ArrowButton(PanelButtons, upName, Qt::UpArrow);
    down = ArrowButton(PanelButtons, downName, Qt::DownArrow);
    box = new QWidget(PanelButtons);
    box->setObjectName(QString::fromLatin1(boxName));
    box->setFont(boxFont);
    box->setFixedSize(width, 26);
    box->installEventFilter(this);
    buttons->addWidget(up, 0, col);
    buttons->addWidget(box, 1, col);
    buttons->addWidget(down, 2, col);
  };
  column(0, PaintBoxYear, "PaintBoxYear", BtnYearUp, "BtnYearUp", BtnYearDown, "BtnYearDown", 70);
  column(1, PaintBoxMonth, "PaintBoxMonth", BtnMonthUp, "BtnMonthUp", BtnMonthDown, "BtnMonthDown",
         48);
  column(2, PaintBoxDay, "PaintBoxDay", BtnDayUp, "BtnDayUp", BtnDayDown, "BtnDayDown", 48);
  PanelButtons->adjustSize();
  calendarLayout->addWidget(PanelCalendarTop);
  // The grid is created with the frame as parent so that FFrame points to the frame, then moved
  // into the calendar page for the layout.
  CalendarGrid1 = new TCalendarGrid(this);
  CalendarGrid1->setParent(TSCalendar);
  calendarLayout->addWidget(CalendarGrid1, 1);
  PCTarget->addTab(TSCalendar, QString());

  TSFolderComment = new QWidget();
  TSFolderComment->setObjectName(QStringLiteral("TSFolderComment"));
  auto* commentLayout = new QVBoxLayout(TSFolderComment);
  commentLayout->setContentsMargins(0, 0, 0, 0);
  FrameFolderComment = new TFrameFolderComment(TSFolderComment);
  commentLayout->addWidget(FrameFolderComment);
  PCTarget->addTab(TSFolderComment, QString());
  PCTarget->setCurrentWidget(TSCalendar);

  // Each button applies its step to FDate through SetDate, so a step into another month refreshes
  // the marks; as with the wheel, the day is clamped at month ends.
  auto step = [this](QToolButton* button, auto move) {
    QObject::connect(button, &QToolButton::clicked, this, [this, move] { SetDate(move(FDate)); });
  };
  step(BtnYearUp, [](const QDate& d) { return d.addYears(1); });
  step(BtnYearDown, [](const QDate& d) { return d.addYears(-1); });
  step(BtnMonthUp, [](const QDate& d) { return d.addMonths(1); });
  step(BtnMonthDown, [](const QDate& d) { return d.addMonths(-1); });
  step(BtnDayUp, [](const QDate& d) { return d.addDays(1); });
  step(BtnDayDown, [](const QDate& d) { return d.addDays(-1); });
}

TFrameTargetsEx::~TFrameTargetsEx() {
  // Unsubscribes before destruction so the master delivers nothing to a destroyed frame.
  Deactivate();
}

void TFrameTargetsEx::SetCalendarSource(engine::TCalendarRoot* calendar,
                                        engine::TFolderUpdateMaster* master) {
  const bool wasActive = FActive;
  // While active, the frame resubscribes so that the new master delivers; null arguments make
  // Calendar and Master fall back to the engine's defaults.
  if (wasActive) Deactivate();
  FCalendar = calendar;
  FMaster = master;
  if (wasActive) Activate();
}

engine::TCalendarRoot* TFrameTargetsEx::Calendar() const {
  return FCalendar != nullptr ? FCalendar : engine::NorkaCalendars();
}

engine::TFolderUpdateMaster* TFrameTargetsEx::Master() const {
  return FMaster != nullptr ? FMaster : engine::CalendarUpdateMaster();
}

void TFrameTargetsEx::Activate() {
  if (!FActive) {
    FActive = true;
    // The master subscribed to is kept, so Deactivate unsubscribes from that one even if Master
    // would now return another.
    FSubscribedMaster = Master();
    if (FSubscribedMaster != nullptr)
      FSubscribedMaster->Subscribe(this, &TFrameTargetsEx::CalendarEventProc, this);
    FrameFolderComment->Activate();
  }
  // Runs even when already active, so a repeated Activate acts as a refresh.
  RefreshMarks();
}

void TFrameTargetsEx::Deactivate() {
  if (!FActive) return;
  FActive = false;
  // Unsubscribing waits for a delivery under way, so no event reaches this frame afterwards.
  if (FSubscribedMaster != nullptr)
    FSubscribedMaster->Unsubscribe(this, &TFrameTargetsEx::CalendarEventProc, this);
  FSubscribedMaster = nullptr;
  FrameFolderComment->Deactivate();
}

void TFrameTargetsEx::CalendarEventProc(void* context, engine::TCustomFolder*,
                                        engine::TFolderUpdateType code, intptr_t) {
  using engine::TFolderUpdateType;
  // Only activation and item or count changes can alter the marks; other codes are dropped.
  if (code != TFolderUpdateType::futActived && code != TFolderUpdateType::futDeActived &&
      code != TFolderUpdateType::futItemsChanged && code != TFolderUpdateType::futCountsChanged)
    return;
  // Any thread (the calendar watcher's): only a queued call to the UI thread, once per burst.
  auto* self = static_cast<TFrameTargetsEx*>(context);
  // exchange returns the old flag: when a refresh is already queued, this event joins it. The flag
  // is cleared before the refresh runs, so events during it queue another.
  if (self->FRefreshQueued.exchange(true)) return;
  QMetaObject::invokeMethod(
      self,
      [self] {
        self->FRefreshQueued = false;
        // The frame may have been deactivated before the queued call ran.
        if (self->FActive) self->RefreshMarks();
      },
      Qt::QueuedConnection);
}

void TFrameTargetsEx::RefreshMarks() {
  FMarkedDays.clear();
  engine::TCalendarRoot* calendar = Calendar();
  if (calendar != nullptr) {
    const QDate first(FDate.year(), FDate.month(), 1);
    // Walks each day of the shown month; a day is marked only when its node exists, is a leaf and
    // has a visible count above zero.
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
      const double value = engine::EncodeCalendarDate(d.year(), d.month(), d.day());
      engine::TCalendar* node = calendar->FindNode(false, value);
      if (node != nullptr && node->IsLeaf() && node->VisibleCount() > 0) FMarkedDays.insert(d);
    }
  }
  CalendarGrid1->update();
}

void TFrameTargetsEx::ChooseDate(const QDate& date) {
  if (!date.isValid()) return;
  // Choosing the current date again does not change it but still reports it through OnDateChange.
  if (date != FDate)
    SetDate(date);
  else if (OnDateChange)
    OnDateChange(FDate);
}

void TFrameTargetsEx::SetDate(const QDate& date) {
  if (!date.isValid() || date == FDate) return;
  // The year is compared as well, so the same month of another year also refreshes the marks.
  const bool otherMonth = date.year() != FDate.year() || date.month() != FDate.month();
  FDate = date;
  if (otherMonth) RefreshMarks();
  PaintBoxYear->update();
  PaintBoxMonth->update();
  PaintBoxDay->update();
  CalendarGrid1->update();
  if (OnDateChange) OnDateChange(FDate);
}

QString TFrameTargetsEx::YearText() const {
  return FDate.toString(QStringLiteral("yyyy年"));
}
QString TFrameTargetsEx::MonthText() const {
  return FDate.toString(QStringLiteral("MM月"));
}
QString TFrameTargetsEx::DayText() const {
  return FDate.toString(QStringLiteral("dd日"));
}

// Draws an inverted box: a rounded rect in the panel's text colour with the text in the panel
// colour. The half-pixel inset keeps the antialiased edge inside the widget.
void TFrameTargetsEx::PaintBox(QWidget* box, const QString& text) {
  QPainter painter(box);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor panel = PanelCalendarTop->palette().color(QPalette::Window);
  const QColor font = PanelCalendarTop->palette().color(QPalette::WindowText);
  painter.fillRect(box->rect(), panel);
  painter.setBrush(font);
  painter.setPen(font);
  painter.drawRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.setPen(panel);
  painter.setFont(box->font());
  painter.drawText(box->rect(), Qt::AlignCenter, text);
}

void TFrameTargetsEx::DrawCell(QPainter& painter, const QRect& cell, const QDate& date) const {
  // The cell is inset by 2 pixels. The current date gets the highlight fill; a marked day is drawn
  // bold in a button-coloured rounded box, outlined 2 pixels in the highlight colour when it is
  // also current.
  const QRect rect = cell.adjusted(2, 2, -2, -2);
  QFont font = CalendarGrid1->font();
  const QPalette& pal = CalendarGrid1->palette();
  // save and restore keep this cell's pen, brush and font from affecting the next cell.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (date == FDate) painter.fillRect(rect, pal.color(QPalette::Highlight));
  if (FMarkedDays.contains(date)) {
    font.setBold(true);
    painter.setBrush(pal.color(QPalette::Button));
    painter.setPen(date == FDate ? QPen(pal.color(QPalette::Highlight), 2)
                                 : QPen(pal.color(QPalette::Mid), 1));
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(pal.color(QPalette::ButtonText));
  } else {
    painter.setPen(date == FDate ? pal.color(QPalette::HighlightedText)
                                 : pal.color(QPalette::Text));
  }
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter, QString::number(date.day()));
  painter.restore();
}

void TFrameTargetsEx::PanelCalendarTopResize() {
  PanelButtons->adjustSize();
  PanelButtons->move((PanelCalendarTop->width() - PanelButtons->width()) / 2,
                     (PanelCalendarTop->height() - PanelButtons->height()) / 2);
}

bool TFrameTargetsEx::eventFilter(QObject* watched, QEvent* event) {
  // Paint events of the three boxes are handled and consumed here; other widgets' paints pass on.
  if (event->type() == QEvent::Paint) {
    if (watched == PaintBoxYear)
      PaintBox(PaintBoxYear, YearText());
    else if (watched == PaintBoxMonth)
      PaintBox(PaintBoxMonth, MonthText());
    else if (watched == PaintBoxDay)
      PaintBox(PaintBoxDay, DayText());
    else
      return QFrame::eventFilter(watched, event);
    return true;
  }
  if (watched == PanelCalendarTop &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    PanelCalendarTopResize();
  return QFrame::eventFilter(watched, event);
}

}  // namespace marlo::ui
