#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "albumlink/bks_item.h"
#include "albumlink/kouji_item.h"
#include "albumlink/photo_info_utils.h"
#include "platform/exception.h"
#include "platform/thread.h"

namespace marlo::engine {
class TCustomFolder;
class TCatalogItem;
}  // namespace marlo::engine

namespace marlo::albumlink {

// Status values of the progress event.
inline constexpr int rsStarted = 0, rsProgress = 1, rsFailed = 2, rsAborted = 3, rsFinished = 4;

class TCustomAlbumRegister;
// (sender, status, value); called on the UI thread while the worker waits for it.
using TAlbumRegisterProgressEvent =
    std::function<void(TCustomAlbumRegister* sender, int status, int value)>;

using TPhotoItemList = std::vector<std::unique_ptr<TPhotoItem>>;

// The registration of one destination folder's photos (with its sub-folders) into an album of
// the album application, on its own thread. It copies the photos into a work folder below the
// program's data folder (corrected when asked to), hands them to the edition's Regist, removes
// the work folder and reports started / progress / failed / aborted / finished to the progress
// event. The wizard sets it up, starts it and (free on terminate) lets it free itself.
//
// The folders are the engine's destination albums; they must outlive the worker. Setters are
// for the creator before Start; the results (counts, flags, error text) are read in the
// progress event or the termination handler.
class TCustomAlbumRegister : public platform::TThread {
 public:
  MARLO_DECLARE_EXCEPTION(EInnerError, ENorkaException);
  MARLO_DECLARE_EXCEPTION(EDiskSizeError, EInnerError);

  TCustomAlbumRegister();
  ~TCustomAlbumRegister() override;
  virtual QString ClassName() const { return QStringLiteral("TCustomAlbumRegister"); }

  void SetKouji(const TKoujiItem& kouji) { FKouji = kouji; }
  const TKoujiItem& Kouji() const { return FKouji; }
  // None asks the album application for a new bookrack (current edition).
  void SetBks(const TBksItem* bks);
  const TBksItem* Bks() const { return FBks.get(); }
  void SetRootFolder(engine::TCustomFolder* folder) { FRootFolder = folder; }
  engine::TCustomFolder* RootFolder() const { return FRootFolder; }
  void SetSourceFolder(engine::TCustomFolder* folder) { FSourceFolder = folder; }
  engine::TCustomFolder* SourceFolder() const { return FSourceFolder; }
  void SetOnProgress(TAlbumRegisterProgressEvent event) { FOnProgress = std::move(event); }
  void SetApplyCorrections(bool value) { FApplyCorrections = value; }
  // The folder that receives the work folders; the program's data folder unless set (tests).
  void SetDataFolder(const QString& folder) { FDataFolder = folder; }

  int Status() const { return FStatus; }
  int Value() const { return FValue; }
  bool NoRegistPhotos() const { return FNoRegistPhotos; }
  bool Aborted() const { return FAborted; }
  bool DiskFull() const { return FDiskFull; }
  int32_t AllCount() const { return FAllCount; }
  int32_t AlreadyRegistedCount() const { return FAlreadyRegistedCount; }
  int32_t RegistCount() const { return FRegistCount; }
  int32_t FailedCount() const { return FFailedCount; }
  QString ErrorText() const { return FErrorText; }
  // The photos (their own paths) that the album application did not take, in registration
  // order; read like the counts.
  QStringList FailedPhotos() const { return FFailedPhotos; }
  // The work folder of the running registration (empty before and after).
  QString WorkFolder() const { return FWorkFolder; }

  // The classification path of folder below root: folder names from the top down, without a
  // leading numbering of one or two digits and ")". Reads the albums; any thread.
  static QStringList KaisouOf(const engine::TCustomFolder* folder,
                              const engine::TCustomFolder* root);
  // The name without its "1)" / "12)" numbering.
  static QString StripNumbering(const QString& name);
  // The first free name in folder for fileName using format(stem, counter, extension).
  static QString FreeFileName(const QString& folder, const QString& fileName,
                              const QString& format);

 protected:
  void Execute() override;
  // Registers the collected photos with the album application edition.
  virtual void Regist(const QStringList& kaisou, TPhotoItemList& photos) = 0;
  // Hands status and value to the progress event on the UI thread and waits for it.
  void ReportStatus(int status, int value);
  void Log(const QString& text) const;
  // Keeps the photos the album application did not take and writes each to the log.
  void NoteFailedPhotos(const QStringList& sourcePaths);

  TKoujiItem FKouji;
  std::unique_ptr<TBksItem> FBks;
  std::atomic<bool> FNoRegistPhotos{false};
  std::atomic<bool> FAborted{false};
  std::atomic<bool> FDiskFull{false};
  std::atomic<int32_t> FAllCount{0}, FAlreadyRegistedCount{0}, FRegistCount{0}, FFailedCount{0};

 private:
  void CollectPhotos(const engine::TCustomFolder* folder, TPhotoItemList& photos);
  // Copies (or writes corrected) one photo into the work folder; the photo's own path when
  // that fails.
  QString CopyToWorkFolder(const engine::TCatalogItem& photo);

  engine::TCustomFolder* FRootFolder = nullptr;
  engine::TCustomFolder* FSourceFolder = nullptr;
  TAlbumRegisterProgressEvent FOnProgress;
  bool FApplyCorrections = false;
  QString FDataFolder;
  QString FWorkFolder;
  std::atomic<int> FStatus{0}, FValue{0};
  QString FErrorText;
  QStringList FFailedPhotos;
};

}  // namespace marlo::albumlink
