/*
 * Filters lists of photo records by a query record: text tests by lower-cased substring patterns,
 * two inclusive date ranges and four flag tests. ApplyQuery splits each pattern text once before
 * the loop. It then runs every active test on each record and drops the record at the first test
 * that fails.
 */
#include "engine/query_info.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/file_functions.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

namespace {

QStringList SplitPatterns(const QString& patterns) {
  if (patterns.isEmpty()) return {};
  // The patterns are lower-cased once here, so ContainsAll only has to lower the text; an empty
  // pattern text gives an empty list, which passes any text.
  return patterns.toLower().split(u';', Qt::KeepEmptyParts);
}

bool ContainsAll(const QString& text, const QStringList& patterns) {
  if (patterns.isEmpty()) return true;
  // With at least one pattern left, an empty text cannot contain it.
  if (text.isEmpty()) return false;
  const QString lower = text.toLower();
  for (const QString& pattern : patterns) {
    // An empty pattern (two separators in a row) matches nothing.
    if (pattern.isEmpty() || !lower.contains(pattern)) return false;
  }
  return true;
}

}  // namespace

bool MatchesAllPatterns(const QString& text, const QString& patterns) {
  return ContainsAll(text, SplitPatterns(patterns));
}

void ResetQuery(TQueryInfoRecord& record) {
  record = TQueryInfoRecord();
  // For example, at 45000.6 days the range runs from 44999 to 45000, both inclusive, so a photo
  // stamped exactly 45000.0 still passes.
  const double from = std::trunc(core::QDateTimeToDateTime(QDateTime::currentDateTime())) - 1;
  record.ShootingDateFrom = record.FileDateFrom = from;
  record.ShootingDateTo = record.FileDateTo = from + 1;
}

void ApplyQuery(const TQueryInfoRecord& record, std::vector<TCatalogItem*>& list) {
  if (list.empty()) return;
  const QStringList fileNames = SplitPatterns(record.FileNamePatterns);
  const QStringList folders = SplitPatterns(record.FolderPatterns);
  const QStringList comments = SplitPatterns(record.CommentPatterns);
  const QStringList photographers = SplitPatterns(record.PhotographerPatterns);
  const QStringList copiedNames = SplitPatterns(record.CopiedNamePatterns);
  auto passes = [&](TCatalogItem* item) {
    if (item == nullptr) return false;
    if (record.FileNameTest && !ContainsAll(item->FileName(), fileNames)) return false;
    if (record.FolderTest && !ContainsAll(item->FolderPath(), folders)) return false;
    if (record.CommentTest && !ContainsAll(item->Comment(), comments)) return false;
    if (record.PhotographerTest && !ContainsAll(item->Photographer(), photographers)) return false;
    if (record.CopiedNameTest && !ContainsAll(item->CopiedName(), copiedNames)) return false;
    if (record.ShootingDateRange) {
      const double d = item->ShootingDate();
      if (d < record.ShootingDateFrom || d > record.ShootingDateTo) return false;
    }
    if (record.FileDateRange) {
      const double d = item->FileDate();
      if (d < record.FileDateFrom || d > record.FileDateTo) return false;
    }
    // RetakeOnly and NotCopiedOnly both read RetakeRequest, so with both set, any record that has
    // a retake request passes both tests.
    if (record.RetakeOnly && !item->RetakeRequest()) return false;
    if (record.StarredOnly && item->StarLevel() == 0) return false;
    // A first correction value of 0 counts as uncorrected.
    if (record.CorrectedOnly && item->Correction()[0] == 0) return false;
    if (record.NotCopiedOnly && item->IsCopied() && !item->RetakeRequest()) return false;
    return true;
  };
  std::erase_if(list, [&](TCatalogItem* item) { return !passes(item); });
}

}  // namespace marlo::engine
