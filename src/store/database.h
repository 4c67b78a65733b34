// The database object: one SQLite connection, opened on first use, in autocommit mode.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace marlowen {

// What create_tables needs to know of a model.
struct TableSchema {
    const char* table;
    std::vector<const char*> statements; // the table first, then its indexes
    std::vector<const char*> references; // tables that must exist first
};

class SqliteDatabase {
public:
    using Pragmas = std::vector<std::pair<std::string, std::string>>;

    static constexpr int busy_timeout_ms = 5000;

    SqliteDatabase() = default;
    SqliteDatabase(std::string filename, Pragmas pragmas);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Sets the object up (again) for a file: closes any connection, opens nothing.
    void init(std::string filename, Pragmas pragmas);

    // Opens the connection and sets the pragmas; OperationalError when already open.
    bool connect();
    // Closes an open connection; returns whether one was open.
    bool close();
    bool is_closed() const noexcept { return !connection_; }

    void create_tables(const std::vector<const TableSchema*>& models);
    // Runs one statement without parameters; returns the number of rows it changed.
    int execute_sql(const std::string& sql);

    // The open connection, opening it first when closed. Store code only.
    SQLite::Database& connection();

    const std::string& filename() const noexcept { return filename_; }
    const Pragmas& pragmas() const noexcept { return pragmas_; }

private:
    std::string filename_;
    Pragmas pragmas_;
    std::unique_ptr<SQLite::Database> connection_;
};

// The program's one database object; start-up sets it up for "db.dat".
extern SqliteDatabase db;

// Runs `work`, turning engine exceptions into the store's error family.
template <class Work>
decltype(auto) translate_errors(Work&& work);

} // namespace marlowen

#include "store/database_impl.h"
