#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <vector>

namespace tesm {

// One bookrack item: bookrack, compartment, box or album.
struct TItem {
  QString Id;
  QString Name;
  QString Type;
  QString Kind;  // "bookrackKind" of bookracks ("SYSTEM" or "NORMAL"), may be empty
  bool HasAlbumInformation = false;
  int FrameCount = 0;
  int PhotoCount = 0;
  QJsonObject OrganizeInfo;
  std::vector<std::unique_ptr<TItem>> Children;

  QJsonObject ToJson() const;
  static std::unique_ptr<TItem> FromJson(const QJsonObject& object);
  TItem* FindById(const QString& id);
};

// One construction with its bookrack tree and the photos registered in it.
struct TConstruction {
  int Id = 0;
  QJsonObject Facts;  // every member of the construction object except the ones below
  std::vector<std::unique_ptr<TItem>> Items;
  QJsonObject Registered;  // connect hash -> {"album": id, "file": path}

  TItem* FindById(const QString& id);
};

// The stand-in's persistent data: "store.json" in its data folder.
class TStore {
 public:
  explicit TStore(const QString& folder) : FFolder(folder) {}
  bool Load();
  bool Save() const;

  TConstruction* Find(int id);
  QJsonObject ConstructionsAnswer() const;
  QJsonObject TreeAnswer(const TConstruction& construction) const;
  QString NewItemId(const QString& type);
  std::vector<std::unique_ptr<TConstruction>>& Constructions() { return FConstructions; }

  // Two sample constructions with a few bookracks, for demos.
  void Seed();

 private:
  QString FFolder;
  int FNextId = 1000;
  std::vector<std::unique_ptr<TConstruction>> FConstructions;
};

}  // namespace tesm
