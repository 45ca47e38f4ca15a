#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>

#include "bridge/bridge_error.h"
#include "bridge/command_line_unit.h"
#include "bridge/ordered_json.h"

namespace qorvix {

// The album application answered with an error ("command" and "error" both non-empty).
MARLO_DECLARE_EXCEPTION(ETesmCommandError, ENorkaException);
// The construction is locked by the album application.
MARLO_DECLARE_EXCEPTION(ETesmLockBusyError, ETesmCommandError);
// A running instance of the album application did not end after "--quit".
MARLO_DECLARE_EXCEPTION(ETesmTimeOutError, ETesmCommandError);
// A command ran past its time limit (or the library was unloading) and was ended.
MARLO_DECLARE_EXCEPTION(ETesmCommandTimeOutError, ETesmCommandError);

// Time limits of album application commands, in milliseconds.
struct TCommandLimits {
  // Any command that does not register (listing, tree, quit, boot): ended after this long.
  int CommandMs = 120000;
  // Registration commands report progress while they work: ended when they write nothing for
  // this long, or at the latest after RegistrationMs.
  int RegistrationSilenceMs = 600000;
  int RegistrationMs = 6 * 60 * 60 * 1000;
};

// Builds and runs every command of the album application. No instance state: all operations are
// class-level and serialised by one library-wide command lock, so callers on several threads
// queue. Errors of a command are logged once here and passed on to the caller.
class TNovaApi {
 public:
  MARLO_DECLARE_EXCEPTION(EInnerError, ENorkaException);

  // The re-entrant lock held for the whole of every command.
  static std::recursive_mutex& CommandLock();
  // Frees the lock at library unload; no command may run afterwards.
  static void FreeCommandLock();

  // "Norvale/Qorvix/JSON" and "Norvale/Qorvix/LOG" under the user's application-data folder.
  static QString JsonFolder();
  static QString LogFolder();

  // The executable named by the machine's "InstallPath" value, empty when there is none.
  static QString ExePath();
  static bool Installed();
  // Whether a process of the album application's executable is running.
  static bool ProcessExists();

  // Starts the album application showing a construction (id <= 0: none) or a bookrack (empty
  // id: none). Raises only when the application is not installed; errors of the run are logged.
  static void Boot(int32_t koujiId);
  static void Boot(const QString& bookrackId);

  // Whole trimmed answers; raise the not-installed error first.
  static QString ListupKouji();
  static QString GetBookShelfTree(int32_t koujiId);

  // Parsed last line of the answer; nothing when empty or not JSON; raises when it is JSON of
  // another kind.
  // Input objects are written with their members in the order they were added.
  static std::optional<QJsonArray> RegistBookrackItems(int32_t koujiId,
                                                       const TOrderedJsonArray& items,
                                                       const TCommandLineCallback& callback = {});
  static std::optional<QJsonObject> RegsitPhotoEx(int32_t koujiId, const QString& albumId,
                                                  const TOrderedJsonArray& photos,
                                                  const TCommandLineCallback& callback = {});
  static std::optional<QJsonArray> GetRegisterState(int32_t koujiId, const TOrderedJsonArray& files,
                                                    const TCommandLineCallback& callback = {});

  // Runs one command: closes a running instance, runs, logs, checks the answer. Returns the
  // trimmed output.
  // A command that registers (reportsProgress) gets the registration limits, others the
  // command limit; one that exceeds its limit is ended and raises ETesmCommandTimeOutError.
  // At most MaxLoggedChars of the answer are logged.
  static QString TesmCommand(const QStringList& arguments,
                             const TCommandLineCallback& callback = {},
                             bool reportsProgress = false);
  static constexpr qsizetype MaxLoggedChars = 64 * 1024;
  // Raises the error an answer carries, if any.
  static void CheckAnswer(const QString& answer);
  // Asks a running instance to quit and waits up to limitMs for it to end.
  static void TerminateTesmProcess(int limitMs);

  // Writes a JSON input file into the JSON folder (pruned to 50 files first) and returns its
  // path; empty when the file could not be written.
  static QString WriteJsonFile(const QByteArray& jsonText, const QString& namePart);
  static QString WriteJsonFile(const QJsonValue& value, const QString& namePart);

  // How long a running instance may take to end after "--quit" (10000 ms unless changed; tests
  // shorten it).
  static int TerminateLimitMs();
  static void SetTerminateLimitMs(int limitMs);
  // Library-wide; tests shorten them (the library reads QORVIX_COMMAND_LIMIT_MS at load).
  static TCommandLimits CommandLimits();
  static void SetCommandLimits(const TCommandLimits& limits);
  // At most this many characters of an answer are kept (tests shorten it).
  static qsizetype MaxAnswerChars();
  static void SetMaxAnswerChars(qsizetype chars);

  // The text after the last line break of an answer.
  static QString LastLine(const QString& answer);
};

}  // namespace qorvix
