#pragma once

#include <QString>

namespace marlo::platform {

// Moves a file or folder into the user's trash (the desktop's recycle bin), so that the user can
// get it back. False when the file system has no trash or the move failed. Any thread.
bool MoveToTrash(const QString& path, QString* pathInTrash = nullptr);

}  // namespace marlo::platform
