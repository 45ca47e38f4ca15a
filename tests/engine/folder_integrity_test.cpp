// The folder tree stays searchable and its events complete whatever the data file held: damaged
// child lists, non-finite dates, children created while others look on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {
namespace {

// A volume root that holds the given children in this order (no items, no grandchildren).
// Returns the offset where the children start.
int64_t WriteRootWithChildren(core::TMemoryStream& out, const std::vector<QString>& children) {
  WriteValue<uint32_t>(out, TFolderRoot::kStreamMarker);
  WriteValue<int32_t>(out, 9);
  WriteValue<int32_t>(out, 3);
  WriteStreamString(out, QStringLiteral("V"));
  WriteStreamString(out, QStringLiteral("/v"));
  WriteValue<uint8_t>(out, 0);
  WriteValue<int32_t>(out, 0);  // items
  WriteValue<int32_t>(out, static_cast<int32_t>(children.size()));
  const int64_t start = out.Position();
  for (const QString& name : children) {
    WriteStreamString(out, name);
    WriteValue<uint8_t>(out, 0);
    WriteValue<int32_t>(out, 0);
    WriteValue<int32_t>(out, 0);
  }
  return start;
}

// Children stored out of order (another system's collation, or damage) and a load cut anywhere
// among them: what was read must be searchable, so that looking a folder up finds it instead of
// creating a second one of the same name.
TEST(FolderIntegrity, AbandonedLoadsLeaveChildrenSearchable) {
  const std::vector<QString> stored = {QStringLiteral("d"), QStringLiteral("c"),
                                       QStringLiteral("b"), QStringLiteral("a")};
  core::TMemoryStream full;
  const int64_t start = WriteRootWithChildren(full, stored);
  for (int64_t cut = start; cut <= full.Size(); ++cut) {
    SCOPED_TRACE(cut);
    TFolderRoot loaded{core::TDriveInfoRec()};
    core::TMemoryStream in(full.Data().left(cut));
    EXPECT_EQ(loaded.ReadFrom(in), cut == full.Size());
    std::vector<TCustomFolder*> children;
    loaded.GetChildren(children);
    for (TCustomFolder* child : children) {
      const QString name = child->GetDisplayName();
      EXPECT_EQ(loaded.FindChild(name), child) << name.toStdString();
      EXPECT_EQ(loaded.FindOrCreateChild(name), child) << name.toStdString();
    }
    std::vector<TCustomFolder*> after;
    loaded.GetChildren(after);
    EXPECT_EQ(after.size(), children.size());
  }
}

// Finds the one place where a double was stored.
int64_t OffsetOfDouble(const QByteArray& bytes, double value) {
  const QByteArray pattern(reinterpret_cast<const char*>(&value), sizeof value);
  const qsizetype at = bytes.indexOf(pattern);
  EXPECT_GE(at, 0);
  EXPECT_EQ(bytes.indexOf(pattern, at + 1), -1);
  return at;
}

void PutDouble(QByteArray& bytes, int64_t at, double value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A photo record of an old layout (version 48) with the given file and shooting dates.
QByteArray LegacyRecord(double fileDate, double shootingDate) {
  core::TMemoryStream out;
  WriteValue<int32_t>(out, 48);
  WriteValue<int32_t>(out, 7);  // ID
  WriteValue<int32_t>(out, 0);
  WriteStreamString(out, QStringLiteral("old.jpg"));
  WriteValue<uint8_t>(out, 1);
  WriteValue<int32_t>(out, 640);
  WriteValue<int32_t>(out, 480);
  WriteValue<uint32_t>(out, 1234);
  WriteValue<double>(out, fileDate);
  WriteValue<uint8_t>(out, 0);
  const QByteArray correction(TCatalogItem::kCorrectionSize, '\0');
  out.WriteBuffer(correction.constData(), correction.size());
  WriteValue<uint16_t>(out, 1);
  const QByteArray thumbs(5 + 20 + 5, '\0');
  out.WriteBuffer(thumbs.constData(), thumbs.size());
  WriteValue<uint8_t>(out, 1);
  WriteValue<double>(out, shootingDate);
  for (int i = 0; i < 6; ++i) WriteValue<float>(out, 0.0f);
  for (int i = 0; i < 4; ++i) WriteStreamString(out, QString());
  return out.Data();
}

// A damaged data file may hold NaN or infinite dates; sorting by them would break the order's
// rules, so they are read as no date at all.
TEST(FolderIntegrity, NonFiniteDatesAreReadAsNoDate) {
  constexpr double kFile = 45123.25, kShot = 45001.75;
  TCatalogItem source(QStringLiteral("now.jpg"));
  source.SetFileDate(kFile);
  source.SetShootingDate(kShot);
  core::TMemoryStream written;
  source.WriteTo(written);
  const QByteArray current = written.Data();
  const int64_t fileAt = OffsetOfDouble(current, kFile);
  const int64_t shotAt = OffsetOfDouble(current, kShot);
  const QByteArray legacy = LegacyRecord(kFile, kShot);
  const int64_t legacyFileAt = OffsetOfDouble(legacy, kFile);
  const int64_t legacyShotAt = OffsetOfDouble(legacy, kShot);

  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), -std::nan("7"), kInf, -kInf};
  for (const bool old : {false, true}) {
    for (const double value : bad) {
      SCOPED_TRACE(testing::Message() << (old ? "legacy " : "current ") << value);
      QByteArray bytes = old ? legacy : current;
      PutDouble(bytes, old ? legacyFileAt : fileAt, value);
      PutDouble(bytes, old ? legacyShotAt : shotAt, value);
      core::TMemoryStream in(bytes);
      TCatalogItem item;
      item.ReadFrom(in);
      EXPECT_EQ(item.FileDate(), 0.0);
      EXPECT_EQ(item.ShootingDate(), 0.0);
    }
    // Finite dates come through untouched.
    core::TMemoryStream in(old ? legacy : current);
    TCatalogItem item;
    item.ReadFrom(in);
    EXPECT_EQ(item.FileDate(), kFile);
    EXPECT_EQ(item.ShootingDate(), kShot);
  }
}

// A child created by FindOrCreateChild must already carry its change handler when another thread
// can first find it; otherwise an event it raises in between is lost to every view.
class TProbeChild : public TFolder {
 public:
  using TFolder::TFolder;
  void SetChangeHandler(const TFolderChangeHandler& handler) override {
    if (!FProbed) {
      FProbed = true;
      TFolder* parent = Parent();
      FFindableBeforeHandler = parent != nullptr && parent->FindChild(Name()) == this;
    }
    TFolder::SetChangeHandler(handler);
  }
  bool FProbed = false;
  bool FFindableBeforeHandler = false;
};

class TProbeParent : public TFolder {
 public:
  using TFolder::TFolder;
  TFolder* CreateChild(const QString& name) override { return new TProbeChild(name); }
};

struct TCreatedLog {
  std::vector<TCustomFolder*> Created;
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    if (code == TFolderUpdateType::futCreated)
      static_cast<TCreatedLog*>(context)->Created.push_back(folder);
  }
};

TEST(FolderIntegrity, NewChildrenHaveTheirHandlerBeforeTheyCanBeFound) {
  TProbeParent parent(QStringLiteral("/p"));
  TCreatedLog log;
  parent.SetChangeHandler({&TCreatedLog::Proc, &log});
  std::vector<TFolder*> made;
  for (const char* name : {"b", "a", "c"}) {
    TFolder* child = parent.FindOrCreateChild(QString::fromLatin1(name));
    made.push_back(child);
    auto* probe = dynamic_cast<TProbeChild*>(child);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->FProbed);
    EXPECT_FALSE(probe->FFindableBeforeHandler) << name;
    EXPECT_EQ(child->Parent(), &parent);
    EXPECT_EQ(child->Path(), QStringLiteral("/p/") + QString::fromLatin1(name));
    EXPECT_EQ(parent.FindChild(QString::fromLatin1(name)), child);
    EXPECT_EQ(parent.FindOrCreateChild(QString::fromLatin1(name)), child);
  }
  EXPECT_EQ(log.Created, (std::vector<TCustomFolder*>(made.begin(), made.end())));
}

}  // namespace
}  // namespace marlo::engine
