#pragma once

#include <QByteArray>
#include <QString>

namespace marlo::imaging {

// Writes data as the whole new contents of a photo file (exact name bytes, see core/ansi.h).
// The data goes to a hidden temporary file in the same folder, is flushed to the disk and then
// renamed over the target, so a crash or a full disk leaves either the old file or the new one,
// never a cut or empty photo. A replaced file keeps its permission bits; a read-only one is
// not replaced (see IsWriteProtectedFile); a symbolic link is followed and the file it names is
// replaced. Raises core::EFCreateError when the temporary
// file cannot be made and core::EWriteError when writing, flushing or renaming fails (the
// temporary file is removed then). Any thread; the caller must not write the same path from two
// threads at once.
void WritePhotoFile(const QString& path, const QByteArray& data);

// A photo whose permission bits forbid writing it (a read-only photo, mode 0444 say): the program
// never replaces or patches such a photo, WritePhotoFile raises core::EWriteError for it. The
// bits decide, not access(), so a superuser is refused as well; for others the bit of their
// class (owner, group, others) counts. False for a missing file. Any thread.
bool IsWriteProtectedFile(const QString& path);

// Test hook: when the environment variable MARLO_TEST_KILL_AT_STEP holds n > 0, the writer
// kills its own process with SIGKILL at step n (1: temporary file made, then one step per 4 KiB
// written, then flushed, then renamed). Crash tests use it to stop a save at every point.
inline constexpr char KillAtStepVariable[] = "MARLO_TEST_KILL_AT_STEP";

}  // namespace marlo::imaging
