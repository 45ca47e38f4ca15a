/*
 * Tests the folder-line text format and the folder tree built from it. SplitFields and
 * FormatFolderLine read and write comma-separated fields with quoted names, and TextToLines and
 * LinesToText convert between UTF-8 text and lines. AddFolderLines turns lines into albums under a
 * given root by looking up parent line numbers, and CollectFolderLines turns a tree back into
 * lines, so the two together must rebuild the same tree.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "engine/album.h"
#include "engine/album_list.h"
#include "projects/folder_lines.h"

namespace marlo::projects {
namespace {

TEST(FolderLinesTest, SplitFieldsReadsQuotedAndPlainFields) {
  const struct {
    QString Line;
    QStringList Fields;
  } cases[] = {
      {QStringLiteral("1,\"根\",0"), {"1", "根", "0"}},
      {QStringLiteral("2,\"a,b\",1"), {"2", "a,b", "1"}},
      {QStringLiteral("3,\"say \"\"hi\"\"\",1"), {"3", "say \"hi\"", "1"}},
      {QStringLiteral("4,\"\"\"\",1"), {"4", "\"", "1"}},
      {QStringLiteral("5,plain name,2"), {"5", "plain name", "2"}},
      {QStringLiteral("6,\"q\"tail,2"), {"6", "qtail", "2"}},
      {QStringLiteral("7,\"unclosed, to the end"), {"7", "unclosed, to the end"}},
      {QStringLiteral("8,\"x\","), {"8", "x", ""}},
      {QStringLiteral(","), {"", ""}},
      {QStringLiteral("\"\""), {""}},
      {QStringLiteral("只"), {"只"}},
      {QString(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line.toStdString());
    EXPECT_EQ(SplitFields(c.Line), c.Fields);
  }
}

TEST(FolderLinesTest, FormattedLinesSplitBackToTheirFields) {
  const QStringList names = {QStringLiteral("着工前"), QStringLiteral("a \"quoted\", name"),
                             QStringLiteral(""), QStringLiteral("\"\"")};
  for (const QString& name : names) {
    const QString line = FormatFolderLine(12, name, 3);
    EXPECT_EQ(SplitFields(line), (QStringList{"12", name, "3"})) << line.toStdString();
  }
  // The name is always quoted, and any quote inside it is doubled.
  EXPECT_EQ(FormatFolderLine(1, QStringLiteral("x\"y"), 0), QStringLiteral("1,\"x\"\"y\",0"));
  EXPECT_EQ(FolderLinesRootName({FormatFolderLine(1, QStringLiteral("工事"), 0)}),
            QStringLiteral("工事"));
  EXPECT_EQ(FolderLinesRootName({}), QString());
  // The root name comes from the first line's second field, so it is empty when there are no lines
  // or that line has no name field.
  EXPECT_EQ(FolderLinesRootName({QStringLiteral("1")}), QString());
}

TEST(FolderLinesTest, TextSplitsAtEveryLineEndAndJoinsWithCrLf) {
  // CR, LF and CRLF each end a line; a final line end adds no empty line, but an empty line in
  // between is kept.
  EXPECT_EQ(TextToLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(TextToLines("a\r\n\r\nb\r\n"), (QStringList{"a", "", "b"}));
  EXPECT_EQ(TextToLines(""), QStringList());
  const QStringList lines = {QStringLiteral("1,\"工事\",0"), QStringLiteral("2,\"x\",1")};
  // Each line is followed by CRLF and the text is UTF-8 encoded.
  EXPECT_EQ(LinesToText(lines), QString("1,\"工事\",0\r\n2,\"x\",1\r\n").toUtf8());
  EXPECT_EQ(TextToLines(LinesToText(lines)), lines);
}

std::vector<QString> ChildNames(const engine::TAlbum* album) {
  std::vector<QString> names;
  for (int i = 0; i < album->ChildCount(); ++i) names.push_back(album->ChildAt(i)->Name());
  return names;
}

class FolderTreeTest : public ::testing::Test {
 protected:
  // Returns the same album on each call, so AddFolderLines can be run against it again.
  engine::TAlbum* Root() { return FList.FindOrCreateAlbumByPath(9, QStringLiteral("工事")); }
  engine::TAlbumList FList;
};

// Parents are found by line number; a number that is not an earlier line's (beyond the end, a
// later line, the line itself, zero, negative, not a number) puts the folder under the root.
TEST_F(FolderTreeTest, ParentsByLineNumberAndEverythingElseUnderTheRoot) {
  const QStringList lines = {
      "1,\"工事\",0",   "2,\"施工状況\",1", "3,\"土工\",2",  "4,\"beyond\",99",
      "5,\"later\",7",  "6,\"self\",6",     "7,\"zero\",0",  "8,\"negative\",-3",
      "9,\"text\",abc", "10,\"no parent\"", "11,\"\",2",     "12,\"under blank\",11",
      "13,\"a\\b\",3",  "14,\"舗装工\",2",  "15,\"土工\",2",
  };
  engine::TAlbum* root = Root();
  const std::vector<engine::TAlbum*> made = AddFolderLines(lines, root);
  ASSERT_EQ(made.size(), static_cast<size_t>(lines.size()));
  EXPECT_EQ(made[0], root);
  // Root children keep the order of their lines.
  EXPECT_EQ(ChildNames(root),
            (std::vector<QString>{"施工状況", "beyond", "later", "self", "zero", "negative", "text",
                                  "no parent", "under blank"}));
  engine::TAlbum* status = made[1];
  EXPECT_EQ(ChildNames(status), (std::vector<QString>{"土工", "舗装工"}));
  // A line without a name makes nothing; a repeated name is the same folder.
  EXPECT_EQ(made[10], nullptr);
  EXPECT_EQ(made[14], made[2]);
  // A backslash becomes "-" as album names take it.
  EXPECT_EQ(ChildNames(made[2]), (std::vector<QString>{"a-b"}));
  // Made folders carry the same type as the root.
  EXPECT_EQ(made[2]->AlbumType(), 9);

  // Adding the same lines again merges instead of doubling.
  AddFolderLines(lines, root);
  // Still 9 children: existing albums are found by name rather than created again.
  EXPECT_EQ(root->ChildCount(), 9);
  EXPECT_EQ(made[2]->ChildCount(), 1);
  // A null root gives an empty result rather than a list of nulls.
  EXPECT_TRUE(AddFolderLines(lines, nullptr).empty());
}

TEST_F(FolderTreeTest, CollectedLinesRebuildTheSameTree) {
  engine::TAlbum* root = Root();
  AddFolderLines({"1,\"工事\",0", "2,\"着工前\",1", "3,\"施工状況\",1", "4,\"土工\",3",
                  "5,\"掘削\",4", "6,\"舗装工\",3", "7,\"say \"\"完成\"\"\",1"},
                 root);
  const QStringList lines = CollectFolderLines(root);
  EXPECT_EQ(lines,
            (QStringList{"1,\"工事\",0", "2,\"着工前\",1", "3,\"施工状況\",1", "4,\"土工\",3",
                         "5,\"掘削\",4", "6,\"舗装工\",3", "7,\"say \"\"完成\"\"\",1"}));
  engine::TAlbum* copy = FList.FindOrCreateAlbumByPath(9, QStringLiteral("複写"));
  AddFolderLines(lines, copy);
  QStringList copied = CollectFolderLines(copy);
  // The first line holds the root album's name, which differs between the two roots, so only the
  // lines below it are compared.
  copied[0] = lines[0];
  EXPECT_EQ(copied, lines);
}

}  // namespace
}  // namespace marlo::projects
