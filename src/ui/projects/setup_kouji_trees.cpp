// The set-up wizard window's tree page: the master list and tree, the working tree view with its
// popup menu, and importing, deleting and saving masters.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <functional>

#include "engine/album.h"
#include "ui/common/error_box.h"
#include "ui/common/question_box.h"
#include "ui/projects/setup_kouji_form.h"

namespace marlo::ui {

namespace {

// Each node stores its album pointer under this role in column 0. AlbumOf reads it back.
constexpr int kAlbumRole = Qt::UserRole + 1;
const QString kMasterFilter = QStringLiteral("フォルダ構成 (*.fd);;すべてのファイル (*)");

// The folder last used by the master open and save dialogs, for the whole process.
QString& LastMasterFolder() {
  // A function-local static that starts empty and is shared by the open and save dialogs.
  static QString folder;
  return folder;
}

engine::TAlbum* AlbumOf(const QTreeWidgetItem* node) {
  // Returns null both for a null node and for a node with no stored pointer.
  return node == nullptr ? nullptr
                         : static_cast<engine::TAlbum*>(node->data(0, kAlbumRole).value<void*>());
}

// Both views sort ascending by name, so nodes appear in alphabetical order whatever order AddNode
// adds them in.
QTreeWidget* MakeTreeView(QWidget* parent, const char* name) {
  auto* view = new QTreeWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setHeaderHidden(true);
  view->setColumnCount(1);
  view->setSortingEnabled(true);
  view->sortByColumn(0, Qt::AscendingOrder);
  view->setMouseTracking(true);
  view->setAutoScroll(true);
  return view;
}

// Tells the form when an in-place edit begins, however it was started.
class TEditDelegate : public QStyledItemDelegate {
 public:
  // Qt calls createEditor for every in-place edit, whether it starts from the edit key, a click on
  // a selected item or editItem, so the callback sees all of them.
  TEditDelegate(QObject* parent, std::function<void()> editing)
      : QStyledItemDelegate(parent), FEditing(std::move(editing)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    FEditing();
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

 private:
  std::function<void()> FEditing;
};

// Restores the cursor on every way out of a scope, early returns included.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

bool AskWithBeep(QWidget* parent, const QString& text) {
  QApplication::beep();
  return AskYesNo(parent, text);
}

}  // namespace

// Builds the master group on the left, the add button in the middle and the working tree on the
// right. The returned sheet becomes stack index 2.
QWidget* TSetupKoujiForm::BuildTreePage() {
  auto* sheet = new QWidget(PageControl);
  sheet->setObjectName(QStringLiteral("TSInportTree"));
  auto* row = new QHBoxLayout(sheet);

  auto* inport = new QGroupBox(QStringLiteral("フォルダ構成のマスタ"), sheet);
  PanelInport = inport;
  PanelInport->setObjectName(QStringLiteral("PanelInport"));
  auto* left = new QVBoxLayout(PanelInport);
  auto* comboRow = new QHBoxLayout();
  ComboKouji = new QComboBox(PanelInport);
  ComboKouji->setObjectName(QStringLiteral("ComboKouji"));
  BtnAddKouji = new QPushButton(QStringLiteral("追加..."), PanelInport);
  BtnAddKouji->setObjectName(QStringLiteral("BtnAddKouji"));
  BtnAddKouji->setToolTip(QStringLiteral("フォルダ構成のマスターを追加します。"));
  BtnAddKouji->setAutoDefault(false);
  BtnDeleteKouji = new QPushButton(QStringLiteral("削除"), PanelInport);
  BtnDeleteKouji->setObjectName(QStringLiteral("BtnDeleteKouji"));
  BtnDeleteKouji->setToolTip(QStringLiteral("選択されているフォルダ構成のマスターを削除します。"));
  BtnDeleteKouji->setAutoDefault(false);
  comboRow->addWidget(ComboKouji, 1);
  comboRow->addWidget(BtnAddKouji);
  comboRow->addWidget(BtnDeleteKouji);
  left->addLayout(comboRow);
  TVMaster = MakeTreeView(PanelInport, "TVMaster");
  left->addWidget(TVMaster, 1);

  PanelAddDel = new QWidget(sheet);
  PanelAddDel->setObjectName(QStringLiteral("PanelAddDel"));
  auto* middle = new QVBoxLayout(PanelAddDel);
  BtnAddFolder = new QPushButton(QStringLiteral("追加 >>"), PanelAddDel);
  BtnAddFolder->setObjectName(QStringLiteral("BtnAddFolder"));
  BtnAddFolder->setAutoDefault(false);
  middle->addStretch(1);
  middle->addWidget(BtnAddFolder);
  middle->addStretch(1);

  auto* source = new QGroupBox(QStringLiteral("現在のフォルダ構成"), sheet);
  PanelSource = source;
  PanelSource->setObjectName(QStringLiteral("PanelSource"));
  auto* right = new QVBoxLayout(PanelSource);
  // The zero spacing takes index 0, so TVSource sits at index 1. SetPage relies on that index when
  // it moves the view back from the confirm page.
  right->addSpacing(0);
  TVSource = MakeTreeView(PanelSource, "TVSource");
  TVSource->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // Right-clicks arrive at the viewport, not the tree widget, so the filter is installed there.
  TVSource->viewport()->installEventFilter(this);
  // While a name is edited, Enter ends the edit instead of pressing 次へ.
  TVSource->setItemDelegate(new TEditDelegate(TVSource, [this] { BtnNext->setDefault(false); }));
  right->addWidget(TVSource, 1);
  BtnSaveFolders = new QPushButton(QStringLiteral("フォルダ構成を保存..."), PanelSource);
  BtnSaveFolders->setObjectName(QStringLiteral("BtnSaveFolders"));
  BtnSaveFolders->setAutoDefault(false);
  right->addWidget(BtnSaveFolders, 0, Qt::AlignRight);

  // The two halves share the width left of the middle button panel.
  row->addWidget(PanelInport, 1);
  row->addWidget(PanelAddDel);
  row->addWidget(PanelSource, 1);

  // Actions are added in a fixed order: create, rename, delete. eventFilter enables them by index
  // 0 to 2, so that order must stay.
  PMTVSource = new QMenu(this);
  PMTVSource->setObjectName(QStringLiteral("PMTVSource"));
  QAction* create = PMTVSource->addAction(QStringLiteral("新規作成"));
  create->setObjectName(QStringLiteral("pmCreate"));
  QAction* rename = PMTVSource->addAction(QStringLiteral("名前の変更"));
  rename->setObjectName(QStringLiteral("pmRename"));
  QAction* remove = PMTVSource->addAction(QStringLiteral("削除"));
  remove->setObjectName(QStringLiteral("pmDelete"));
  connect(create, &QAction::triggered, this, &TSetupKoujiForm::pmCreateClick);
  connect(rename, &QAction::triggered, this, &TSetupKoujiForm::pmRenameClick);
  connect(remove, &QAction::triggered, this, &TSetupKoujiForm::pmDeleteClick);

  // activated fires only on user choice. Changes made by code call ComboKoujiChange directly.
  connect(ComboKouji, &QComboBox::activated, this, &TSetupKoujiForm::ComboKoujiChange);
  connect(BtnAddKouji, &QPushButton::clicked, this, &TSetupKoujiForm::BtnAddKoujiClick);
  connect(BtnDeleteKouji, &QPushButton::clicked, this, &TSetupKoujiForm::BtnDeleteKoujiClick);
  connect(BtnAddFolder, &QPushButton::clicked, this, &TSetupKoujiForm::BtnAddFolderClick);
  connect(BtnSaveFolders, &QPushButton::clicked, this, &TSetupKoujiForm::BtnSaveFoldersClick);
  connect(TVSource, &QTreeWidget::itemChanged, this, &TSetupKoujiForm::TVSourceEdited);
  // closeEditor fires whether the edit was committed or cancelled, so Next becomes the default
  // again either way.
  connect(TVSource->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this] { BtnNext->setDefault(true); });
  return sheet;
}

bool TSetupKoujiForm::eventFilter(QObject* watched, QEvent* event) {
  // A right-click records the node under the pointer as FPopupNode. Create is enabled on any node;
  // rename and delete only below the root. Over empty space all three are disabled. The event is
  // consumed.
  if (TVSource != nullptr && watched == TVSource->viewport() &&
      event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    FPopupNode = TVSource->itemAt(menuEvent->pos());
    const bool notRoot = FPopupNode != nullptr && FPopupNode->parent() != nullptr;
    const QList<QAction*> actions = PMTVSource->actions();
    actions[0]->setEnabled(FPopupNode != nullptr);
    actions[1]->setEnabled(notRoot);
    actions[2]->setEnabled(notRoot);
    PMTVSource->popup(menuEvent->globalPos());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TSetupKoujiForm::FillMasterList() {
  // Rebuilds the combo from the wizard's masters. The first line is a placeholder with no data.
  // Each other line holds a raw pointer to a master item, valid only while the wizard keeps that
  // list.
  FWizard->ListupMasters(FContext.ProgramFolder, FContext.UserFolder);
  ComboKouji->clear();
  ComboKouji->addItem(QStringLiteral("選択してください。"));
  for (const auto& item : FWizard->Masters())
    ComboKouji->addItem(item->Title, QVariant::fromValue<void*>(item.get()));
  // Starting on the placeholder keeps delete disabled.
  ComboKouji->setCurrentIndex(0);
  UpdateDeleteButton();
}

void TSetupKoujiForm::UpdateDeleteButton() {
  const auto* item =
      static_cast<const projects::TFolderDataItem*>(ComboKouji->currentData().value<void*>());
  // Delete is enabled only for a master whose IsUserMaster is exactly 1. The placeholder gives
  // null.
  BtnDeleteKouji->setEnabled(item != nullptr && item->IsUserMaster == 1);
}

// Adds a node for album, then, depth first, a node for each non-null child. Only working-tree
// nodes below the top can be edited.
QTreeWidgetItem* TSetupKoujiForm::AddNode(QTreeWidget* view, QTreeWidgetItem* parent,
                                          engine::TAlbum* album, bool source) {
  auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view);
  // Blocks itemChanged, so filling the text and data does not reach TVSourceEdited.
  const QSignalBlocker block(view);
  node->setText(0, album->GetDisplayName());
  node->setData(0, kAlbumRole, QVariant::fromValue<void*>(album));
  node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  if (source) {
    if (parent != nullptr) node->setFlags(node->flags() | Qt::ItemIsEditable);
    // Folders made in this wizard are drawn in blue.
    if (FWizard->BoundAlbum(album) == nullptr) node->setForeground(0, QBrush(Qt::blue));
  }
  for (int i = 0; i < album->ChildCount(); ++i)
    if (engine::TAlbum* child = album->ChildAt(i)) AddNode(view, node, child, source);
  return node;
}

// Rebuilds a view from root and keeps open folders open, matched by album pointer. When nothing
// was open, as on the first fill, the top node is selected and opened, and so is its child if it
// has exactly one.
void TSetupKoujiForm::ShowTree(QTreeWidget* view, engine::TAlbum* root, bool source) {
  // Remember which folders were open so that a refresh keeps them open.
  QSet<const engine::TAlbum*> expanded;
  for (QTreeWidgetItemIterator it(view); *it != nullptr; ++it)
    if ((*it)->isExpanded()) expanded.insert(AlbumOf(*it));
  view->clear();
  // A null root leaves the view empty.
  if (root == nullptr) return;
  QTreeWidgetItem* top = AddNode(view, nullptr, root, source);
  // The view is sorted once, after the whole tree is built.
  view->sortItems(0, Qt::AscendingOrder);
  for (QTreeWidgetItemIterator it(view); *it != nullptr; ++it)
    if (expanded.contains(AlbumOf(*it))) (*it)->setExpanded(true);
  if (expanded.isEmpty()) {
    view->setCurrentItem(top);
    top->setExpanded(true);
    if (top->childCount() == 1) top->child(0)->setExpanded(true);
  }
}

// A linear walk over every node in the working view.
QTreeWidgetItem* TSetupKoujiForm::FindSourceNode(const engine::TAlbum* album) const {
  for (QTreeWidgetItemIterator it(TVSource); *it != nullptr; ++it)
    if (AlbumOf(*it) == album) return *it;
  return nullptr;
}

void TSetupKoujiForm::LoadMasterTree() {
  // Shows a loading title while the master chosen in the combo loads, then puts the old title
  // back. The placeholder passes null to the wizard.
  const QString previous = PanelTitle->text();
  PanelTitle->setText(QStringLiteral("　フォルダ構成のマスタを読み込んでいます．．．"));
  // The view is emptied before the wizard replaces the master tree, so no node is left pointing at
  // an album being replaced.
  TVMaster->clear();
  const auto* item =
      static_cast<const projects::TFolderDataItem*>(ComboKouji->currentData().value<void*>());
  ShowTree(TVMaster, FWizard->LoadMasterTree(item), false);
  UpdateDeleteButton();
  PanelTitle->setText(previous);
}

// Fills both views with Back, Next, the master tree and the middle panel disabled, and FBusy set
// for the duration. The same four widgets are enabled again at the end.
void TSetupKoujiForm::LoadTrees() {
  TBusyCursor cursor;
  FBusy = true;
  for (QWidget* widget : {static_cast<QWidget*>(BtnBack), static_cast<QWidget*>(BtnNext),
                          static_cast<QWidget*>(TVMaster), PanelAddDel})
    widget->setEnabled(false);
  LoadMasterTree();
  const QString previous = PanelTitle->text();
  PanelTitle->setText(QStringLiteral("　現在のフォルダ構成を読み込んでいます．．．"));
  GuardedCall(this, [this] {
    const bool existed = FWizard->WorkingRoot() != nullptr;
    engine::TAlbum* root = FWizard->LoadWorkingTree(EditKoujiName->text());
    // On a later visit with a working tree and a single top node, only the top node's text is
    // replaced with root->Name(). This keeps the user's edits and open folders. The blocker keeps
    // TVSourceEdited from renaming the root.
    if (existed && TVSource->topLevelItemCount() == 1) {
      const QSignalBlocker block(TVSource);
      TVSource->topLevelItem(0)->setText(0, root->Name());
    } else {
      ShowTree(TVSource, root, true);
    }
  });
  PanelTitle->setText(previous);
  FBusy = false;
  for (QWidget* widget : {static_cast<QWidget*>(BtnBack), static_cast<QWidget*>(BtnNext),
                          static_cast<QWidget*>(TVMaster), PanelAddDel})
    widget->setEnabled(true);
}

void TSetupKoujiForm::ComboKoujiChange(int index) {
  TBusyCursor cursor;
  // Sets the index itself for the direct calls from import, delete and save.
  ComboKouji->setCurrentIndex(index);
  LoadMasterTree();
  if (ComboKouji->currentData().value<void*>() == nullptr) return;
  // The "選択してください。" line is gone for good once a master was chosen.
  for (int i = ComboKouji->count() - 1; i >= 0; --i)
    if (ComboKouji->itemData(i).value<void*>() == nullptr) ComboKouji->removeItem(i);
}

void TSetupKoujiForm::BtnAddFolderClick() {
  // Copies the master folder selected on the left into the working tree, then rebuilds the working
  // view and selects the copy. With nothing selected, the form only beeps.
  engine::TAlbum* master = AlbumOf(TVMaster->currentItem());
  if (master == nullptr) {
    QApplication::beep();
    return;
  }
  TBusyCursor cursor;
  // Updates are off while the view is rebuilt and are switched back on at the end.
  TVSource->setUpdatesEnabled(false);
  engine::TAlbum* counterpart = FWizard->AddMasterFolder(master);
  ShowTree(TVSource, FWizard->WorkingRoot(), true);
  if (QTreeWidgetItem* node = FindSourceNode(counterpart)) {
    for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent())
      up->setExpanded(true);
    // A copy at the top level that has children is opened itself.
    if (node->parent() == nullptr && node->childCount() > 0) node->setExpanded(true);
    TVSource->setCurrentItem(node);
    TVSource->scrollToItem(node);
  }
  TVSource->setUpdatesEnabled(true);
}

void TSetupKoujiForm::TVSourceEdited(QTreeWidgetItem* node, int column) {
  engine::TAlbum* album = AlbumOf(node);
  // The edit changes only the node's text in column 0; other columns and nodes without an album
  // are ignored.
  if (album == nullptr || column != 0) return;
  // The wizard may adjust the typed name. The name it returns is written back with signals
  // blocked, so the write does not re-enter this handler.
  const QString name = FWizard->RenameFolder(album, node->text(0));
  const QSignalBlocker block(TVSource);
  node->setText(0, name);
  BtnNext->setDefault(true);
}

void TSetupKoujiForm::pmCreateClick() {
  engine::TAlbum* parent = AlbumOf(FPopupNode);
  if (parent == nullptr) return;
  // Adds a new child under the popup node's album. AddNode draws it blue when it is unbound. The
  // parent is opened and editing starts at once.
  engine::TAlbum* made = FWizard->CreateFolder(parent);
  QTreeWidgetItem* node = AddNode(TVSource, FPopupNode, made, true);
  FPopupNode->setExpanded(true);
  TVSource->setCurrentItem(node);
  BtnNext->setDefault(false);
  TVSource->editItem(node, 0);
}

void TSetupKoujiForm::pmRenameClick() {
  // The root cannot be renamed, which matches how the menu is enabled.
  if (FPopupNode == nullptr || FPopupNode->parent() == nullptr) return;
  BtnNext->setDefault(false);
  TVSource->editItem(FPopupNode, 0);
}

void TSetupKoujiForm::pmDeleteClick() {
  engine::TAlbum* album = AlbumOf(FPopupNode);
  if (album == nullptr || FPopupNode->parent() == nullptr) return;
  // Confirmation is asked only when the folder holds photos. Otherwise the folder is deleted
  // straight away.
  if (FWizard->HoldsPhotos(album) &&
      !AskWithBeep(this,
                   QStringLiteral("このフォルダには写真が仕分けられています。本当に削除しますか")))
    return;
  FWizard->DeleteFolder(album);
  // Deleting the node removes it and all its children from the view.
  delete FPopupNode;
  FPopupNode = nullptr;
}

void TSetupKoujiForm::BtnAddKoujiClick() {
  // The chosen folder is remembered even if the file is then rejected.
  const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("フォルダ構成の読込"),
                                                        LastMasterFolder(), kMasterFilter);
  if (fileName.isEmpty()) return;
  LastMasterFolder() = QFileInfo(fileName).absolutePath();
  if (!projects::IsFolderDataFile(fileName)) {
    QApplication::beep();
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    QStringLiteral("指定されたファイルは未対応の形式です。"), QMessageBox::Ok,
                    this);
    box.exec();
    return;
  }
  // The master is imported into the user folder. A null result adds nothing and shows no message
  // here.
  projects::TFolderDataItem* item = FWizard->ImportMaster(fileName, FContext.UserFolder);
  if (item == nullptr) return;
  ComboKouji->addItem(item->Title, QVariant::fromValue<void*>(item));
  // Loading the new last line also removes the placeholder line.
  ComboKoujiChange(ComboKouji->count() - 1);
}

void TSetupKoujiForm::BtnDeleteKoujiClick() {
  auto* item = static_cast<projects::TFolderDataItem*>(ComboKouji->currentData().value<void*>());
  if (item == nullptr || item->IsUserMaster != 1) return;
  if (!AskWithBeep(this, QStringLiteral("選択されている工事マスターを削除します。\r\n\r\n"
                                        "　　　削除するマスター　：　%1\r\n\r\nよろしいですか？")
                             .arg(item->Title)))
    return;
  const int index = ComboKouji->currentIndex();
  // The view and the wizard's loaded master are cleared before deletion. If deletion fails, the
  // master is loaded and shown again.
  TVMaster->clear();
  FWizard->LoadMasterTree(nullptr);
  if (!FWizard->DeleteMaster(item)) {
    LoadMasterTree();
    return;
  }
  ComboKouji->removeItem(index);
  // After removal, the first line is selected and LoadTrees reloads both trees. An empty combo is
  // left as it is.
  if (ComboKouji->count() > 0) {
    ComboKouji->setCurrentIndex(0);
    LoadTrees();
  }
}

void TSetupKoujiForm::BtnSaveFoldersClick() {
  QTreeWidgetItem* top = TVSource->topLevelItem(0);
  if (top == nullptr) return;
  QFileDialog dialog(this, QStringLiteral("フォルダ構成の保存"), LastMasterFolder(), kMasterFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("fd"));
  // The suggested file name is the top node's name plus ".fd".
  dialog.selectFile(top->text(0) + QStringLiteral(".fd"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().constFirst();
  const QString folder = QFileInfo(fileName).absolutePath();
  LastMasterFolder() = folder;
  const QString title = top->text(0);
  // A false result from GuardedCall ends here, without the closing beep.
  if (!GuardedCall(this, [&] { FWizard->SaveWorkingTree(fileName, title); })) return;
  // Paths are compared as absolute paths, case-insensitively. When the file was saved in the user
  // folder, the masters are listed again and the saved file is selected by its full path, so it
  // shows on the left.
  if (!FContext.UserFolder.isEmpty() &&
      QDir(folder).absolutePath().compare(QDir(FContext.UserFolder).absolutePath(),
                                          Qt::CaseInsensitive) == 0) {
    FillMasterList();
    const QString saved = QFileInfo(fileName).absoluteFilePath();
    for (int i = 0; i < ComboKouji->count(); ++i) {
      const auto* item =
          static_cast<const projects::TFolderDataItem*>(ComboKouji->itemData(i).value<void*>());
      if (item != nullptr && QFileInfo(item->FileName).absoluteFilePath() == saved) {
        ComboKoujiChange(i);
        break;
      }
    }
  }
  // The beep marks a completed save.
  QApplication::beep();
}

}  // namespace marlo::ui
