#pragma once

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/bridge_error.h"
#include "bridge/command_line_unit.h"
#include "platform/thread.h"

namespace qorvix {

class TNovaApiFolder;

// The worker behind RegistAlbum: reads a registration request, asks the album application which
// photos it already holds, makes sure the bookrack and album exist, sends the rest and counts the
// outcome. Created suspended and freed by its creator; everything but the final flags and counts
// is touched only on the worker's own thread, where the progress callback also runs.
class TDllAlbumRegister : public marlo::platform::TThread {
 public:
  MARLO_DECLARE_EXCEPTION(EInnerError, ENorkaException);
  MARLO_DECLARE_EXCEPTION(EDiskSizeError, EInnerError);

  // Progress in percent; the returned value is ignored.
  using TCallback = bool (*)(int32_t AProgress, void* PData);

  struct TPhotoItem {
    int32_t Index = 0;
    QString Path;
    QString Comment;
    int32_t Size = 0;
    uint64_t PhotoDT = 0;  // bit pattern of the shooting date-time's double
    QStringList Infos;
    QStringList AlbumInfos;
    bool AlreadyRegisted = false;
    // "%.8X-%.16X" of size and date, then a tab and each album classification level.
    QString ConnectHash() const;
  };

  TDllAlbumRegister() = default;
  ~TDllAlbumRegister() override;

  void SetPhotoXmlPath(const QString& path) { FPhotoXmlPath = path; }
  void SetCallback(TCallback callback, void* data) {
    FCallback = callback;
    FCallbackData = data;
  }

  // Final flags and counts; read after the worker ended.
  bool Completed() const { return FCompleted; }
  bool Aborted() const { return FAborted; }
  bool Failed() const { return FFailed; }
  bool NoRegistPhoto() const { return FNoRegistPhoto; }
  bool DiskSizeErrorRaised() const { return FDiskSizeErrorRaised; }
  int32_t AllPhotoCount() const { return FAllPhotoCount; }
  int32_t AlreadyRegistedCount() const { return FAlreadyRegistedCount; }
  int32_t RegistPhotoCount() const { return FRegistPhotoCount; }
  int32_t FailedPhotoCount() const { return FFailedPhotoCount; }
  // The photos the album application refused: request index, path and its error message.
  struct TFailedPhoto {
    int32_t Index = 0;
    QString Path;
    QString Message;
  };
  const std::vector<TFailedPhoto>& FailedPhotos() const { return FFailedPhotos; }
  // Where the request asked for the result document ("ResultPath" of its root; may be empty).
  QString ResultPath() const { return FResultPath; }
  // Writes the "RegistAlbumResult" document (one "_" child with "Index", "Path" and "Message"
  // per refused photo) to ResultPath when there is one; false when it could not be written.
  bool WriteResult() const;
  // The result code of RegistAlbum derived from the final flags.
  int32_t ResultCode() const;

  // Request facts, for inspection after the run.
  int32_t KoujiId() const { return FKoujiId; }
  QString BksName() const { return FBksName; }
  QString AlbumName() const { return FAlbumName; }
  QString AlbumId() const { return FAlbumId; }

  // Turns a command's interim output into overall progress (base + range share): the last line
  // that is a JSON object with a numeric "total" decides. The output of one command only grows;
  // droppedChars is how much of its front the runner no longer keeps. Complete lines are
  // looked at once per command, so output that arrives slowly is not re-read on every poll.
  void CommandProgress(const QString& output, qsizetype droppedChars = 0);
  // Maps the running command's own progress into base .. base + range of the whole; starts the
  // reading of a new command's output.
  void SetProgressRange(int32_t base, int32_t range);

 protected:
  void Execute() override;

 private:
  void Report(int32_t progress);
  // Whether the line is a progress object; *value is then the percentage to report (none for a
  // total of 0 or less).
  bool ProgressOfLine(QStringView line, std::optional<int32_t>* value) const;
  TCommandLineCallback CommandCallback();
  void ReadRequest();
  void FindAlreadyRegistered();
  QString DetermineAlbum();
  void SendPhotos();

  QString FPhotoXmlPath;
  QString FResultPath;
  std::vector<TFailedPhoto> FFailedPhotos;
  TCallback FCallback = nullptr;
  void* FCallbackData = nullptr;
  int32_t FKoujiId = 0;
  QString FBksId;
  QString FBksName;
  QString FAlbumId;
  QString FAlbumName;
  QStringList FAlbumInfos;
  std::vector<std::unique_ptr<TPhotoItem>> FAllPhotoItems;
  std::vector<TPhotoItem*> FRegistPhotoItems;
  QHash<QString, TPhotoItem*> FPathDictionary;
  int32_t FProgressBase = 0;
  int32_t FProgressRange = 100;
  int32_t FProgress = -1;
  // Reading of the running command's output: absolute end of the complete lines read, and what
  // the last progress line among them said.
  qsizetype FScannedTo = 0;
  bool FScannedFound = false;
  std::optional<int32_t> FScannedValue;
  bool FCompleted = false;
  bool FAborted = false;
  bool FFailed = false;
  bool FNoRegistPhoto = false;
  bool FDiskSizeErrorRaised = false;
  int32_t FAllPhotoCount = 0;
  int32_t FAlreadyRegistedCount = 0;
  int32_t FRegistPhotoCount = 0;
  int32_t FFailedPhotoCount = 0;
};

}  // namespace qorvix
