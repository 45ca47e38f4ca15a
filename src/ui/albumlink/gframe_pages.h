#pragma once

#include <QFrame>
#include <QStringList>
#include <memory>
#include <vector>

#include "albumlink/bks_item.h"
#include "albumlink/kouji_item.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QTableWidget;

namespace marlo::albumlink {
class TTesmaroAppItem;
}

class QListWidget;
class QPushButton;

namespace marlo::ui {

// A page of the album registration wizard: white, in the Japanese UI font of 19 pixels. The
// wizard owns it and frees it when it shows another page. UI thread.
class TGFrameBase : public QFrame {
  Q_OBJECT
 public:
  explicit TGFrameBase(QWidget* parent);

 protected:
  // A caption label and a value label in one row of the page's form.
  QLabel* AddRow(const QString& caption, const QString& objectName);
};

// Page 1: the installed editions of the album application.
// What page 1 says when no album application is installed.
inline constexpr char16_t kNoTesmaroText[] =
    u"写真を登録できるテスマロが見つかりません。\n"
    u"ヴァントレル テスマロNova（または テスマロ 14 以降）をインストールしてから、"
    u"もう一度「工事写真台帳を作成」を実行してください。";

class TGFrameSelectTesm : public TGFrameBase {
  Q_OBJECT
 public:
  TGFrameSelectTesm(QWidget* parent,
                    const std::vector<std::shared_ptr<albumlink::TTesmaroAppItem>>& editions,
                    const std::shared_ptr<albumlink::TTesmaroAppItem>& selected);
  // The edition chosen in the list (none without editions).
  std::shared_ptr<albumlink::TTesmaroAppItem> Chosen() const;
  // The notice file opened with its associated program; a missing file or one that cannot be
  // opened is reported in the error box.
  void LinkNoticeClick();
  QComboBox* CBTesmaro = nullptr;
  QLabel* LabelNoTesmaro = nullptr;  // shown when no album application is installed
  QLabel* LinkNotice = nullptr;
  // Where the notice file lies: the program's folder (tests point it elsewhere).
  QString NoticeFolder;

 private:
  std::vector<std::shared_ptr<albumlink::TTesmaroAppItem>> FEditions;
};

// Page 2: the constructions of the chosen edition in a grid; a click chooses one.
class TGFrameSelectKouji : public TGFrameBase {
  Q_OBJECT
 public:
  TGFrameSelectKouji(QWidget* parent, std::vector<std::unique_ptr<albumlink::TKoujiItem>> items,
                     const albumlink::TKoujiItem* kept);
  // The chosen construction; none before a click (or a kept choice).
  const albumlink::TKoujiItem* Chosen() const;
  int RowCount() const { return static_cast<int>(FItems.size()); }
  QTableWidget* KoujiGrid = nullptr;

 Q_SIGNALS:
  void Chose();

 private:
  void FitColumns();
  std::vector<std::unique_ptr<albumlink::TKoujiItem>> FItems;
  int FChosen = -1;
};

// Page 3: the bookracks of the chosen construction.
class TGFrameSelectBookShelf : public TGFrameBase {
  Q_OBJECT
 public:
  TGFrameSelectBookShelf(QWidget* parent, const QString& koujiName,
                         std::vector<std::unique_ptr<albumlink::TBksItem>> items,
                         const albumlink::TBksItem* kept);
  const albumlink::TBksItem* Chosen() const;
  QComboBox* CBBookShelf = nullptr;

 Q_SIGNALS:
  void Chose();

 private:
  std::vector<std::unique_ptr<albumlink::TBksItem>> FItems;
};

// What the confirmation and finish pages show.
struct TGFrameFacts {
  QString Edition;
  QString KoujiName;
  QString BksName;
  bool ShowBks = false;
  QStringList Kaisou;
};

// Page 4: what is about to happen.
class TGFrameConfirm : public TGFrameBase {
  Q_OBJECT
 public:
  TGFrameConfirm(QWidget* parent, const TGFrameFacts& facts, const QString& method);
};

// Page 5: the running registration.
class TGFrameProgress : public TGFrameBase {
  Q_OBJECT
 public:
  explicit TGFrameProgress(QWidget* parent);
  void SetProgress(int value);
  QProgressBar* ProgressBar = nullptr;
  QLabel* LabelProgress = nullptr;
};

// What a finished registration came to.
struct TGFrameOutcome {
  int Registered = 0;
  int AlreadyRegistered = 0;
  int Failed = 0;
  QStringList FailedPhotos;  // the photos the album application did not take
};

// Page 6: the outcome with its counts; the names of the photos that were not registered show on
// request.
class TGFrameFinish : public TGFrameBase {
  Q_OBJECT
 public:
  TGFrameFinish(QWidget* parent, const TGFrameFacts& facts, const TGFrameOutcome& outcome);
  QPushButton* BtnFailedList = nullptr;
  QListWidget* ListFailed = nullptr;
};

// Page 8: the worker's error text.
class TGFrameFailed : public TGFrameBase {
  Q_OBJECT
 public:
  TGFrameFailed(QWidget* parent, const QString& errorText);
};

}  // namespace marlo::ui
