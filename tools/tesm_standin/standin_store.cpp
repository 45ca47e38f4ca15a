#include "standin_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace tesm {

namespace {
// These members are rebuilt from the construction's own fields on Save. Removing them from Facts
// on Load keeps Facts from carrying a stale copy and keeps ConstructionsAnswer free of trees and
// registrations.
const char* const kOwnMembers[] = {"bookrackItems", "registered"};
}

// Serialises recursively. bookrackKind is omitted when empty, albumInformation appears only for
// items that have it, and bookrackItems is always present, as an empty array for leaves.
QJsonObject TItem::ToJson() const {
  QJsonObject object;
  object.insert(QStringLiteral("bookrackItemId"), Id);
  object.insert(QStringLiteral("bookrackItemName"), Name);
  object.insert(QStringLiteral("bookrackItemType"), Type);
  if (!Kind.isEmpty()) object.insert(QStringLiteral("bookrackKind"), Kind);
  if (HasAlbumInformation) {
    QJsonObject information;
    information.insert(QStringLiteral("frameTotalCount"), FrameCount);
    information.insert(QStringLiteral("photoTotalCount"), PhotoCount);
    information.insert(QStringLiteral("organizeInfo"), OrganizeInfo);
    object.insert(QStringLiteral("albumInformation"), information);
  }
  QJsonArray children;
  for (const auto& child : Children) children.append(child->ToJson());
  object.insert(QStringLiteral("bookrackItems"), children);
  return object;
}

// The inverse of ToJson. Missing members become empty strings or 0, and non-object children are
// skipped. HasAlbumInformation is set only when albumInformation is an object.
std::unique_ptr<TItem> TItem::FromJson(const QJsonObject& object) {
  auto item = std::make_unique<TItem>();
  item->Id = object.value(QStringLiteral("bookrackItemId")).toString();
  item->Name = object.value(QStringLiteral("bookrackItemName")).toString();
  item->Type = object.value(QStringLiteral("bookrackItemType")).toString();
  item->Kind = object.value(QStringLiteral("bookrackKind")).toString();
  const QJsonValue information = object.value(QStringLiteral("albumInformation"));
  if (information.isObject()) {
    const QJsonObject info = information.toObject();
    item->HasAlbumInformation = true;
    item->FrameCount = info.value(QStringLiteral("frameTotalCount")).toInt();
    item->PhotoCount = info.value(QStringLiteral("photoTotalCount")).toInt();
    item->OrganizeInfo = info.value(QStringLiteral("organizeInfo")).toObject();
  }
  for (const QJsonValue child : object.value(QStringLiteral("bookrackItems")).toArray())
    if (child.isObject()) item->Children.push_back(FromJson(child.toObject()));
  return item;
}

// Depth-first, checking this item before its children. The first match wins when ids repeat.
TItem* TItem::FindById(const QString& id) {
  if (Id == id) return this;
  for (const auto& child : Children)
    if (TItem* found = child->FindById(id)) return found;
  return nullptr;
}

TItem* TConstruction::FindById(const QString& id) {
  // An empty id returns at once, so items whose id is empty can never be found.
  if (id.isEmpty()) return nullptr;
  for (const auto& item : Items)
    if (TItem* found = item->FindById(id)) return found;
  return nullptr;
}

bool TStore::Load() {
  QFile file(QDir(FFolder).filePath(QStringLiteral("store.json")));
  // A store that was never saved is a valid empty store. An unreadable file or a document that is
  // not an object fails instead.
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return false;
  const QJsonObject root = document.object();
  // Defaults to 1000 when nextId is absent.
  FNextId = root.value(QStringLiteral("nextId")).toInt(1000);
  for (const QJsonValue value : root.value(QStringLiteral("constructions")).toArray()) {
    // Non-object entries are skipped, and a missing constructionId becomes 0.
    if (!value.isObject()) continue;
    QJsonObject facts = value.toObject();
    auto construction = std::make_unique<TConstruction>();
    construction->Id = facts.value(QStringLiteral("constructionId")).toInt();
    for (const QJsonValue item : facts.value(QStringLiteral("bookrackItems")).toArray())
      if (item.isObject()) construction->Items.push_back(TItem::FromJson(item.toObject()));
    construction->Registered = facts.value(QStringLiteral("registered")).toObject();
    for (const char* member : kOwnMembers) facts.remove(QLatin1String(member));
    construction->Facts = facts;
    FConstructions.push_back(std::move(construction));
  }
  return true;
}

bool TStore::Save() const {
  QJsonArray constructions;
  for (const auto& construction : FConstructions) {
    // Starts from the facts, then the items and registrations overwrite those members.
    QJsonObject object = construction->Facts;
    QJsonArray items;
    for (const auto& item : construction->Items) items.append(item->ToJson());
    object.insert(QStringLiteral("bookrackItems"), items);
    object.insert(QStringLiteral("registered"), construction->Registered);
    constructions.append(object);
  }
  QJsonObject root;
  root.insert(QStringLiteral("nextId"), FNextId);
  root.insert(QStringLiteral("constructions"), constructions);
  // The folder is created first. commit returns false if any write failed, and the old file then
  // stays untouched.
  QDir().mkpath(FFolder);
  QSaveFile file(QDir(FFolder).filePath(QStringLiteral("store.json")));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  return file.commit();
}

// Linear search that returns the first construction with that id.
TConstruction* TStore::Find(int id) {
  for (const auto& construction : FConstructions)
    if (construction->Id == id) return construction.get();
  return nullptr;
}

// Lists the facts only, without items or registrations.
QJsonObject TStore::ConstructionsAnswer() const {
  QJsonArray list;
  for (const auto& construction : FConstructions) list.append(construction->Facts);
  return QJsonObject{{QStringLiteral("constructions"), list}};
}

QJsonObject TStore::TreeAnswer(const TConstruction& construction) const {
  QJsonArray items;
  for (const auto& item : construction.Items) items.append(item->ToJson());
  QJsonObject answer;
  answer.insert(QStringLiteral("constructionId"), construction.Id);
  // If the facts lack constructionName, the undefined value makes insert drop the member.
  answer.insert(QStringLiteral("constructionName"),
                construction.Facts.value(QStringLiteral("constructionName")));
  answer.insert(QStringLiteral("bookrackItems"), items);
  return answer;
}

QString TStore::NewItemId(const QString& type) {
  // Post-increments the counter. With FNextId 1004, "BOX" gives "box-1004" and the counter moves
  // to 1005.
  return type.toLower() + QLatin1Char('-') + QString::number(FNextId++);
}

// Clears the constructions but not the id counter, so the two sample bookracks take the next two
// ids. Only the first construction gets bookracks; the second has none. Each dataFolder is "C<id>"
// under the store folder.
void TStore::Seed() {
  const auto bookrack = [this](const QString& name, const QString& kind) {
    auto item = std::make_unique<TItem>();
    item->Id = NewItemId(QStringLiteral("BOOKRACK"));
    item->Name = name;
    item->Type = QStringLiteral("BOOKRACK");
    item->Kind = kind;
    return item;
  };
  const auto construction = [&](int id, const QString& name, int year, int knack,
                                const QString& start, const QString& end) {
    auto made = std::make_unique<TConstruction>();
    made->Id = id;
    made->Facts = QJsonObject{
        {QStringLiteral("constructionId"), id},
        {QStringLiteral("constructionName"), name},
        {QStringLiteral("dataFolder"), QDir(FFolder).filePath(QStringLiteral("C%1").arg(id))},
        {QStringLiteral("year"), year},
        {QStringLiteral("knack"),
         QJsonObject{{QStringLiteral("knackId"), knack}, {QStringLiteral("knackName"), QString()}}},
        {QStringLiteral("constructionNumber"), QStringLiteral("No.%1").arg(id)},
        {QStringLiteral("startDate"), start},
        {QStringLiteral("endDate"), end},
        {QStringLiteral("lastShownBookrackId"), QString()},
        {QStringLiteral("contractee"),
         QJsonObject{{QStringLiteral("contracteeName"), QStringLiteral("北川町役場")},
                     {QStringLiteral("contracteeCode"), QStringLiteral("K-01")}}},
        {QStringLiteral("contractor"),
         QJsonObject{{QStringLiteral("contractorName"), QStringLiteral("南建設")},
                     {QStringLiteral("contractorCode"), QStringLiteral("M-07")}}},
        {QStringLiteral("photoClassificationPosition"), QStringLiteral("upper")}};
    return made;
  };
  FConstructions.clear();
  auto first = construction(1, QStringLiteral("町道北川線改良工事"), 2024, 561,
                            QStringLiteral("2024-04-01"), QStringLiteral("2025-03-31"));
  first->Items.push_back(bookrack(QStringLiteral("工事写真"), QStringLiteral("NORMAL")));
  first->Items.push_back(bookrack(QStringLiteral("ごみ箱"), QStringLiteral("SYSTEM")));
  auto second = construction(2, QStringLiteral("南公園整備工事"), 2023, 76,
                             QStringLiteral("2023-06-15"), QStringLiteral("2024-02-29"));
  FConstructions.push_back(std::move(first));
  FConstructions.push_back(std::move(second));
}

}  // namespace tesm
