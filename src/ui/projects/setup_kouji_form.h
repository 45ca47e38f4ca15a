#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "projects/setup_kouji.h"
#include "ui/projects/select_kouji_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace marlo::engine {
class TAlbum;
class TAlbumList;
class TKoujiItem;
class TKoujiItems;
}  // namespace marlo::engine

namespace marlo::ui {

// What the set-up wizard works on. Items and Albums are required; the folders hold the masters
// (the program's own, then the user's; either may be empty).
struct TSetupKoujiContext {
  engine::TKoujiItems* Items = nullptr;
  engine::TAlbumList* Albums = nullptr;
  QString ProgramFolder;
  QString UserFolder;
};

// The set-up wizard ("工事情報の設定"): the project name, the source folder, the destination tree
// edited on a private copy (left the masters, right the copy) and a confirmation page whose 実行
// carries the copy over to the engine's albums. Cancel or closing changes nothing.
// UI thread only, with the background workers paused; it does not own the project.
class TSetupKoujiForm : public QDialog {
  Q_OBJECT
 public:
  enum TPage { TSKoujiName = 0, TSSourcePath, TSInportTree, TSConfirm };

  // item none: a new project.
  TSetupKoujiForm(QWidget* owner, const TSetupKoujiContext& context, engine::TKoujiItem* item);
  ~TSetupKoujiForm() override;

  int CurrentPage() const;
  projects::TSetupKoujiWizard& Wizard() { return *FWizard; }
  QString KoujiName() const;
  QString SourcePath() const;

  void BtnNextClick();
  void BtnBackClick();
  void EditKoujiNameChange();
  void EditSourcePathChange();
  void BtnSelectSourceClick();
  void ComboKoujiChange(int index);
  void BtnAddFolderClick();
  void BtnAddKoujiClick();
  void BtnDeleteKoujiClick();
  void BtnSaveFoldersClick();
  // The popup commands act on the popup node.
  void SetPopupNode(QTreeWidgetItem* node) { FPopupNode = node; }
  void pmCreateClick();
  void pmRenameClick();
  void pmDeleteClick();
  // The node showing a working album; none when it is not shown.
  QTreeWidgetItem* FindSourceNode(const engine::TAlbum* album) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  QWidget* BuildTreePage();
  void SetPage(int page);
  void LoadTrees();
  void LoadMasterTree();
  void FillMasterList();
  void ShowTree(QTreeWidget* view, engine::TAlbum* root, bool source);
  QTreeWidgetItem* AddNode(QTreeWidget* view, QTreeWidgetItem* parent, engine::TAlbum* album,
                           bool source);
  void TVSourceEdited(QTreeWidgetItem* node, int column);
  void PaintWizard(QWidget* box);
  void PaintSource(QWidget* box);
  void UpdateDeleteButton();

  TSetupKoujiContext FContext;
  std::unique_ptr<projects::TSetupKoujiWizard> FWizard;
  QTreeWidgetItem* FPopupNode = nullptr;
  bool FBusy = false;
  bool FFilling = false;

  QWidget* PBoxWizard = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* LabelHowToInfo = nullptr;
  QStackedWidget* PageControl = nullptr;
  QLineEdit* EditKoujiName = nullptr;
  QLabel* LabelKoujiNameError = nullptr;
  QWidget* PBoxSource = nullptr;
  QLineEdit* EditSourcePath = nullptr;
  QPushButton* BtnSelectSource = nullptr;
  QWidget* PanelInport = nullptr;
  QWidget* PanelAddDel = nullptr;
  QWidget* PanelSource = nullptr;
  QWidget* PanelConfirm = nullptr;
  QComboBox* ComboKouji = nullptr;
  QPushButton* BtnAddKouji = nullptr;
  QPushButton* BtnDeleteKouji = nullptr;
  QPushButton* BtnAddFolder = nullptr;
  QPushButton* BtnSaveFolders = nullptr;
  QTreeWidget* TVMaster = nullptr;
  QTreeWidget* TVSource = nullptr;
  QMenu* PMTVSource = nullptr;
  QPushButton* BtnBack = nullptr;
  QPushButton* BtnNext = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnHelp = nullptr;
};

// Runs the wizard modally with the workers paused. item none: a new project, handed back
// through item on completion; else the project, whose name, source folder and destination key
// take the results. Returns whether the wizard completed.
bool RunKoujiSetup(QWidget* owner, const TSetupKoujiContext& context, engine::TKoujiItem*& item);
// The chooser's wizard hook bound to a context.
TKoujiWizardHook MakeSetupKoujiWizardHook(const TSetupKoujiContext& context);

}  // namespace marlo::ui
