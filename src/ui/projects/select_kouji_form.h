#pragma once

#include <QDialog>
#include <QRect>
#include <functional>

#include "ui/projects/kouji_glyphs.h"

class QFrame;
class QLabel;
class QListWidget;
class QModelIndex;
class QMouseEvent;
class QPainter;
class QPushButton;

namespace marlo::engine {
class TAlbumList;
class TKoujiItem;
class TKoujiItems;
}  // namespace marlo::engine

namespace marlo::ui {

// Runs the set-up wizard: item none means "a new project", else the project to edit. Returns
// whether the wizard completed; then item is the project made or edited.
using TKoujiWizardHook = std::function<bool(QWidget* owner, engine::TKoujiItem*& item)>;

// What the project windows work on. Items is required. Albums, when given, loses a deleted
// project's destination tree. Without a wizard the "new" and "edit" buttons are disabled.
struct TKoujiWindowsContext {
  engine::TKoujiItems* Items = nullptr;
  engine::TAlbumList* Albums = nullptr;
  TKoujiWizardHook Wizard;
};

// The project chooser ("工事の切り替え"): the projects in name order, each row with a delete
// button when there are two or more, and buttons to make, edit and open a project.
// UI thread only; it does not own the projects.
class TSelectKoujiForm : public QDialog {
  Q_OBJECT
 public:
  TSelectKoujiForm(QWidget* owner, const TKoujiWindowsContext& context);
  ~TSelectKoujiForm() override;

  // Clears the list, adds every live project and selects the first row.
  void FillList();
  // Selects the project's row, adding the row first when the project is not listed (a deleted
  // one); none clears the selection.
  void SelectItem(engine::TKoujiItem* item);
  engine::TKoujiItem* SelectedItem() const;
  int RowHeight() const;
  // The delete button of a row in the list's viewport coordinates; empty when rows show none.
  QRect DeleteButtonRect(int row) const;

  void LBKoujiDrawItem(QPainter& painter, const QRect& rect, int row, bool selected);
  void LBKoujiMouseDown(QMouseEvent* event);
  void LBKoujiMouseUp(QMouseEvent* event);
  void BtnCreateNewKoujiClick();
  void BtnEditKoujiClick();
  void BtnNextClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  engine::TKoujiItem* ItemOfRow(int row) const;
  int AddRow(engine::TKoujiItem* item);

  TKoujiWindowsContext FContext;
  TImageList ILKouji;
  int FPressedRow = -1;

  QFrame* PanelTitle = nullptr;
  QLabel* LabelTitle = nullptr;
  QLabel* LabelOrder = nullptr;
  QListWidget* LBKouji = nullptr;
  QPushButton* BtnCreateNewKouji = nullptr;
  QLabel* LabelSlash = nullptr;
  QPushButton* BtnEditKouji = nullptr;
  QPushButton* BtnNext = nullptr;
  QPushButton* BtnCancel = nullptr;
};

// Shows the chooser modally with the workers paused. Returns the project to become current:
// after 開く the selected one; after closing, the selected one when current was none or has been
// deleted meanwhile, else current. The caller makes it current.
engine::TKoujiItem* SelectKouji(QWidget* owner, const TKoujiWindowsContext& context,
                                engine::TKoujiItem* current);

}  // namespace marlo::ui
