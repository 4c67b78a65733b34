// Mapping from SQLite result codes to the store's error family.
#include "store/errors.h"

#include <sqlite3.h>

namespace marlowen {

void raise_database_error(int extended_code, const std::string& message)
{
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 2067 & 0xff = 19, SQLITE_CONSTRAINT, so it becomes an IntegrityError that still carries
    // 2067.
    switch (extended_code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        throw IntegrityError(message, extended_code);
    case SQLITE_ERROR:
    case SQLITE_PERM:
    case SQLITE_ABORT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_EMPTY:
    case SQLITE_SCHEMA:
        throw OperationalError(message, extended_code);
    default:
        // Any other primary code, SQLITE_NOMEM for one, becomes the base class.
        throw DatabaseError(message, extended_code);
    }
}

} // namespace marlowen
