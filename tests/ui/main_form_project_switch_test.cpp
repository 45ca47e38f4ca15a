// Choosing another project in the main window: where the catalog opens and what the side panels
// hold while the source updater files the new project's photos.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "core/file_functions.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"
#include "ui/main_form_fixture.h"
#include "ui/modal_answer.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/projects/select_kouji_form.h"
#include "ui/tree/targets_ex_frame.h"

namespace marlo::ui {
namespace {

using test::Pump;

const QString KHall = QStringLiteral("公民館改修工事");

class TMainFormProjectSwitch : public TMainFormFixture {
 protected:
  void SetUp() override {
    StartWindow(4);
    ASSERT_TRUE(WaitForPhotos());
    // A second project whose three photos were taken on two days of an earlier month.
    HallFolder = test::MakePhotoFolder(3, QStringLiteral("ui-hall-photos"));
    const QDir dir(HallFolder);
    const QStringList files = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QFile file(dir.filePath(files[i]));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      const QDate day = i < 2 ? KEarlier : KLater;
      ASSERT_TRUE(
          file.setFileTime(QDateTime(day, QTime(9 + i, 0)), QFileDevice::FileModificationTime));
    }
    engine::TKoujiItems* projects = engine::NorkaSubData();
    ASSERT_NE(projects, nullptr);
    Hall = projects->FindKoujiItem(KHall, HallFolder, true, QStringLiteral("hall"));
    ASSERT_NE(Hall, nullptr);
    Road = projects->Current();
    ASSERT_NE(Road, nullptr);
  }
  // Chooses the project in the project chooser (工事管理), as the user does.
  void ChooseInDialog(engine::TKoujiItem* project) {
    TModalAnswer answer([&](QWidget* modal) {
      auto* form = qobject_cast<TSelectKoujiForm*>(modal);
      ASSERT_NE(form, nullptr);
      form->SelectItem(project);
      form->findChild<QPushButton*>(QStringLiteral("BtnNext"))->click();
    });
    Action(QStringLiteral("ACServerSelect"))->trigger();
    EXPECT_EQ(answer.Seen(), 1);
  }
  void ChooseInCombo(const QString& name) {
    auto* combo = Form->findChild<QComboBox*>(QStringLiteral("ComboKoujiItems"));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText(name));
  }
  // The panels that edit the focused photo hold nothing, or a photo the grid shows.
  void ExpectPanelsFollowTheGrid() {
    const auto& shown = Catalog->DisplayedItems();
    for (const char* name : {"FrameInfoKouji1", "FrameInfoPreview1", "FrameInfoSendTo1"}) {
      auto* panel = Form->findChild<TFrameInfoBase*>(QString::fromLatin1(name));
      ASSERT_NE(panel, nullptr) << name;
      engine::TCatalogItem* photo = panel->Photo();
      EXPECT_TRUE(photo == nullptr || std::find(shown.begin(), shown.end(), photo) != shown.end())
          << name << " keeps " << (photo != nullptr ? photo->FileName().toStdString() : "");
    }
  }
  bool Settled() { return Form->SourceSettled() && !Catalog->Loading(); }
  QDate ShownDay() {
    auto* node = dynamic_cast<engine::TCalendar*>(Catalog->Folder());
    if (node == nullptr || node->FolderKind() != engine::fkCalendarDay) return {};
    return core::DateTimeToQDateTime(node->GetDate()).date();
  }
  QString CountText() {
    auto* label = Catalog->findChild<QLabel*>(QStringLiteral("SBarCount"));
    return label != nullptr ? label->text() : QString();
  }

  const QDate KEarlier{2024, 5, 10};
  const QDate KLater{2024, 5, 12};
  QString HallFolder;
  engine::TKoujiItem* Hall = nullptr;
  engine::TKoujiItem* Road = nullptr;
};

// A project chosen for the first time opens at its newest day with photos; one chosen again
// opens at the day last viewed in it. Meanwhile no panel keeps a photo of the project left.
TEST_F(TMainFormProjectSwitch, AChosenProjectOpensAtItsNewestOrLastViewedDay) {
  const QDate today =
      core::DateTimeToQDateTime(Catalog->DisplayedItems().front()->ShootingDate()).date();
  ASSERT_NE(Catalog->FocusedItem(), nullptr);

  ChooseInDialog(Hall);
  ASSERT_EQ(engine::NorkaSubData()->Current(), Hall);
  ExpectPanelsFollowTheGrid();
  ASSERT_TRUE(Pump([&] { return Settled() && !Catalog->DisplayedItems().empty(); }));
  EXPECT_EQ(ShownDay(), KLater);
  EXPECT_EQ(Catalog->DisplayedItems().size(), 1u);
  EXPECT_EQ(CountText(), QStringLiteral("1 枚"));
  ExpectPanelsFollowTheGrid();
  auto* kouji = Form->findChild<TFrameInfoKouji*>(QStringLiteral("FrameInfoKouji1"));
  EXPECT_EQ(kouji->Photo(), Catalog->FocusedItem());

  // The user looks at the earlier day, leaves the project and comes back.
  Form->findChild<TFrameTargetsEx*>(QStringLiteral("FrameTargetsEx1"))->SetDate(KEarlier);
  ASSERT_TRUE(Pump([&] { return !Catalog->Loading() && Catalog->DisplayedItems().size() == 2; }));
  ASSERT_EQ(ShownDay(), KEarlier);

  ChooseInCombo(Road->KoujiName());
  ASSERT_EQ(engine::NorkaSubData()->Current(), Road);
  ExpectPanelsFollowTheGrid();
  ASSERT_TRUE(Pump([&] { return Settled() && Catalog->DisplayedItems().size() == 4; }));
  EXPECT_EQ(ShownDay(), today);
  ExpectPanelsFollowTheGrid();

  ChooseInCombo(KHall);
  ASSERT_TRUE(Pump([&] { return Settled() && !Catalog->DisplayedItems().empty(); }));
  EXPECT_EQ(ShownDay(), KEarlier);
  EXPECT_EQ(Catalog->DisplayedItems().size(), 2u);
  ExpectPanelsFollowTheGrid();
}

// A project whose source folder holds no photo says so instead of an empty day of the project
// left.
TEST_F(TMainFormProjectSwitch, AProjectWithoutPhotosSaysSo) {
  const QString empty = marlo::test::MakeTempFolder(QStringLiteral("ui-empty-source"));
  engine::TKoujiItem* bare = engine::NorkaSubData()->FindKoujiItem(
      QStringLiteral("空の工事"), empty, true, QStringLiteral("bare"));
  ASSERT_NE(bare, nullptr);
  ChooseInDialog(bare);
  ASSERT_TRUE(Pump([&] { return Settled() && !Catalog->Notice().startsWith(u'写'); }));
  EXPECT_TRUE(Catalog->DisplayedItems().empty());
  EXPECT_EQ(Catalog->Notice(), QStringLiteral("仕分け元のフォルダに写真がありません。"));
  EXPECT_EQ(CountText(), QStringLiteral("0 枚"));
  ExpectPanelsFollowTheGrid();
}

}  // namespace
}  // namespace marlo::ui
