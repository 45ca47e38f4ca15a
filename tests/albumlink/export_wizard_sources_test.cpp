#include <gtest/gtest.h>

#include <QJsonArray>
#include <memory>

#include "albumlink/album_register_nova.h"
#include "albumlink/bks_item.h"
#include "albumlink/export_wizard.h"
#include "albumlink/kouji_item.h"
#include "albumlink/qorvix_library.h"
#include "albumlink/registration_fixture.h"
#include "albumlink/tesmaro_applications.h"
#include "bridge/bridge_test_support.h"

namespace marlo::albumlink {
namespace {

// The wizard's lists and workers for the current edition, asked of the real bridge library and
// the album application stand-in.
class ExportWizardSourcesTest : public test::TRegistrationFixture {
 protected:
  void SetUp() override {
    TRegistrationFixture::SetUp();
    TQorvixLibrary::SetLibraryPath(QStringLiteral(QORVIX_LIBRARY_PATH));
    FStandin = qorvix::test::InstallStandin();
    FStandin.WriteStore(QJsonArray{qorvix::test::Construction(
        4, QStringLiteral("橋梁"),
        QJsonArray{
            qorvix::test::Bookrack(QStringLiteral("bookrack-1"), QStringLiteral("本棚A")),
            qorvix::test::Bookrack(QStringLiteral("bookrack-2"), QStringLiteral("本棚B"))})});
  }
  void TearDown() override {
    qorvix::test::KillResident(FStandin);
    TRegistrationFixture::TearDown();
  }
  qorvix::test::TStandin FStandin;
};

TEST_F(ExportWizardSourcesTest, ListsAndAlbumOfTheCurrentEditionComeFromTheBridge) {
  const TTesmaroAppItem nova(QStringLiteral("TESM.exe"), QStringLiteral("テスマロNova"), true);
  const TExportWizardSources sources = DefaultExportWizardSources();
  // The one seeded construction comes back with its id and name.
  const auto kouji = sources.ListKouji(nova);
  ASSERT_EQ(kouji.size(), 1u);
  EXPECT_EQ(kouji[0]->KoujiId, 4);
  EXPECT_EQ(kouji[0]->KoujiName, QStringLiteral("橋梁"));
  // Bookracks are asked for by construction id; both seeded ones come back, in the order they were
  // stored.
  const auto shelves = sources.ListBks(4);
  ASSERT_EQ(shelves.size(), 2u);
  EXPECT_EQ(shelves[1]->Name, QStringLiteral("本棚B"));

  // The level names from the project root down to FHaikin are what AlbumExists looks for; they
  // must not be empty for the check to mean anything.
  const QStringList kaisou = ConfirmKaisou(FProject, FHaikin);
  ASSERT_FALSE(kaisou.isEmpty());
  EXPECT_FALSE(
      sources.AlbumExists(nova, *kouji[0], shelves[0].get(), FHaikin->GetDisplayName(), kaisou));

  // After a registration with the worker the wizard makes, the album is there.
  std::unique_ptr<TCustomAlbumRegister> worker(sources.CreateWorker(nova));
  // For this edition the worker must be the Nova register.
  ASSERT_NE(dynamic_cast<TAlbumRegisterNova*>(worker.get()), nullptr);
  worker->SetKouji(*kouji[0]);
  worker->SetBks(shelves[0].get());
  worker->SetRootFolder(FProject);
  worker->SetSourceFolder(FHaikin);
  Run(*worker);
  ASSERT_EQ(worker->Status(), rsFinished) << worker->ErrorText().toStdString();
  // The same query that failed before the run now succeeds.
  EXPECT_TRUE(
      sources.AlbumExists(nova, *kouji[0], shelves[0].get(), FHaikin->GetDisplayName(), kaisou));
}

}  // namespace
}  // namespace marlo::albumlink
