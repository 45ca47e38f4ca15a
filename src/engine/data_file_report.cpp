/*
 * Collects load events in a process-wide list under a mutex and turns a taken list into one
 * message, grouped by kind. Take swaps the list out, so each event is shown only once. Reset drops
 * the events without showing them.
 */
#include "engine/data_file_report.h"

#include <QFileInfo>
#include <QStringList>

namespace marlo::engine {

TDataFileLoadReport& TDataFileLoadReport::Instance() {
  static TDataFileLoadReport report;
  return report;
}

void TDataFileLoadReport::Reset() {
  std::lock_guard guard(FLock);
  FEvents.clear();
}

void TDataFileLoadReport::Add(TLoadEventKind kind, const QString& path, const QString& detail) {
  // Only the last path component is stored, so two paths that end in the same file name, with the
  // same kind and detail, count as one event.
  TLoadEvent event{kind, QFileInfo(path).fileName(), detail};
  std::lock_guard guard(FLock);
  for (const TLoadEvent& e : FEvents)
    if (e.Kind == event.Kind && e.FileName == event.FileName && e.Detail == event.Detail) return;
  FEvents.push_back(event);
}

std::vector<TLoadEvent> TDataFileLoadReport::Events() const {
  std::lock_guard guard(FLock);
  return FEvents;
}

std::vector<TLoadEvent> TDataFileLoadReport::Take() {
  std::lock_guard guard(FLock);
  std::vector<TLoadEvent> events;
  events.swap(FEvents);
  return events;
}

QString LoadReportText(const std::vector<TLoadEvent>& events) {
  if (events.empty()) return QString();
  QStringList restored, partial, aside, lost;
  for (const TLoadEvent& e : events) {
    switch (e.Kind) {
      case TLoadEventKind::lekRestoredFromBak:
        restored
            << QStringLiteral("・%1 (%2 から復元)").arg(e.FileName, QFileInfo(e.Detail).fileName());
        break;
      case TLoadEventKind::lekLoadedInPart:
        // The entry names the file that was loaded, such as the ".bak", taken from Detail, or the
        // data file itself when Detail is empty.
        partial << QStringLiteral("・%1").arg(e.Detail.isEmpty() ? e.FileName
                                                                 : QFileInfo(e.Detail).fileName());
        break;
      case TLoadEventKind::lekSetAside:
        aside << QStringLiteral("・%1").arg(e.Detail);
        break;
      case TLoadEventKind::lekNotLoaded:
        lost << QStringLiteral("・%1").arg(e.FileName);
        break;
    }
  }
  QStringList text;
  text << QStringLiteral("データファイルの一部を正常に読み込めませんでした。");
  // The groups come in a fixed order whatever the order of events: restored, partial, not loaded,
  // then the kept names. Each group follows an empty line.
  if (!restored.isEmpty())
    text << QString() << QStringLiteral("バックアップ(.bak)から復元したファイル:") << restored;
  if (!partial.isEmpty())
    text << QString() << QStringLiteral("破損箇所の手前まで読み込んだファイル:") << partial;
  if (!lost.isEmpty()) text << QString() << QStringLiteral("読み込めなかったファイル:") << lost;
  if (!aside.isEmpty())
    text << QString() << QStringLiteral("元のファイルは次の名前で保管しました:") << aside;
  // Lines are joined with CR LF.
  return text.join(QStringLiteral("\r\n"));
}

QString TakeDataFileLoadReport() {
  return LoadReportText(TDataFileLoadReport::Instance().Take());
}

}  // namespace marlo::engine
