/*
 * Adds sorting keys to the target-folder tree. A submenu and Ctrl+digit shortcuts give the
 * selected album a key, and a strip under the tree lists the keys below the root with their
 * folders' photo counts. The strip reloads on album events, on tree model changes, and when the
 * frame's root differs from the one it last read. Reloads are merged into one queued call.
 * TSortKeyTree owns the actions and places the strip in the frame's base panel, and all key
 * changes go through the projects sort-key functions.
 */
#include "ui/tree/sort_key_tree.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/album.h"
#include "engine/folder_update_master.h"
#include "engine/norka_engine.h"
#include "projects/sort_keys.h"
#include "ui/common/error_box.h"
#include "ui/tree/target_folder_frame.h"

namespace marlo::ui {

namespace {

constexpr int kStripPadding = 3;

}  // namespace

int SortKeyBadgeSize(int rowHeight) {
  // A 20-pixel row gives a 16-pixel badge, and rows of 14 pixels or less give 10.
  return std::clamp(rowHeight - 4, 10, 16);
}

void DrawSortKeyBadge(QPainter& painter, const QRect& box, int key) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x2C, 0x4A, 0x7A), 1));
  painter.setBrush(QColor(0x3D, 0x6F, 0xB8));
  painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  QFont font = painter.font();
  font.setBold(true);
  // The digit is 4 pixels shorter than the badge but never under 8 pixels, so a 16-pixel badge
  // gets a 12-pixel digit.
  font.setPixelSize(std::max(8, box.height() - 4));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, QString::number(key));
  painter.restore();
}

// ---- the strip ----------------------------------------------------------------------------

TSortKeyStrip::TSortKeyStrip(TFrameTargetFolder* frame, QWidget* parent)
    : QWidget(parent), FFrame(frame) {
  setObjectName(QStringLiteral("SortKeyStrip"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFont(frame->TVFolder->font());
}

TSortKeyStrip::~TSortKeyStrip() {
  // Unsubscribes only if ReloadNow subscribed and the engine is still there.
  if (FSubscribed && engine::AlbumUpdateMaster() != nullptr)
    engine::AlbumUpdateMaster()->Unsubscribe(this, &TSortKeyStrip::FolderEventProc, this);
}

void TSortKeyStrip::FolderEventProc(void* context, engine::TCustomFolder*,
                                    engine::TFolderUpdateType, intptr_t) {
  // Every folder event, whatever its type, only schedules a reload.
  static_cast<TSortKeyStrip*>(context)->Reload();
}

void TSortKeyStrip::Reload() {
  // FPending merges bursts of calls. Calls made before the timer fires add nothing, and the single
  // reload runs on a later turn of the event loop.
  if (FPending) return;
  FPending = true;
  QTimer::singleShot(0, this, [this] { ReloadNow(); });
}

void TSortKeyStrip::ReloadNow() {
  FPending = false;
  // The engine (and with it the album events) may have started since the strip was made.
  if (!FSubscribed && engine::AlbumUpdateMaster() != nullptr) {
    engine::AlbumUpdateMaster()->Subscribe(this, &TSortKeyStrip::FolderEventProc, this);
    FSubscribed = true;
  } else if (FSubscribed && engine::AlbumUpdateMaster() == nullptr) {
    FSubscribed = false;
  }
  // FRoot is recorded even without the engine, so paintEvent does not queue a reload on every
  // paint.
  FRoot = FFrame->RootFolder();
  // Without the engine nothing of the last one may be read.
  engine::TCustomFolder* root = engine::NorkaAlbums() != nullptr ? FRoot : nullptr;
  std::vector<TRow> rows;
  for (const projects::TSortKeyEntry& entry : projects::SortKeysUnder(root))
    rows.push_back({entry.Key, entry.Folder->Name(), entry.Folder->ItemCount()});
  // Geometry is recomputed only when the row count changes, because sizeHint depends only on that
  // count and the font.
  const bool sizeChanged = rows.size() != FRows.size();
  FRows = std::move(rows);
  if (sizeChanged) updateGeometry();
  update();
}

QStringList TSortKeyStrip::RowTexts() const {
  QStringList texts;
  for (const TRow& row : FRows)
    texts << QStringLiteral("%1 %2 (%3)").arg(row.Key).arg(row.Name).arg(row.Count);
  return texts;
}

int TSortKeyStrip::RowHeight() const {
  return fontMetrics().height() + 4;
}

QSize TSortKeyStrip::sizeHint() const {
  // An empty strip still says how keys are given, in one line.
  const int rows = std::max<int>(1, static_cast<int>(FRows.size()));
  return {100, rows * RowHeight() + 2 * kStripPadding};
}

void TSortKeyStrip::paintEvent(QPaintEvent*) {
  // A new project shows another root: its keys are read on the way.
  if (FFrame->RootFolder() != FRoot) Reload();
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(0, 0, width(), 0);
  const int h = RowHeight();
  const QFontMetrics metrics = fontMetrics();
  if (FRows.empty()) {
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(rect().adjusted(6, kStripPadding, -6, -kStripPadding),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               metrics.elidedText(QStringLiteral("右クリックでフォルダにキーを割り当てます"),
                                  Qt::ElideRight, width() - 12));
    return;
  }
  int y = kStripPadding;
  for (const TRow& row : FRows) {
    const int badge = SortKeyBadgeSize(h);
    DrawSortKeyBadge(p, QRect(6, y + (h - badge) / 2, badge, badge), row.Key);
    const QString count = QString::number(row.Count);
    const int countWidth = metrics.horizontalAdvance(count) + 8;
    p.setPen(palette().color(QPalette::Text));
    // The name ends exactly where the count box begins. With width 200, a 16-pixel badge and
    // countWidth 20, it runs from 28 to 174.
    const QRect nameRect(6 + badge + 6, y, width() - badge - 18 - countWidth, h);
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               metrics.elidedText(row.Name, Qt::ElideRight, nameRect.width()));
    p.drawText(QRect(width() - countWidth - 6, y, countWidth, h), Qt::AlignVCenter | Qt::AlignRight,
               count);
    y += h;
  }
}

// ---- the keys of the tree -----------------------------------------------------------------

TSortKeyTree::TSortKeyTree(TFrameTargetFolder* frame) : QObject(frame), FFrame(frame) {
  setObjectName(QStringLiteral("SortKeyTree"));
  FFrame->FolderPopupMenu->addSeparator();
  KeyMenu = FFrame->FolderPopupMenu->addMenu(QStringLiteral("キーを割り当て"));
  KeyMenu->setObjectName(QStringLiteral("MenuSortKey"));
  KeyMenu->menuAction()->setObjectName(QStringLiteral("AcSortKeyMenu"));
  // The group is exclusive by default, so at most one key action shows as checked.
  auto* choice = new QActionGroup(KeyMenu);
  for (int key = projects::kFirstSortKey; key <= projects::kLastSortKey; ++key) {
    QAction* action = KeyMenu->addAction(QString::number(key));
    action->setObjectName(QStringLiteral("AcAssignKey%1").arg(key));
    action->setCheckable(true);
    choice->addAction(action);
    connect(action, &QAction::triggered, this, [this, key] { AssignKey(key); });
    // AcAssignKey and AcCtrlKey are indexed by the key value itself.
    AcAssignKey[static_cast<size_t>(key)] = action;

    // Ctrl+digit on the tree itself gives the key to the selected node.
    QAction* shortcut = new QAction(this);
    shortcut->setObjectName(QStringLiteral("AcCtrlKey%1").arg(key));
    // Key_0 + key gives the digit key, so key 3 maps to Ctrl+3. WidgetShortcut limits it to while
    // the tree has focus.
    shortcut->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + key)));
    shortcut->setShortcutContext(Qt::WidgetShortcut);
    FFrame->TVFolder->addAction(shortcut);
    connect(shortcut, &QAction::triggered, this, [this, key] { AssignKey(key); });
    AcCtrlKey[static_cast<size_t>(key)] = shortcut;
  }
  KeyMenu->addSeparator();
  AcClearKey = KeyMenu->addAction(QStringLiteral("割り当てを解除"));
  AcClearKey->setObjectName(QStringLiteral("AcClearKey"));
  connect(AcClearKey, &QAction::triggered, this, [this] { AssignKey(0); });

  AcShowKeyStrip = FFrame->FolderPopupMenu->addAction(QStringLiteral("キーの一覧を表示"));
  AcShowKeyStrip->setObjectName(QStringLiteral("AcShowKeyStrip"));
  AcShowKeyStrip->setCheckable(true);
  AcShowKeyStrip->setChecked(true);

  Strip = new TSortKeyStrip(FFrame, FFrame->PanelBase);
  // The strip is added to the panel's layout only when that layout is a QVBoxLayout. Otherwise the
  // strip is parented to the panel but not laid out.
  if (auto* layout = qobject_cast<QVBoxLayout*>(FFrame->PanelBase->layout()))
    layout->addWidget(Strip);
  connect(AcShowKeyStrip, &QAction::toggled, Strip, &QWidget::setVisible);
  connect(FFrame->FolderPopupMenu, &QMenu::aboutToShow, this, [this] { PrepareMenu(); });
  // A rebuilt tree (another project, the engine started) may show other keys.
  QAbstractItemModel* model = FFrame->TVFolder->model();
  // Each tree rebuild inserts rows or resets the model, and either one queues a strip reload.
  connect(model, &QAbstractItemModel::rowsInserted, Strip, [this] { Strip->Reload(); });
  connect(model, &QAbstractItemModel::modelReset, Strip, [this] { Strip->Reload(); });
  Strip->Reload();
}

engine::TCustomFolder* TSortKeyTree::TargetFolder() const {
  engine::TCustomFolder* folder = FFrame->SelectedFolder();
  // Only albums below the root can hold a key. The root itself or any other folder gives nullptr,
  // which disables the menu.
  if (dynamic_cast<engine::TAlbum*>(folder) == nullptr || folder == FFrame->RootFolder())
    return nullptr;
  return folder;
}

void TSortKeyTree::PrepareMenu() {
  engine::TCustomFolder* folder = TargetFolder();
  const int current = projects::SortKeyOf(folder);
  KeyMenu->setEnabled(folder != nullptr);
  for (int key = projects::kFirstSortKey; key <= projects::kLastSortKey; ++key) {
    QAction* action = AcAssignKey[static_cast<size_t>(key)];
    // The caption names the folder that holds the key now: giving it here moves it.
    engine::TAlbum* holder = projects::FolderOfSortKey(FFrame->RootFolder(), key);
    // When key 2 is held by another album named "Day 1", the entry reads "2  (Day 1)".
    action->setText(holder != nullptr && holder != folder
                        ? QStringLiteral("%1  (%2)").arg(key).arg(holder->Name())
                        : QString::number(key));
    action->setChecked(key == current);
  }
  // Clearing is offered only when the folder already has a key, since SortKeyOf gives 0 when it
  // has none.
  AcClearKey->setEnabled(current != 0);
}

void TSortKeyTree::AssignKey(int key) {
  GuardedCall(FFrame, [&] {
    // Key 0 clears the folder's key, and having no target folder does nothing.
    engine::TCustomFolder* folder = TargetFolder();
    if (folder == nullptr) return;
    projects::AssignSortKey(FFrame->RootFolder(), folder, key);
    // The viewport repaints so the badges change, and the strip reloads its list.
    FFrame->TVFolder->viewport()->update();
    Strip->Reload();
  });
}

}  // namespace marlo::ui
