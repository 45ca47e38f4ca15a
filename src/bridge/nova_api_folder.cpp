/*
 * Builds an in-memory tree of a construction's bookrack items from the album application's JSON
 * answer, and turns nodes back into the ordered objects that registration commands take. Each node
 * keeps its children sorted by name, then kind, then (for albums) classification levels. Find both
 * looks a child up and, when allowed, inserts it at its sorted place, so reading an item a second
 * time merges it into the node that is already there. Each folder draws a process-wide connect
 * number when it is built, which gives it an id that children can use as a parent reference before
 * the application has assigned a real id. Getters and setters lock per object.
 */
#include "bridge/nova_api_folder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>

#include "bridge/nova_api.h"
#include "bridge/xml_output.h"

namespace qorvix {

namespace {

// Indexed by TNovaApiFolderType's value in both directions, so the enum's order must match: index
// 0 is BOOKRACK, through 3, ALBUM.
const char* const kTypeTexts[] = {"BOOKRACK", "COMPARTMENT", "BOX", "ALBUM"};

std::atomic<uint32_t> gLastConnectNumber{0};

uint32_t NextConnectNumber() {
  // Pre-increment, so the first folder gets 1 and numbers do not repeat within the process.
  return ++gLastConnectNumber;
}

// Order of children: name (ordinal), then kind, then (for albums) classification.
int CompareKey(const TNovaApiFolder& child, const QString& name, TNovaApiFolderType type,
               const TNovaApiAlbumInfo* albumInfo) {
  // Find's sort key. Names use a case-sensitive ordinal compare, then the kinds' enum values, then
  // for albums the classification levels. A null albumInfo compares as all-empty levels, and an
  // album child without album info sorts before any wanted album. Find relies on this being the
  // same order children were inserted in.
  const int byName = child.Name().compare(name, Qt::CaseSensitive);
  if (byName != 0) return byName;
  const int byType = static_cast<int>(child.FolderType()) - static_cast<int>(type);
  if (byType != 0) return byType;
  if (type != TNovaApiFolderType::qftAlbum) return 0;
  static const TNovaApiOrganizeInfo empty;
  const TNovaApiOrganizeInfo& wanted = albumInfo ? albumInfo->OrganizeInfo() : empty;
  if (!child.AlbumInfo()) return -1;
  return child.AlbumInfo()->CompareOrganizeInfo(wanted);
}

QString RequiredString(const QJsonObject& item, const QString& name) {
  // A member that is present but not a string counts as missing too.
  const QJsonValue value = item.value(name);
  if (!value.isString())
    throw TNovaApi::EInnerError(
        QStringLiteral("bookrack item member \"%1\" is missing.").arg(name));
  return value.toString();
}

// Recursive: reads one item, then its bookrackItems into the new or existing node. Every required
// member is checked before Find, so a malformed item raises without adding its own node; nodes
// added for earlier siblings or ancestors stay. An unknown type raises ENovaApiFolderTypeError
// from StringToFolderType.
void AddItem(TNovaApiFolderBase& parent, const QJsonObject& item, TNovaApiFolder** added) {
  const QString id = RequiredString(item, QStringLiteral("bookrackItemId"));
  const QString name = RequiredString(item, QStringLiteral("bookrackItemName"));
  const TNovaApiFolderType type =
      StringToFolderType(RequiredString(item, QStringLiteral("bookrackItemType")));
  std::unique_ptr<TNovaApiAlbumInfo> albumInfo;
  if (type == TNovaApiFolderType::qftAlbum) {
    const QJsonValue information = item.value(QStringLiteral("albumInformation"));
    if (!information.isObject())
      throw TNovaApi::EInnerError(
          QStringLiteral("albumInformation of \"%1\" is missing.").arg(name));
    const QJsonObject info = information.toObject();
    const QJsonValue frames = info.value(QStringLiteral("frameTotalCount"));
    const QJsonValue photos = info.value(QStringLiteral("photoTotalCount"));
    // Both counts must be JSON numbers; anything else raises before any node is touched.
    if (!frames.isDouble() || !photos.isDouble())
      throw TNovaApi::EInnerError(QStringLiteral("album counts of \"%1\" are missing.").arg(name));
    albumInfo = std::make_unique<TNovaApiAlbumInfo>();
    albumInfo->SetFrameCount(frames.toInt());
    albumInfo->SetPhotoCount(photos.toInt());
    const QJsonValue organize = info.value(QStringLiteral("organizeInfo"));
    // organizeInfo is optional. When it is present, every level is set, and levels that are absent
    // or not strings become empty.
    if (organize.isObject()) {
      const QJsonObject levels = organize.toObject();
      for (int level = 0; level < TNovaApiOrganizeInfo::LevelCount; ++level) {
        const QJsonValue text = levels.value(TNovaApiOrganizeInfo::Key(level));
        albumInfo->OrganizeInfo().SetLevel(level, text.isString() ? text.toString() : QString());
      }
    }
  }
  // The classification is part of the key, so two albums with the same name but different levels
  // become separate nodes.
  TNovaApiFolder* folder = parent.Find(name, type, albumInfo.get(), true);
  folder->SetId(id);
  if (type == TNovaApiFolderType::qftBookRack) {
    // IsSystem changes only when bookrackKind is a string: "SYSTEM" in any case gives true, any
    // other text false.
    const QJsonValue kind = item.value(QStringLiteral("bookrackKind"));
    if (kind.isString())
      folder->SetIsSystem(kind.toString().compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) ==
                          0);
  }
  // For an album node that already existed this refreshes its counts; its levels already match
  // because they are part of the key.
  if (folder->AlbumInfo() && albumInfo) folder->AlbumInfo()->Assign(*albumInfo);
  // Non-object children are skipped, and a missing or non-array bookrackItems gives an empty
  // array.
  for (const QJsonValue child : item.value(QStringLiteral("bookrackItems")).toArray())
    if (child.isObject()) AddItem(*folder, child.toObject(), nullptr);
  if (added) *added = folder;
}

}  // namespace

TNovaApiFolderType StringToFolderType(const QString& text) {
  // Case-insensitive, so "album" and "ALBUM" both give the album kind; unknown text raises rather
  // than picking a default.
  for (int i = 0; i < 4; ++i)
    if (text.compare(QLatin1String(kTypeTexts[i]), Qt::CaseInsensitive) == 0)
      return static_cast<TNovaApiFolderType>(i);
  throw ENovaApiFolderTypeError(QStringLiteral("unknown type \"%1\"").arg(text));
}

QString FolderTypeToString(TNovaApiFolderType type) {
  return QLatin1String(kTypeTexts[static_cast<int>(type)]);
}

QString TNovaApiOrganizeInfo::Key(int level) {
  // Level indexes 0 to 4 map to these JSON keys, used both to read organizeInfo and to write it.
  static const char* const keys[] = {"largeClassification", "photoClassification",
                                     "constructionType", "middleClassification",
                                     "smallClassification"};
  return QLatin1String(keys[level]);
}

QString TNovaApiOrganizeInfo::Level(int level) const {
  std::lock_guard lock(FLock);
  return FLevels.at(level);
}

void TNovaApiOrganizeInfo::SetLevel(int level, const QString& value) {
  std::lock_guard lock(FLock);
  FLevels.at(level) = value;
}

TNovaApiOrganizeInfo::TLevels TNovaApiOrganizeInfo::Levels() const {
  std::lock_guard lock(FLock);
  return FLevels;
}

void TNovaApiOrganizeInfo::SetLevels(const TLevels& levels) {
  std::lock_guard lock(FLock);
  FLevels = levels;
}

int32_t TNovaApiAlbumInfo::FrameCount() const {
  std::lock_guard lock(FLock);
  return FFrameCount;
}

void TNovaApiAlbumInfo::SetFrameCount(int32_t value) {
  std::lock_guard lock(FLock);
  FFrameCount = value;
}

int32_t TNovaApiAlbumInfo::PhotoCount() const {
  std::lock_guard lock(FLock);
  return FPhotoCount;
}

void TNovaApiAlbumInfo::SetPhotoCount(int32_t value) {
  std::lock_guard lock(FLock);
  FPhotoCount = value;
}

// Returns early on self-assignment. The other object's counts are read through its own getters
// before this object's lock is taken, so the two objects' count locks are never held together.
void TNovaApiAlbumInfo::Assign(const TNovaApiAlbumInfo& other) {
  if (&other == this) return;
  const int32_t frames = other.FrameCount();
  const int32_t photos = other.PhotoCount();
  FOrganizeInfo.Assign(other.OrganizeInfo());
  std::lock_guard lock(FLock);
  FFrameCount = frames;
  FPhotoCount = photos;
}

// Level by level, case-sensitive; the first difference decides, so level 0 outranks all the
// others.
int TNovaApiAlbumInfo::CompareOrganizeInfo(const TNovaApiOrganizeInfo& other) const {
  const auto mine = FOrganizeInfo.Levels();
  const auto theirs = other.Levels();
  for (int level = 0; level < TNovaApiOrganizeInfo::LevelCount; ++level) {
    const int result = mine[level].compare(theirs[level], Qt::CaseSensitive);
    if (result != 0) return result;
  }
  return 0;
}

TNovaApiFolder* TNovaApiFolderBase::Find(const QString& name, TNovaApiFolderType type,
                                         const TNovaApiAlbumInfo* albumInfo, bool mayCreate) {
  std::lock_guard lock(FLock);
  // lower_bound finds the first child not less than the key, and equality is checked with the same
  // CompareKey. With mayCreate, the new node is inserted at that position, which keeps FChildren
  // sorted. The lock covers both the search and the insert, so two Find calls cannot add the same
  // child twice.
  const auto at = std::lower_bound(FChildren.begin(), FChildren.end(), 0,
                                   [&](const std::unique_ptr<TNovaApiFolder>& child, int) {
                                     return CompareKey(*child, name, type, albumInfo) < 0;
                                   });
  if (at != FChildren.end() && CompareKey(**at, name, type, albumInfo) == 0) return at->get();
  if (!mayCreate) return nullptr;
  auto created = std::make_unique<TNovaApiFolder>(name, type, albumInfo);
  TNovaApiFolder* result = created.get();
  FChildren.insert(at, std::move(created));
  return result;
}

// Raw pointers in sorted order; the node still owns the children, so the pointers are valid only
// while it lives.
TNovaApiFolderArray TNovaApiFolderBase::GetChilds() const {
  std::lock_guard lock(FLock);
  TNovaApiFolderArray result;
  result.reserve(FChildren.size());
  for (const auto& child : FChildren) result.push_back(child.get());
  return result;
}

int TNovaApiFolderBase::ChildCount() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FChildren.size());
}

TNovaApiFolder::TNovaApiFolder(const QString& name, TNovaApiFolderType type,
                               const TNovaApiAlbumInfo* albumInfo)
    : FName(name), FFolderType(type), FConnectNumber(NextConnectNumber()) {
  // Only albums get album info; an album built without one gets a default info with empty levels.
  if (type == TNovaApiFolderType::qftAlbum) {
    FAlbumInfo = std::make_unique<TNovaApiAlbumInfo>();
    if (albumInfo) FAlbumInfo->Assign(*albumInfo);
  }
}

QString TNovaApiFolder::Id() const {
  std::lock_guard lock(FLock);
  return FId;
}

void TNovaApiFolder::SetId(const QString& id) {
  std::lock_guard lock(FLock);
  FId = id;
}

QString TNovaApiFolder::ConnectId() const {
  // The number is written as eight upper-case hex digits: number 26 gives "connectId_0000001A".
  return QStringLiteral("connectId_") +
         QString::number(FConnectNumber, 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

bool TNovaApiFolder::IsSystem() const {
  std::lock_guard lock(FLock);
  return FIsSystem;
}

void TNovaApiFolder::SetIsSystem(bool value) {
  std::lock_guard lock(FLock);
  FIsSystem = value;
}

int32_t TNovaApiFolder::TesmIndex() const {
  std::lock_guard lock(FLock);
  return FTesmIndex;
}

void TNovaApiFolder::SetTesmIndex(int32_t value) {
  std::lock_guard lock(FLock);
  FTesmIndex = value;
}

// Members are inserted and written in this order. A parent that already has an application id is
// referenced by parentBookrackItemId, otherwise by its connectId, so a child can name a parent
// sent in the same request. An item with no parent gets neither member.
TOrderedJsonObject TNovaApiFolder::ToRegisterItem(const TNovaApiFolder* parent) const {
  TOrderedJsonObject item;
  item.Insert(QStringLiteral("connectId"), ConnectId());
  item.Insert(QStringLiteral("bookrackItemType"), FolderTypeToString(FFolderType));
  item.Insert(QStringLiteral("bookrackItemName"), FName);
  if (parent) {
    const QString parentId = parent->Id();
    if (!parentId.isEmpty())
      item.Insert(QStringLiteral("parentBookrackItemId"), parentId);
    else
      item.Insert(QStringLiteral("parentConnectId"), parent->ConnectId());
  }
  if (FAlbumInfo) {
    TOrderedJsonObject organize;
    const auto levels = FAlbumInfo->OrganizeInfo().Levels();
    for (int level = 0; level < TNovaApiOrganizeInfo::LevelCount; ++level)
      organize.Insert(TNovaApiOrganizeInfo::Key(level), levels[level]);
    item.Insert(QStringLiteral("albumInformation"),
                TOrderedJsonObject()
                    .Insert(QStringLiteral("textDisplayType"), QStringLiteral("X"))
                    .Insert(QStringLiteral("organizeInfo"), organize));
  }
  return item;
}

TNovaApiFolderArray TNovaApiKouji::GetChildsSortedByTesmIndex() const {
  TNovaApiFolderArray result = GetChilds();
  // stable_sort, so children with equal TesmIndex keep the tree's name order.
  std::stable_sort(result.begin(), result.end(), [](TNovaApiFolder* a, TNovaApiFolder* b) {
    return a->TesmIndex() < b->TesmIndex();
  });
  return result;
}

// An exact name match wins. Failing that, the first bookrack in answer order whose name was
// altered for XML, and whose altered form equals name, matches.
TNovaApiFolder* TNovaApiKouji::FindBookrack(const QString& name) {
  if (TNovaApiFolder* exact = Find(name, TNovaApiFolderType::qftBookRack, nullptr, false))
    return exact;
  for (TNovaApiFolder* child : GetChildsSortedByTesmIndex()) {
    bool replaced = false;
    if (child->FolderType() == TNovaApiFolderType::qftBookRack &&
        XmlSafeText(child->Name(), &replaced) == name && replaced)
      return child;
  }
  return nullptr;
}

std::unique_ptr<TNovaApiKouji> TNovaApiKouji::FromJson(const QJsonObject& answer) {
  const QJsonValue idValue = answer.value(QStringLiteral("constructionId"));
  const QJsonValue nameValue = answer.value(QStringLiteral("constructionName"));
  const int32_t id = idValue.isDouble() ? idValue.toInt() : 0;
  const QString name = nameValue.isString() ? nameValue.toString() : QString();
  // Needs a positive numeric constructionId and a non-empty name, else nothing is returned.
  if (id <= 0 || name.isEmpty()) return nullptr;
  auto root = std::make_unique<TNovaApiKouji>(id, name);
  const QJsonArray items = answer.value(QStringLiteral("bookrackItems")).toArray();
  // Each top-level item's position in the answer array becomes its TesmIndex; skipped non-object
  // entries leave gaps, so [object, 5, object] gives 0 and 2. A repeated top-level item merges
  // into one node and keeps the later index.
  for (qsizetype k = 0; k < items.size(); ++k) {
    if (!items[k].isObject()) continue;
    TNovaApiFolder* folder = nullptr;
    AddItem(*root, items[k].toObject(), &folder);
    folder->SetTesmIndex(static_cast<int32_t>(k));
  }
  return root;
}

std::unique_ptr<TNovaApiKouji> GetBookShelfTreeEx(int32_t koujiId) {
  const QString answer = TNovaApi::GetBookShelfTree(koujiId);
  // An empty answer, a parse failure or a document that is not an object gives nothing; errors
  // from running the command propagate to the caller.
  if (answer.isEmpty()) return nullptr;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return nullptr;
  return TNovaApiKouji::FromJson(document.object());
}

}  // namespace qorvix
