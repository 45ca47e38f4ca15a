#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/test_support.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/folder.h"
#include "projects/updater_fixtures.h"
#include "ui/modal_watchdog.h"

namespace marlo::ui::paneltest {

// Answers the modal windows that come up while the code under test runs its own event loop:
// each one met is handed to the action, which closes it. Remembers their texts. A modal window
// left up past the watchdog's limit is closed and fails the test.
class TModalPoller {
 public:
  explicit TModalPoller(std::function<void(QWidget*)> action)
      : FAction(std::move(action)), FWatchdog(nullptr) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == FHandled || !modal->isVisible()) return;
      FHandled = modal;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) Texts << box->text();
      FAction(modal);
    });
    FTimer.start(10);
  }
  QStringList Texts;

 private:
  std::function<void(QWidget*)> FAction;
  QTimer FTimer;
  TModalWatchdog FWatchdog;
  QWidget* FHandled = nullptr;
};

// Presses the button of a message box (or closes any other window with the given result).
inline void Answer(QWidget* modal, QMessageBox::StandardButton button) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    if (QAbstractButton* b = box->button(button)) {
      b->click();
      return;
    }
  }
  modal->close();
}

template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// A folder on disk with its folder object, photos made from small JPEGs with an Exif date, and
// the photo update bus running for the test.
class TPhotoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::CreateCatalogUpdateMaster();
    FDir = marlo::test::MakeTempFolder(QStringLiteral("panel"));
    FFolder = std::make_unique<engine::TFolder>(FDir);
  }
  void TearDown() override {
    engine::StopCatalogUpdateDelivery();
    FFolder.reset();
    engine::FreeCatalogUpdateMaster();
  }
  engine::TCatalogItem* Photo(const QString& name, bool exif = true) {
    const QDateTime taken = projects::test::At(2020, 5, 6, 7);
    if (exif)
      EXPECT_TRUE(projects::test::WritePhoto(FDir + u'/' + name, taken));
    else
      EXPECT_TRUE(
          marlo::test::WriteWholeFile(FDir + u'/' + name, marlo::test::EncodeTestJpeg(16, 16)));
    bool created = false;
    engine::TCatalogItem* item = FFolder->FindOrCreateItem(name, created);
    item->SetFileKind(1);
    item->SetExifState(exif ? 1 : 2);
    item->SetPresence(engine::psPresent);
    item->SetShootingDate(core::QDateTimeToDateTime(taken));
    item->SetFileDate(core::GetFileUpdateDateTime(item->FullPath()));
    item->SetFileSize(QFileInfo(item->FullPath()).size());
    item->SetWidth(16);
    item->SetHeight(16);
    return item;
  }

  QString FDir;
  std::unique_ptr<engine::TFolder> FFolder;
};

}  // namespace marlo::ui::paneltest
