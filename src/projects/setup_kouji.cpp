// The set-up wizard's logic: name checks, the master list, the master and working trees and the
// apply step.
#include "projects/setup_kouji.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "projects/folder_lines.h"

namespace marlo::projects {

namespace {

// Base name of folders made by CreateFolder, which appends "(2)", "(3)" and so on when a sibling
// already has it.
const QString kNewFolderName = QStringLiteral("新しいフォルダ");

// True when the name holds any of nine characters: double quote, asterisk, question mark,
// backslash, slash, colon, less-than, greater-than or vertical bar.
bool HasBadNameChar(const QString& name) {
  for (QChar c : name) {
    switch (c.unicode()) {
      case u'"':
      case u'*':
      case u'?':
      case u'\\':
      case u'/':
      case u':':
      case u'<':
      case u'>':
      case u'|':
        return true;
      default:
        break;
    }
  }
  return false;
}

// A root with no parent and no change handler, owned by the returned pointer, so it stays outside
// the engine's album list.
std::unique_ptr<engine::TAlbum> NewStandAloneRoot(const QString& name, int type) {
  return std::make_unique<engine::TAlbum>(nullptr, engine::TFolderChangeHandler{}, name, QString(),
                                          static_cast<uint8_t>(type));
}

// Depth-first; stops at the first album in the tree that has items.
bool TreeHoldsPhotos(const engine::TAlbum* album) {
  if (album == nullptr) return false;
  if (album->ItemCount() > 0) return true;
  for (int i = 0; i < album->ChildCount(); ++i)
    if (TreeHoldsPhotos(album->ChildAt(i))) return true;
  return false;
}

}  // namespace

TKoujiNameCheck CheckKoujiName(const QString& name, const QString& nameAtStart, bool isNew,
                               const engine::TKoujiItems& projects) {
  TKoujiNameCheck result;
  // An empty name returns the default result without any check.
  if (name.isEmpty()) return result;
  if (HasBadNameChar(name)) {
    result.State = TKoujiNameState::BadChar;
    result.Message = QStringLiteral(
        "＊,？,￥,／,＜,＞,｜ は工事名に使用できません。\r\n\r\n　別の工事名を指定してください。");
    return result;
  }
  // When editing a project (isNew false), keeping its starting name skips the duplicate check, so
  // the project does not clash with itself.
  const bool sameAsStart = !isNew && core::SameNameText(name, nameAtStart);
  if (!sameAsStart && projects.IsExistsKoujiName(name)) {
    result.State = TKoujiNameState::Duplicate;
    result.Message =
        QStringLiteral(
            "工事名「 %1 」は、すでに登録されています。\r\n\r\n　別の工事名を指定してください。")
            .arg(name);
    return result;
  }
  result.State = TKoujiNameState::Ok;
  return result;
}

bool IsValidSourcePath(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

TSetupKoujiWizard::TSetupKoujiWizard(engine::TAlbumList& albums, const QString& nameAtStart,
                                     const QString& destinationKey)
    : FAlbums(albums), FNameAtStart(nameAtStart), FDestinationKey(destinationKey) {}

TSetupKoujiWizard::~TSetupKoujiWizard() = default;

// Program masters are listed first and tagged 0, user masters after them tagged 1; the list is
// rebuilt from scratch each time.
void TSetupKoujiWizard::ListupMasters(const QString& programFolder, const QString& userFolder) {
  FMasters.clear();
  if (!programFolder.isEmpty()) ListupFolderDataItems(programFolder, 0, FMasters);
  if (!userFolder.isEmpty()) ListupFolderDataItems(userFolder, 1, FMasters);
}

TFolderDataItem* TSetupKoujiWizard::ImportMaster(const QString& fileName,
                                                 const QString& userFolder) {
  if (!IsFolderDataFile(fileName) || userFolder.isEmpty()) return nullptr;
  if (!QDir().mkpath(userFolder)) return nullptr;
  const QString folder = QDir(userFolder).absolutePath() + u'/';
  const QString base = QFileInfo(fileName).completeBaseName();
  QString target = folder + base + QStringLiteral(".fd");
  // Picks a free name: importing "plan.fd" when "plan.fd" and "plan(1).fd" exist gives
  // "plan(2).fd".
  for (int n = 1; QFileInfo::exists(target); ++n)
    target = QStringLiteral("%1%2(%3).fd").arg(folder, base).arg(n);
  // QFile::copy never replaces an existing file.
  if (!QFile::copy(fileName, target)) return nullptr;
  auto item = std::make_unique<TFolderDataItem>();
  item->IsUserMaster = 1;
  item->FileName = target;
  item->Title = ReadFolderDataTitle(target);
  FMasters.push_back(std::move(item));
  return FMasters.back().get();
}

// Only a user master that is in the list can go; the entry is erased only after its file was
// removed, and item dangles once this returns true.
bool TSetupKoujiWizard::DeleteMaster(TFolderDataItem* item) {
  if (item == nullptr || item->IsUserMaster != 1) return false;
  auto it = std::find_if(FMasters.begin(), FMasters.end(),
                         [item](const auto& entry) { return entry.get() == item; });
  if (it == FMasters.end()) return false;
  if (!QFile::remove(item->FileName)) return false;
  FMasters.erase(it);
  return true;
}

engine::TAlbum* TSetupKoujiWizard::LoadMasterTree(const TFolderDataItem* item) {
  // The previous master tree is dropped before loading, even when the load then fails, so pointers
  // into it are invalid after this call.
  FMasterRoot.reset();
  if (item == nullptr) return nullptr;
  QStringList lines1, lines2;
  QString title;
  ReadFolderDataFile(item->FileName, &lines1, &lines2, &title);
  if (lines2.isEmpty()) return nullptr;
  FMasterRoot = NewStandAloneRoot(FolderLinesRootName(lines2), kMasterTreeAlbumType);
  AddFolderLines(lines2, FMasterRoot.get());
  return FMasterRoot.get();
}

void TSetupKoujiWizard::Bind(const engine::TAlbum* working, engine::TAlbum* engineAlbum) {
  // A second binding for the same working album replaces the first.
  FBindings[working] = engineAlbum;
}

engine::TAlbum* TSetupKoujiWizard::BoundAlbum(const engine::TAlbum* working) const {
  auto it = FBindings.find(working);
  return it == FBindings.end() ? nullptr : it->second;
}

// Mirrors the engine tree as working-type albums with the same names and locations, binding each
// copy to its source so Apply can update it rather than recreate it.
void TSetupKoujiWizard::CopyEngineTree(engine::TAlbum* engineAlbum, engine::TAlbum* working) {
  for (int i = 0; i < engineAlbum->ChildCount(); ++i) {
    engine::TAlbum* source = engineAlbum->ChildAt(i);
    if (source == nullptr) continue;
    auto* copy = new engine::TAlbum(working, engine::TFolderChangeHandler{}, source->Name(),
                                    source->Location(), kWorkingTreeAlbumType);
    Bind(copy, source);
    CopyEngineTree(source, copy);
  }
}

engine::TAlbum* TSetupKoujiWizard::LoadWorkingTree(const QString& name) {
  // The removal list belongs to the working tree: a tree kept from an earlier visit keeps the
  // deletions made in it, or the engine would keep folders the user no longer sees.
  if (FWorkingRoot) {
    FWorkingRoot->SetName(name);
    return FWorkingRoot.get();
  }
  // The engine root is keyed by the destination key, else the starting name, else the new name.
  const QString key = !FDestinationKey.isEmpty() ? FDestinationKey
                      : FNameAtStart.isEmpty()   ? name
                                                 : FNameAtStart;
  engine::TAlbum* engineRoot = FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, key);
  if (engineRoot == nullptr) return nullptr;
  // Bindings and removals restart only with a fresh tree; they describe the tree being replaced.
  FBindings.clear();
  FRemovals.clear();
  // The copy takes the engine root's name first and the project name after copying; the binding
  // keeps the link so Apply can rename the engine root.
  FWorkingRoot = NewStandAloneRoot(engineRoot->Name(), kWorkingTreeAlbumType);
  Bind(FWorkingRoot.get(), engineRoot);
  CopyEngineTree(engineRoot, FWorkingRoot.get());
  FWorkingRoot->SetName(name);
  return FWorkingRoot.get();
}

// Walks up the master tree to its root, then back down the working tree by name, creating missing
// working folders on the way; a folder of another tree gives null.
engine::TAlbum* TSetupKoujiWizard::Counterpart(engine::TAlbum* masterFolder) {
  if (masterFolder == FMasterRoot.get()) return FWorkingRoot.get();
  engine::TAlbum* parent = masterFolder->Parent();
  if (parent == nullptr) return nullptr;  // a root of some other tree
  engine::TAlbum* parentCounterpart = Counterpart(parent);
  if (parentCounterpart == nullptr) return nullptr;
  return parentCounterpart->FindOrCreateChild(masterFolder->Name());
}

namespace {
// Children are matched by name, so merging the same master folder twice adds no duplicates.
void MergeChildren(const engine::TAlbum* from, engine::TAlbum* into) {
  if (into == nullptr) return;  // deeper than an album may be
  for (int i = 0; i < from->ChildCount(); ++i) {
    engine::TAlbum* child = from->ChildAt(i);
    if (child == nullptr) continue;
    MergeChildren(child, into->FindOrCreateChild(child->Name()));
  }
}
}  // namespace

engine::TAlbum* TSetupKoujiWizard::AddMasterFolder(engine::TAlbum* masterFolder) {
  // Both the master and the working tree must be loaded.
  if (masterFolder == nullptr || !FMasterRoot || !FWorkingRoot) return nullptr;
  engine::TAlbum* counterpart = Counterpart(masterFolder);
  if (counterpart != nullptr) MergeChildren(masterFolder, counterpart);
  return counterpart;
}

engine::TAlbum* TSetupKoujiWizard::CreateFolder(engine::TAlbum* parent) {
  if (parent == nullptr) return nullptr;
  QString name = kNewFolderName;
  // Numbering starts at 2: the first clash gives "新しいフォルダ(2)".
  for (int n = 2; engine::TAlbumList::FindChildByName(parent, name) != nullptr; ++n)
    name = QStringLiteral("%1(%2)").arg(kNewFolderName).arg(n);
  return new engine::TAlbum(parent, engine::TFolderChangeHandler{}, name, QString(),
                            kWorkingTreeAlbumType);
}

QString TSetupKoujiWizard::RenameFolder(engine::TAlbum* folder, const QString& name) {
  if (folder == nullptr) return QString();
  // An empty name leaves the folder as it is; the name returned is the one the album now holds.
  if (!name.isEmpty()) folder->SetName(name);
  return folder->Name();
}

bool TSetupKoujiWizard::HoldsPhotos(const engine::TAlbum* working) const {
  if (working == nullptr) return false;
  // A working folder holds photos when it has items itself, when any album of its bound engine
  // tree has items, or when any working child does.
  if (working->ItemCount() > 0 || TreeHoldsPhotos(BoundAlbum(working))) return true;
  for (int i = 0; i < working->ChildCount(); ++i)
    if (HoldsPhotos(working->ChildAt(i))) return true;
  return false;
}

void TSetupKoujiWizard::CollectRemovals(const engine::TAlbum* working) {
  // The bound album takes its sub-tree with it; unbound children may still hold bound albums
  // only when they were moved, which the wizard never does, but the walk costs nothing.
  if (engine::TAlbum* bound = BoundAlbum(working)) {
    FRemovals.push_back(bound);
    return;
  }
  for (int i = 0; i < working->ChildCount(); ++i) CollectRemovals(working->ChildAt(i));
}

bool TSetupKoujiWizard::DeleteFolder(engine::TAlbum* working) {
  if (working == nullptr || working == FWorkingRoot.get() || working->Parent() == nullptr)
    return false;
  // Engine albums are only collected here and deleted in Apply, so leaving the wizard without
  // applying leaves the engine untouched.
  CollectRemovals(working);
  working->Delete();
  return true;
}

// False when no tree is loaded or it yields no folder lines; the write itself reports nothing
// back.
bool TSetupKoujiWizard::SaveWorkingTree(const QString& fileName, const QString& title) const {
  if (!FWorkingRoot) return false;
  const QStringList lines = CollectFolderLines(FWorkingRoot.get());
  if (lines.isEmpty()) return false;
  WriteFolderDataLines(lines, fileName, title);
  return true;
}

void TSetupKoujiWizard::ApplyChildren(engine::TAlbum* working, engine::TAlbum* counterpart) {
  for (int i = 0; i < working->ChildCount(); ++i) {
    engine::TAlbum* child = working->ChildAt(i);
    if (child == nullptr) continue;
    engine::TAlbum* target = BoundAlbum(child);
    // An unbound child, or one whose engine album was deleted since, gets a new destination album
    // under the counterpart; a bound one is renamed only when its name differs.
    if (target == nullptr || target->IsDeleted()) {
      target = FAlbums.CreateAlbum(counterpart, kDestinationAlbumType, child->Name(), QString());
      if (target == nullptr) continue;
      Bind(child, target);
    } else if (!target->NameEquals(child->Name())) {
      target->SetName(child->Name());
    }
    ApplyChildren(child, target);
  }
}

engine::TAlbum* TSetupKoujiWizard::Apply() {
  // Removals run before any album is created or renamed, and the list is cleared so a second Apply
  // deletes nothing again.
  for (engine::TAlbum* album : FRemovals)
    if (album != nullptr && !album->IsDeleted()) album->Delete();
  FRemovals.clear();
  if (!FWorkingRoot) return nullptr;
  engine::TAlbum* root = BoundAlbum(FWorkingRoot.get());
  if (root == nullptr || root->IsDeleted()) {
    // When the bound root is missing or deleted, the root is found or made by the working root's
    // name and rebound.
    root = FAlbums.FindOrCreateAlbumByPath(kDestinationAlbumType, FWorkingRoot->Name());
    if (root == nullptr) return nullptr;
    Bind(FWorkingRoot.get(), root);
  } else if (!root->NameEquals(FWorkingRoot->Name())) {
    // An empty destination root of that name (a set-up cancelled after its tree was loaded)
    // would push the renamed tree to "name(1)"; it holds nothing, so the tree takes its place.
    engine::TAlbum* holder =
        engine::TAlbumList::FindChildByName(root->Parent(), FWorkingRoot->Name());
    if (holder != nullptr && holder != root && holder->ChildCount() == 0 &&
        holder->ItemCount() == 0)
      holder->Delete();
    root->SetName(FWorkingRoot->Name());
  }
  ApplyChildren(FWorkingRoot.get(), root);
  // Records the name the root ended with, which StoreKoujiItem uses as the project's destination
  // key.
  FAppliedKey = root->Name();
  return root;
}

engine::TKoujiItem* TSetupKoujiWizard::StoreKoujiItem(engine::TKoujiItems& projects,
                                                      engine::TKoujiItem* item, const QString& name,
                                                      const QString& sourcePath) const {
  // The key is the name of the root Apply left, which is the name unless another tree held it.
  const QString key = FAppliedKey.isEmpty() ? name : FAppliedKey;
  // Without an item the project is found, or made, by name with the applied key; an existing item
  // is updated in place instead.
  if (item == nullptr) return projects.FindKoujiItem(name, sourcePath, true, key);
  item->SetKoujiName(name);
  item->SetSourcePath(sourcePath);
  item->SetServerPath(key);
  return item;
}

}  // namespace marlo::projects
