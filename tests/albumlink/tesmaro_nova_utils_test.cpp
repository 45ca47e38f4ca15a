#include "albumlink/tesmaro_nova_utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "albumlink/album_test_support.h"
#include "albumlink/qorvix_library.h"
#include "albumlink/tesmaro_applications.h"
#include "bridge/bridge_test_support.h"
#include "common/test_support.h"

namespace marlo::albumlink {
namespace {

TEST(AlbumLinkNovaUtilsTest, ReadsTheBridgesDocuments) {
  const QString folder = test::MakeTempFolder();
  const QString kouji = folder + QStringLiteral("/k.xml");
  // The document has a full `_` record, an `other` element that must be skipped, and a `_` with a
  // non-numeric id, an impossible date (February 30) and a child element. Dates come out as day
  // counts from 1899-12-30. So 2024-01-31 gives 45322 and 1899-12-30 itself gives 0.
  ASSERT_TRUE(test::WriteFile(
      kouji, QStringLiteral(
                 "<?xml version=\"1.0\"?><KoujiInfo><_ KoujiId=\"12\" KoujiName=\"橋&amp;梁\" "
                 "Nendo=\"2024\" Number=\"N1\" Order=\"県\" KijunNo=\"26\" KijunName=\"国\" "
                 "DataDir=\"/d/1\" StartDateY=\"2024\" StartDateM=\"1\" StartDateD=\"31\" "
                 "EndDateY=\"1899\" EndDateM=\"12\" EndDateD=\"30\"/><other KoujiId=\"9\"/>"
                 "<_ KoujiId=\"x\" StartDateY=\"2024\" StartDateM=\"2\" StartDateD=\"30\"><_/></_>"
                 "</KoujiInfo>")
                 .toUtf8()));
  std::vector<std::unique_ptr<TKoujiItem>> items;
  ASSERT_TRUE(TTesmaroNovaUtils::LoadKoujiInfoXml(kouji, items));
  ASSERT_EQ(items.size(), 2u);
  // Items read from this XML carry Source 1, as do those read through the bridge below.
  EXPECT_EQ(items[0]->Source, 1);
  EXPECT_EQ(items[0]->KoujiId, 12);
  EXPECT_EQ(items[0]->KoujiName, QStringLiteral("橋&梁"));
  EXPECT_EQ(items[0]->Nendo, 2024);
  EXPECT_EQ(items[0]->Number, QStringLiteral("N1"));
  EXPECT_EQ(items[0]->Order, QStringLiteral("県"));
  EXPECT_EQ(items[0]->KijunNo, 26);
  EXPECT_EQ(items[0]->KijunName, QStringLiteral("国"));
  EXPECT_EQ(items[0]->DataDir, QStringLiteral("/d/1"));
  EXPECT_EQ(items[0]->StartDate, 45322);
  EXPECT_EQ(items[0]->EndDate, 0);
  // The non-numeric KoujiId and the impossible start date both fall back to 0 instead of failing
  // the load.
  EXPECT_EQ(items[1]->KoujiId, 0);
  EXPECT_EQ(items[1]->StartDate, 0);

  const QString bks = folder + QStringLiteral("/b.xml");
  ASSERT_TRUE(test::WriteFile(
      bks, "<BksInfo><_ Name=\"新しい本棚\" ID=\"\"/><_ Name=\"A\" ID=\"bookrack-2\"/></BksInfo>"));
  std::vector<std::unique_ptr<TBksItem>> racks;
  ASSERT_TRUE(TTesmaroNovaUtils::LoadBksInfoXml(bks, racks));
  ASSERT_EQ(racks.size(), 2u);
  // An empty ID attribute is compared as a null QString.
  EXPECT_TRUE(racks[0]->Equals(TBksItem(QString(), QStringLiteral("新しい本棚"))));
  EXPECT_TRUE(racks[1]->Equals(TBksItem(QStringLiteral("bookrack-2"), QStringLiteral("A"))));

  // The inputs are an empty file, a cut-off element, the wrong root element, a DTD with entities
  // followed by trailing junk, and NUL bytes. Each one must make the load fail.
  const QByteArray hostile[] = {"", "<BksInfo><_ Name=\"a\"", "<KoujiInfo/>",
                                "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><BksInfo>&a;&a;</BksInfo>x<",
                                QByteArray(100, '\0')};
  for (const QByteArray& bytes : hostile) {
    ASSERT_TRUE(test::WriteFile(bks, bytes));
    // Cleared before each load, so the emptiness check shows that a failing load adds nothing.
    racks.clear();
    EXPECT_FALSE(TTesmaroNovaUtils::LoadBksInfoXml(bks, racks)) << bytes.constData();
    EXPECT_TRUE(racks.empty());
  }
  // A file that does not exist fails as well.
  EXPECT_FALSE(TTesmaroNovaUtils::LoadKoujiInfoXml(folder + QStringLiteral("/none"), items));
}

TEST(AlbumLinkNovaUtilsTest, ResultCodesAndFileNames) {
  const struct {
    int32_t Code;
    TNovaRegistStatus Status;
  } codes[] = {{0, TNovaRegistStatus::nrsCompleted},  {1, TNovaRegistStatus::nrsNothing},
               {100, TNovaRegistStatus::nrsAborted},  {200, TNovaRegistStatus::nrsFailed},
               {201, TNovaRegistStatus::nrsDiskFull}, {2, TNovaRegistStatus::nrsUnknown},
               {-1, TNovaRegistStatus::nrsUnknown}};
  for (const auto& c : codes) EXPECT_EQ(TTesmaroNovaUtils::StatusOfResult(c.Code), c.Status);
  // Each entry gets a CRLF, the last one too, so an empty list joins to an empty string.
  EXPECT_EQ(TTesmaroNovaUtils::JoinKaisou({QStringLiteral("a"), QStringLiteral("b")}),
            QStringLiteral("a\r\nb\r\n"));
  EXPECT_TRUE(TTesmaroNovaUtils::JoinKaisou({}).isEmpty());

  // Two back-to-back names share the 12-digit prefix, and the second's counter is one higher. Both
  // lie directly in XmlFolder().
  const QString first = TTesmaroNovaUtils::NextXmlFileName();
  const QString second = TTesmaroNovaUtils::NextXmlFileName();
  const QRegularExpression shape(QStringLiteral("^(\\d{12})_(\\d+)\\.xml$"));
  const auto a = shape.match(QFileInfo(first).fileName());
  const auto b = shape.match(QFileInfo(second).fileName());
  ASSERT_TRUE(a.hasMatch()) << first.toStdString();
  ASSERT_TRUE(b.hasMatch());
  EXPECT_EQ(a.captured(1), b.captured(1));
  EXPECT_EQ(b.captured(2).toInt(), a.captured(2).toInt() + 1);
  EXPECT_EQ(QFileInfo(first).absolutePath(), TTesmaroNovaUtils::XmlFolder());
  EXPECT_TRUE(TTesmaroNovaUtils::XmlFolder().endsWith(QStringLiteral("/Norvale/Marlo/xml")));
}

class AlbumLinkNovaBridgeTest : public test::TAlbumLinkRegistryFixture {
 protected:
  void SetUp() override {
    TAlbumLinkRegistryFixture::SetUp();
    TQorvixLibrary::SetLibraryPath(QStringLiteral(QORVIX_LIBRARY_PATH));
  }
  void TearDown() override {
    if (!FStandin.Folder.isEmpty()) qorvix::test::KillResident(FStandin);
    TAlbumLinkRegistryFixture::TearDown();
  }
  QStringList XmlFiles() const {
    return QDir(TTesmaroNovaUtils::XmlFolder()).entryList(QDir::Files);
  }
  qorvix::test::TStandin FStandin;
};

TEST_F(AlbumLinkNovaBridgeTest, ListsConstructionsAndBookracksThroughTheBridge) {
  std::vector<std::unique_ptr<TKoujiItem>> items;
  EXPECT_FALSE(TTesmaroNovaUtils::ReadKoujiItems(items));  // not installed
  EXPECT_TRUE(items.empty());
  FStandin = qorvix::test::InstallStandin();
  // Construction 4 holds an ordinary bookrack with one album and a bookrack of kind SYSTEM.
  // Construction 7 has no bookracks at all.
  FStandin.WriteStore(QJsonArray{
      qorvix::test::Construction(
          4, QStringLiteral("橋梁"),
          QJsonArray{
              qorvix::test::Bookrack(
                  QStringLiteral("bookrack-1"), QStringLiteral("本棚A"), QString(),
                  QJsonArray{qorvix::test::Album(QStringLiteral("album-2"), QStringLiteral("工区"),
                                                 {QStringLiteral("基礎工")})}),
              qorvix::test::Bookrack(QStringLiteral("bookrack-3"), QStringLiteral("sys"),
                                     QStringLiteral("SYSTEM"))}),
      qorvix::test::Construction(7, QStringLiteral("道路"))});
  ASSERT_TRUE(TTesmaroNovaUtils::ReadKoujiItems(items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->KoujiId, 4);
  EXPECT_EQ(items[0]->KoujiName, QStringLiteral("橋梁"));
  EXPECT_EQ(items[1]->KoujiId, 7);
  EXPECT_EQ(items[1]->Source, 1);

  std::vector<std::unique_ptr<TBksItem>> racks;
  // The SYSTEM-kind bookrack of construction 4 is left out of the list.
  ASSERT_TRUE(TTesmaroNovaUtils::ReadBksItems(4, racks));
  ASSERT_EQ(racks.size(), 1u);
  EXPECT_TRUE(racks[0]->Equals(TBksItem(QStringLiteral("bookrack-1"), QStringLiteral("本棚A"))));
  racks.clear();
  ASSERT_TRUE(TTesmaroNovaUtils::ReadBksItems(7, racks));
  ASSERT_EQ(racks.size(), 1u);
  // A construction without bookracks still yields one rack, with this default name and no ID.
  EXPECT_EQ(racks[0]->Name, QStringLiteral("新しい本棚"));
  // An unknown construction id fails.
  EXPECT_FALSE(TTesmaroNovaUtils::ReadBksItems(99, racks));

  // With album name "x" the check still succeeds, while the real album name with a wrong level
  // fails. In these cases the level list decides the result, not the album name.
  EXPECT_TRUE(TTesmaroNovaUtils::AlbumExists(4, QStringLiteral("本棚A"), QStringLiteral("x"),
                                             {QStringLiteral("基礎工")}));
  EXPECT_FALSE(TTesmaroNovaUtils::AlbumExists(4, QStringLiteral("本棚A"), QStringLiteral("工区"),
                                              {QStringLiteral("配筋")}));
  // Construction id 0 finds nothing.
  EXPECT_FALSE(TTesmaroNovaUtils::AlbumExists(0, QStringLiteral("本棚A"), QStringLiteral("工区"),
                                              {QStringLiteral("基礎工")}));
  // Every exchange file is gone again.
  EXPECT_TRUE(XmlFiles().isEmpty()) << XmlFiles().join(u' ').toStdString();

  // The start command of the current edition shows no construction.
  TTesmaroApplications apps;
  apps.Refresh();
  ASSERT_NE(apps.Selected(), nullptr);
  ASSERT_TRUE(apps.Selected()->IsCurrentEdition());
  apps.BootSelected();
  EXPECT_TRUE(FStandin.Commands().contains(QString()))
      << FStandin.Commands().join(u'|').toStdString();
}

}  // namespace
}  // namespace marlo::albumlink
