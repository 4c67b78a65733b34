// The database check at start (write test, opening, re-creation) and the compaction.
#pragma once

#include <string>

#include "store/database.h"

namespace marlowen {

inline constexpr const char* permission_message =
    "The database file does not have writing permissions. Any writing operations such as creating notes or "
    "saving notes will fail.";
inline constexpr const char* permission_caption = "Permission error";
inline constexpr const char* corrupt_message =
    "Your database file seems to be corrupted. Would you like to re-create it?";
inline constexpr const char* corrupt_caption = "Database error";
inline constexpr const char* recreate_error_prefix =
    "An error was encountered while attempting to re-create the database file: ";
inline constexpr const char* cleanup_success_message = "Database has been cleaned up successfully";
inline constexpr const char* cleanup_success_caption = "Success";
inline constexpr const char* cleanup_error_prefix = "An error has occured while cleaning up the database: ";
inline constexpr const char* error_caption = "Error";

// What the check asks of the window; the frame answers with message boxes.
class CheckQuestions {
public:
    virtual ~CheckQuestions() = default;
    virtual void warn_not_writable() = 0;   // the "Permission error" box
    virtual bool ask_recreate() = 0;        // the "Database error" question; true for Yes
    virtual void report_recreate_failure(const std::string& message) = 0; // the full message
    virtual void close_forced() = 0;        // closes the frame with force
};

enum class CheckOutcome { ready, closed };

// Runs the check on `database`, whose file is `database.filename()`. Errors outside the
// store's family (other than a refused write test) escape, as they must end start-up.
CheckOutcome check_database(SqliteDatabase& database, CheckQuestions& questions);

// Moves a damaged file aside, to "<file>.corrupt-YYYYMMDD-HHMMSS" (with a counter when that
// name is taken), never overwriting anything; returns the new name. Throws std::system_error.
std::string move_aside(const std::string& path);

// Compacts the file; returns the error text, or nothing on success.
struct CleanupResult {
    bool ok;
    std::string message; // the full text of the box to show
};
CleanupResult compact_database(SqliteDatabase& database);

} // namespace marlowen
