// The store's error family: every engine error surfaces as a DatabaseError or one of its kinds.
#pragma once

#include <stdexcept>
#include <string>

namespace marlowen {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = -1)
        : std::runtime_error(message), code_(code) {}
    // SQLite's extended result code, or -1 for errors raised by the store itself.
    int code() const noexcept { return code_; }

private:
    int code_;
};

class OperationalError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

class IntegrityError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Raised by get/get_by_id without a matching row. Deliberately outside the DatabaseError
// family: a missing row is not an engine failure.
class DoesNotExist : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws the family member that matches SQLite's primary result code.
[[noreturn]] void raise_database_error(int extended_code, const std::string& message);

} // namespace marlowen
