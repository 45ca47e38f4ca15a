#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::platform {

// Moves a file or folder into the user's trash (the desktop's recycle bin), so that the user can
// get it back. False when the file system has no trash or the move failed. pathInTrash receives
// where the entry went, or stays empty when the system does not tell. Any thread.
bool MoveToTrash(const QString& path, QString* pathInTrash = nullptr);

// The same for a path given by its exact bytes, so that a name that is not valid UTF-8 reaches
// the trash (and its restore record) unchanged; Qt's file classes cannot name such a file.
// Follows the freedesktop trash layout: the home trash for the home trash's file system, else
// the volume's ".Trash/<uid>" or ".Trash-<uid>". pathInTrash receives the new path's bytes.
// False (nothing moved, no restore record left) when no trash can take it. Any thread.
// On Windows it is the recycle bin of the shell, for entries on fixed drives; pathInTrash then
// comes back empty, as the bin does not tell.
bool MoveToTrashNative(const QByteArray& path, QByteArray* pathInTrash = nullptr);

}  // namespace marlo::platform
