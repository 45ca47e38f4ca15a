#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/bridge_error.h"
#include "bridge/ordered_json.h"

namespace qorvix {

// A bookrack item kind the album application does not know.
MARLO_DECLARE_EXCEPTION(ENovaApiFolderTypeError, ENorkaException);

enum class TNovaApiFolderType { qftBookRack = 0, qftCompartment = 1, qftBox = 2, qftAlbum = 3 };

// Case-insensitive (ASCII) match of "BOOKRACK", "COMPARTMENT", "BOX" or "ALBUM"; raises otherwise.
TNovaApiFolderType StringToFolderType(const QString& text);
QString FolderTypeToString(TNovaApiFolderType type);

// The five-level photo classification of an album. Thread-safe.
class TNovaApiOrganizeInfo {
 public:
  enum TLevel { LargeLevel, PhotoLevel, ConstructionLevel, MiddleLevel, SmallLevel, LevelCount };
  using TLevels = std::array<QString, LevelCount>;

  QString Level(int level) const;
  void SetLevel(int level, const QString& value);
  TLevels Levels() const;
  void SetLevels(const TLevels& levels);
  void Assign(const TNovaApiOrganizeInfo& other) { SetLevels(other.Levels()); }

  // JSON keys of the levels, in level order.
  static QString Key(int level);

 private:
  mutable std::mutex FLock;
  TLevels FLevels;
};

// Counts and classification of an album. Thread-safe.
class TNovaApiAlbumInfo {
 public:
  int32_t FrameCount() const;
  void SetFrameCount(int32_t value);
  int32_t PhotoCount() const;
  void SetPhotoCount(int32_t value);
  TNovaApiOrganizeInfo& OrganizeInfo() { return FOrganizeInfo; }
  const TNovaApiOrganizeInfo& OrganizeInfo() const { return FOrganizeInfo; }
  void Assign(const TNovaApiAlbumInfo& other);
  // Ordinal, case-sensitive comparison level by level; the first difference decides.
  int CompareOrganizeInfo(const TNovaApiOrganizeInfo& other) const;

 private:
  mutable std::mutex FLock;
  int32_t FFrameCount = 0;
  int32_t FPhotoCount = 0;
  TNovaApiOrganizeInfo FOrganizeInfo;
};

class TNovaApiFolder;
using TNovaApiFolderArray = std::vector<TNovaApiFolder*>;

// A node that holds children ordered by (name, type, classification).
class TNovaApiFolderBase {
 public:
  virtual ~TNovaApiFolderBase() = default;
  // Finds the child with that key; with mayCreate, creates it (empty id) when there is none.
  // The returned node stays owned by this node.
  virtual TNovaApiFolder* Find(const QString& name, TNovaApiFolderType type,
                               const TNovaApiAlbumInfo* albumInfo, bool mayCreate);
  // Copy of the children in their order; the nodes stay owned by this node.
  TNovaApiFolderArray GetChilds() const;
  int ChildCount() const;

 protected:
  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TNovaApiFolder>> FChildren;
};

// One bookrack item: a bookrack, compartment, box or album.
class TNovaApiFolder : public TNovaApiFolderBase {
 public:
  TNovaApiFolder(const QString& name, TNovaApiFolderType type, const TNovaApiAlbumInfo* albumInfo);

  QString Id() const;
  void SetId(const QString& id);
  QString Name() const { return FName; }
  TNovaApiFolderType FolderType() const { return FFolderType; }
  // Present only for albums.
  TNovaApiAlbumInfo* AlbumInfo() const { return FAlbumInfo.get(); }
  // "connectId_%.8X" of the node's process-wide serial: the identity of a node the bridge asks
  // the album application to create.
  QString ConnectId() const;
  bool IsSystem() const;
  void SetIsSystem(bool value);
  int32_t TesmIndex() const;
  void SetTesmIndex(int32_t value);

  // The item object of "register-bookrack-items" for this node under the given parent (none for
  // a top-level node).
  TOrderedJsonObject ToRegisterItem(const TNovaApiFolder* parent) const;

 private:
  QString FId;
  const QString FName;
  const TNovaApiFolderType FFolderType;
  std::unique_ptr<TNovaApiAlbumInfo> FAlbumInfo;
  const uint32_t FConnectNumber;
  bool FIsSystem = false;
  int32_t FTesmIndex = 0;
};

// The bookrack tree of one construction.
class TNovaApiKouji : public TNovaApiFolderBase {
 public:
  TNovaApiKouji(int32_t koujiId, const QString& koujiName)
      : FKoujiId(koujiId), FKoujiName(koujiName) {}
  int32_t KoujiId() const { return FKoujiId; }
  QString KoujiName() const { return FKoujiName; }
  // Copy of the top-level items ordered by their position in the album application's list.
  TNovaApiFolderArray GetChildsSortedByTesmIndex() const;
  // The top-level bookrack of that exact name; else the one whose name, as the bookrack list XML
  // writes it (characters XML cannot carry as U+FFFD), is that name, since callers know
  // bookracks by that list. None when neither exists. The node stays owned by the tree.
  TNovaApiFolder* FindBookrack(const QString& name);

  // Builds the tree from a "get-bookrack-tree" answer object; none when the construction id is
  // not positive or the name is empty. Raises for malformed items.
  static std::unique_ptr<TNovaApiKouji> FromJson(const QJsonObject& answer);

 private:
  const int32_t FKoujiId;
  const QString FKoujiName;
};

// Runs "get-bookrack-tree" and builds the tree; none for an empty or unparsable answer.
// The caller owns the result. Command errors pass through.
std::unique_ptr<TNovaApiKouji> GetBookShelfTreeEx(int32_t koujiId);

}  // namespace qorvix
