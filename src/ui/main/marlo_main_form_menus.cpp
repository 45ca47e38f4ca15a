// The main window's menus, the viewer tool bar and the catalog's popup menu.
#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main/sorting_commands.h"
#include "ui/main/view_tool_bar.h"

namespace marlo::ui {

namespace {

// Property name under which each menu entry keeps a pointer to the action it mirrors.
// MenuEntryTarget reads it back.
const char* const kTargetProperty = "marloMenuTarget";

// Mirrors the action's state into the entry.
void SyncEntry(QAction* entry, QAction* action, const QString& caption) {
  // Copies every one of these states on each call, so a later change to the action fully
  // overwrites the entry.
  entry->setEnabled(action->isEnabled());
  entry->setVisible(action->isVisible());
  entry->setCheckable(action->isCheckable());
  entry->setChecked(action->isChecked());
  QString text = caption;
  QKeySequence key = action->shortcut();
  // The unregistering entry shows the key that the permanent delete really owns.
  if (action->objectName() == QStringLiteral("AcEditUnRegistAlbum"))
    key = QKeySequence(Qt::SHIFT | Qt::Key_Delete);
  // The shortcut is appended after a tab in the platform's native text. An empty shortcut leaves
  // the caption alone.
  if (!key.isEmpty()) text += QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
  entry->setText(text);
}

}  // namespace

// Adds a mirror entry owned by the menu instead of the action itself, so the menu can show its own
// caption. NoRole stops Qt from moving the entry into a platform application menu.
QAction* AddMenuEntry(QMenu* menu, QAction* action, const QString& caption) {
  auto* entry = new QAction(menu);
  entry->setProperty(kTargetProperty, QVariant::fromValue<QObject*>(action));
  entry->setMenuRole(QAction::NoRole);
  SyncEntry(entry, action, caption);
  // An entry of a radio choice is shown as one: its entries form an exclusive group of their own
  // in the menu, one per group of actions.
  if (QActionGroup* choice = action->actionGroup(); choice != nullptr && choice->isExclusive()) {
    // The key is built from the group's address, so each action group in a menu gets its own menu
    // property and its own entry group, created on first use.
    const QByteArray key = "marloRadio" + QByteArray::number(reinterpret_cast<quintptr>(choice));
    auto* entries = qobject_cast<QActionGroup*>(menu->property(key.constData()).value<QObject*>());
    if (entries == nullptr) {
      entries = new QActionGroup(menu);
      menu->setProperty(key.constData(), QVariant::fromValue<QObject*>(entries));
    }
    entries->addAction(entry);
  }
  // The QPointer lets both lambdas notice if the action has been destroyed. Their context objects
  // disconnect them when the entry or the action goes away.
  QPointer<QAction> target(action);
  QObject::connect(action, &QAction::changed, entry,
                   [entry, target, caption] { SyncEntry(entry, target, caption); });
  // Triggering the entry triggers the action only if it still exists and is enabled. The action's
  // changed signal then resyncs the entry's check state to the action's.
  QObject::connect(entry, &QAction::triggered, action, [target] {
    if (target && target->isEnabled()) target->trigger();
  });
  menu->addAction(entry);
  return entry;
}

// Returns the action an entry mirrors. An action added directly, with no target property, is
// returned as itself, and null yields null.
QAction* MenuEntryTarget(QAction* entry) {
  if (entry == nullptr) return nullptr;
  if (auto* target = qobject_cast<QAction*>(entry->property(kTargetProperty).value<QObject*>()))
    return target;
  return entry;
}

void TMarloMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
  // A menu line: an action with its caption, or a separator when the action is null.
  struct TEntry {
    QAction* Action;  // nullptr: a separator
    const char* Caption;
  };
  // Captions are read as UTF-8. Each null action becomes a separator.
  const auto fill = [](QMenu* menu, std::initializer_list<TEntry> entries) {
    for (const TEntry& e : entries) {
      if (e.Action == nullptr)
        menu->addSeparator();
      else
        AddMenuEntry(menu, e.Action, QString::fromUtf8(e.Caption));
    }
  };
  QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
  file->setObjectName(QStringLiteral("MenuFile"));
  fill(file, {{nullptr, nullptr},
              {AcFileRename, "名前の変更(&U)"},
              {AcFileTrash, "削除(&V)"},
              {nullptr, nullptr},
              {AcFileProperty, "写真情報の表示(&Z)"},
              {AcFilePhotographer, "撮影者の設定(&X)"},
              {AcFileChangeExifDate, "撮影日の変更(&W)"},
              {nullptr, nullptr},
              {AcFileClose, "閉じる(&S)"}});
  QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
  edit->setObjectName(QStringLiteral("MenuEdit"));
  // The retake selection keeps its key (Ctrl+M) but has no entry.
  fill(edit, {{AcEditCopy, "コピー(&Z)"},
              {AcEditMove, "移動(&Y)"},
              {nullptr, nullptr},
              {AcEditRotateR, "右に回転(&X)"},
              {AcEditRotateL, "左に回転(&W)"},
              {AcEditRotateNon, "回転取り消し(&U)"},
              {nullptr, nullptr},
              {AcEditMark, "再撮依頼(&V)"},
              {AcEditMarkNo, "再撮取消(&P)"},
              {AcEditIncStar, "☆マーク(&L)"},
              {AcEditDecStar, "☆マーク解除(&M)"},
              {AcEditSelectStar, "☆マーク選択(&N)"},
              {nullptr, nullptr},
              {AcEditSelectAll, "全てを選択(&Q)"}});
  // The sorting commands add their own entries after the listed ones.
  FSorting->AddToMenu(edit);
  QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
  view->setObjectName(QStringLiteral("MenuView"));
  fill(view, {{AcToolMain, "写真一覧(&M)"},
              {AcToolViewer, "写真の拡大表示(&V)"},
              {AcShowSidePanel, "仕分け先の表示／非表示(&S)"},
              {AcImageSelect, "仕分け先の表示／非表示(&S)"},
              {AcShowNotCopiedOnly, "コピー済みの写真を表示しない。(&W)"},
              {nullptr, nullptr}});
  QMenu* sort = view->addMenu(QStringLiteral("整列(&T)"));
  sort->setObjectName(QStringLiteral("MenuSort"));
  fill(sort, {{AcSortName, "ファイル名(&Z)"},
              {AcSortFileDate, "更新日時(&Y)"},
              {AcSortExifDate, "撮影日時(&X)"},
              {nullptr, nullptr},
              {AcSortUp, "昇順(&U)"},
              {AcSortDown, "降順"}});
  view->addSeparator();
  QMenu* size = view->addMenu(QStringLiteral("カタログサイズ(&Y)"));
  size->setObjectName(QStringLiteral("MenuCatalogSize"));
  fill(size, {{AcCsSmall2, "&80 x 80"},
              {AcCsSmall, "&96 x 96"},
              {AcCsMiddle, "&128 x 128"},
              {AcCsLarge, "1&60 x 160"},
              {AcCsLarge2, "196 &x 196"}});
  // The view menu continues after its two submenus.
  fill(view, {{nullptr, nullptr}, {AcShowUpdate, "更新(&U)"}});
  QMenu* image = bar->addMenu(QStringLiteral("写真表示(&Z)"));
  image->setObjectName(QStringLiteral("MenuImage"));
  fill(image, {{AcImageAutoCont, "自動補正(&W)"},
               {nullptr, nullptr},
               {AcImageMouseZoom, "ズーム(&X)"},
               {AcImageMouseDrag, "ドラッグ(&V)"},
               {nullptr, nullptr},
               {AcImageOriginalSize, "等倍表示(&U)"},
               {AcImageFitWindow, "画面に合わせる(&T)"},
               {nullptr, nullptr},
               {AcImageZoomIn, "拡大(&S)"},
               {AcImageZoomOut, "縮小(&R)"},
               {nullptr, nullptr},
               {AcImageComment, "コメント(&O)"},
               {AcImageEffect, "写真の補正(&Z)"},
               {AcImageExif, "Exif情報(&E)"},
               {nullptr, nullptr},
               {AcImagePrev, "前の画像(&Q)"},
               {AcImageNext, "次の画像(&P)"}});
  QMenu* tool = bar->addMenu(QStringLiteral("ツール(&T)"));
  tool->setObjectName(QStringLiteral("MenuTool"));
  tool->addSeparator();
  // The album application's entry takes its caption from the action, which names the chosen
  // application at run time.
  tool->addAction(AcToolBootTesmaro);
  fill(tool, {{AcToolCreateAlbum, "工事写真台帳を作成(&V)"}});
  tool->addAction(AcToolSelectTesmaro);
  fill(tool, {{nullptr, nullptr},
              {AcJumpExportedFolder, "仕分け写真を確認する(&Z)"},
              {AcJumpInportedCalendar, "仕分け元へ戻る(&X)"},
              {nullptr, nullptr},
              {AcEditUnRegistAlbum, "仕分けを解除する(&W)"},
              {nullptr, nullptr},
              {AcServerFolderOption, "写真フォルダの管理..."},
              {AcToolPrint, "写真の印刷(&P)"},
              {AcToolAbortPrint, "印刷中止"}});
  // The options submenu sits inside the tool menu, between the fixed entries and the update entry.
  QMenu* options = tool->addMenu(QStringLiteral("環境設定(&T)"));
  options->setObjectName(QStringLiteral("MenuOption"));
  fill(options, {{AcOptionConfirmCopy, "仕分けるときに確認する(&Z)"},
                 {AcOptionFullExpand, "仕分け先のフォルダは全て表示する(&X)"},
                 {AcOptionPhotographer, "撮影者名を変更する(&Y)"}});
  fill(tool, {{AcToolUpdate, "アップデート(&R)"}});
  QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&Y)"));
  help->setObjectName(QStringLiteral("MenuHelp"));
  fill(help, {{AcHelpShow, "ヘルプ(&Y)"},
              {nullptr, nullptr},
              {AcHelpShowVersion, "バージョン情報(&Z)..."}});
}

// Actions are added directly, not as mirror entries. They share their state with the menus through
// the actions themselves.
void TMarloMainForm::BuildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  DressViewToolBar(ToolBar1);
  // Icons are set on the actions. SyncEntry copies no icon, so the menu mirrors stay text-only.
  for (const auto& [action, glyph] : std::initializer_list<std::pair<QAction*, TToolGlyph>>{
           {AcToolMain, TToolGlyph::tgList},
           {AcImageAutoCont, TToolGlyph::tgAutoContrast},
           {AcImageMouseZoom, TToolGlyph::tgMouseZoom},
           {AcImageMouseDrag, TToolGlyph::tgMouseDrag},
           {AcImageFitWindow, TToolGlyph::tgFitWindow},
           {AcImageOriginalSize, TToolGlyph::tgOriginalSize},
           {AcImageZoomIn, TToolGlyph::tgZoomIn},
           {AcImageZoomOut, TToolGlyph::tgZoomOut},
           {AcEditRotateL, TToolGlyph::tgRotateLeft},
           {AcEditRotateR, TToolGlyph::tgRotateRight},
           {AcImagePrev, TToolGlyph::tgPrevious},
           {AcImageNext, TToolGlyph::tgNext},
           {AcImageComment, TToolGlyph::tgComment},
           {AcImageEffect, TToolGlyph::tgEffect},
           {AcImageExif, TToolGlyph::tgExif},
           {AcImageSelect, TToolGlyph::tgDestinations}})
    action->setIcon(ToolGlyphIcon(glyph));
  const auto button = [this](QAction* action, const char* name) {
    ToolBar1->addAction(action);
    // widgetForAction only has a button after addAction, so names are set right after adding.
    // Buttons without a name keep the default.
    if (name != nullptr)
      if (QWidget* w = ToolBar1->widgetForAction(action))
        w->setObjectName(QString::fromLatin1(name));
  };
  button(AcToolMain, "BtnToolMain");
  ToolBar1->addSeparator();
  button(AcImageAutoCont, nullptr);
  ToolBar1->addSeparator();
  button(AcImageMouseZoom, "BtnViewZoom");
  button(AcImageMouseDrag, "BtnViewDrag");
  ToolBar1->addSeparator();
  button(AcImageFitWindow, "BtnViewAutoSize");
  button(AcImageOriginalSize, "BtnViewOriginalSize");
  ToolBar1->addSeparator();
  button(AcImageZoomIn, nullptr);
  button(AcImageZoomOut, nullptr);
  ToolBar1->addSeparator();
  button(AcEditRotateL, nullptr);
  button(AcEditRotateR, nullptr);
  ToolBar1->addSeparator();
  button(AcImagePrev, nullptr);
  button(AcImageNext, nullptr);
  ToolBar1->addSeparator();
  button(AcImageComment, nullptr);
  ToolBar1->addSeparator();
  button(AcImageEffect, nullptr);
  button(AcImageExif, nullptr);
  button(AcImageSelect, nullptr);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  ToolBar1->hide();  // the list mode comes first
}

// Unlike the main menus, the popup holds the actions themselves, so their captions come from the
// actions.
void TMarloMainForm::BuildPopup() {
  PopupCatalog = new QMenu(this);
  PopupCatalog->setObjectName(QStringLiteral("PopupCatalog"));
  // The casts give the null separators the same type as the actions, so the initializer list
  // deduces QAction*.
  for (QAction* action : {AcEditCopy,
                          AcEditMove,
                          AcFileRename,
                          AcFileTrash,
                          static_cast<QAction*>(nullptr),
                          AcEditUnRegistAlbum,
                          static_cast<QAction*>(nullptr),
                          AcEditRotateR,
                          AcEditRotateL,
                          AcEditRotateNon,
                          static_cast<QAction*>(nullptr),
                          AcFileProperty,
                          AcFilePhotographer,
                          AcFileChangeExifDate,
                          AcToolPrint,
                          static_cast<QAction*>(nullptr),
                          AcEditMark,
                          AcEditMarkNo,
                          static_cast<QAction*>(nullptr),
                          AcEditIncStar,
                          AcEditDecStar,
                          AcEditSelectStar,
                          static_cast<QAction*>(nullptr),
                          AcShowUpdate}) {
    // A null entry marks a separator.
    if (action == nullptr)
      PopupCatalog->addSeparator();
    else
      PopupCatalog->addAction(action);
  }
  // The grid's own context menu gives way to the window's popup (the window's application-wide
  // event filter takes the grid's context-menu events).
}

}  // namespace marlo::ui
