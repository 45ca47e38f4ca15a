#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QString>
#include <QStringList>

#include "qorvix.h"

namespace qorvix::test {

// An installed stand-in album application: a private folder holding "TESM.exe", named by the
// machine hive's "InstallPath". Its data (store, control switches, command log) lies in
// Folder/TesmData.
struct TStandin {
  QString Folder;
  QString Exe() const { return Folder + QStringLiteral("/TESM.exe"); }
  QString DataFile(const QString& name) const;
  void WriteStore(const QJsonArray& constructions) const;
  void WriteControl(const QJsonObject& control) const;
  // One entry per command run, the arguments joined by tabs.
  QStringList Commands() const;
  QJsonObject Store() const;
};

TStandin InstallStandin();
void UninstallStandin();
// Ends a stand-in resident instance left by a test.
void KillResident(const TStandin& standin);
// Ends the process at once, without a chance to clean up (no effect when it is gone).
void KillProcessNow(qint64 pid);

// A construction object as the album application lists it.
QJsonObject Construction(int id, const QString& name, const QJsonArray& bookrackItems = {});
QJsonObject Bookrack(const QString& id, const QString& name, const QString& kind = QString(),
                     const QJsonArray& children = {});
QJsonObject Album(const QString& id, const QString& name, const QStringList& levels,
                  const QJsonArray& children = {});

// A "RegistAlbumData" request.
struct TRequestPhoto {
  TRequestPhoto(QString path, qint64 size = 100, qint64 date = 4676208328924987392LL,
                QString comment = QString())
      : Path(std::move(path)), Size(size), Date(date), Comment(std::move(comment)) {}
  QString Path;
  qint64 Size;
  qint64 Date;
  QString Comment;
};
QByteArray RegistRequestXml(int koujiId, const QString& bksId, const QString& bksName,
                            const QStringList& albumInfos, const QList<TRequestPhoto>& photos,
                            const QString& sourceName = QStringLiteral("工区A"));

// The real shared library, loaded at run time and bound by the names of its C header.
class TQorvixLibrary {
 public:
  TQorvixLibrary();
  ~TQorvixLibrary();
  bool Loaded() const { return FLibrary.isLoaded(); }
  void Unload();

  TCreateKoujiInfoXmlFunc CreateKoujiInfoXml = nullptr;
  TCreateBksInfoXmlFunc CreateBksInfoXml = nullptr;
  TAlbumExistsFunc AlbumExists = nullptr;
  TRegistAlbumFunc RegistAlbum = nullptr;
  TBootTesmKoujiFunc BootTesmKouji = nullptr;
  TBootTesmBookShelfFunc BootTesmBookShelf = nullptr;

 private:
  QLibrary FLibrary;
};

// The bridge's own folders under the test home.
QString QorvixLogFolder();
QString QorvixJsonFolder();
// The text of the newest library log (UTF-16 after its byte-order mark), empty when none.
QString NewestQorvixLog();

}  // namespace qorvix::test
