#pragma once

#include <QString>
#include <vector>

namespace marlo::engine {

class TCatalogItem;

// The catalog's query filter. Pattern texts hold patterns separated by ";"; a photo passes a
// text test when its lower-cased text contains every pattern.
struct TQueryInfoRecord {
  bool FileNameTest = false;
  QString FileNamePatterns;
  bool FolderTest = false;
  QString FolderPatterns;  // tested against FolderPath (with trailing delimiter)
  bool CommentTest = false;
  QString CommentPatterns;
  bool PhotographerTest = false;
  QString PhotographerPatterns;
  bool CopiedNameTest = false;
  QString CopiedNamePatterns;
  bool ShootingDateRange = false;
  double ShootingDateFrom = 0, ShootingDateTo = 0;  // inclusive
  bool FileDateRange = false;
  double FileDateFrom = 0, FileDateTo = 0;  // inclusive
  bool RetakeOnly = false;
  bool StarredOnly = false;
  bool CorrectedOnly = false;
  bool NotCopiedOnly = false;  // drops copied photos unless they have a retake request
};

// Every test off, every text empty, both ranges from the start of yesterday to the start of
// today.
void ResetQuery(TQueryInfoRecord& record);
// Keeps the entries that pass every active test, in their order; empty entries are dropped.
void ApplyQuery(const TQueryInfoRecord& record, std::vector<TCatalogItem*>& list);
// One text test: the lower-cased text contains every pattern of the ";"-separated list.
bool MatchesAllPatterns(const QString& text, const QString& patterns);

}  // namespace marlo::engine
