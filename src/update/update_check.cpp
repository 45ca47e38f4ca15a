/*
 * Reports the network as reachable unless a loaded reachability backend says Disconnected; with no
 * backend or no instance, the answer is yes.
 */
#include "update/update_check.h"

#include <QNetworkInformation>

namespace marlo::update {

bool IsInternetConnected() {
  if (QNetworkInformation::instance() == nullptr &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    return true;
  const auto* info = QNetworkInformation::instance();
  if (info == nullptr) return true;
  return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace marlo::update
