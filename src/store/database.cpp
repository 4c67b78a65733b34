// The database object and its connection settings.
#include "store/database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace marlowen {

SqliteDatabase db;

namespace {

// The engine otherwise reads a double-quoted name that matches no column as a string, so a
// table that lacks a column would yield its name as every row's value instead of failing.
void refuse_quoted_strings(sqlite3* handle)
{
    // Both the statement and the schema variants are switched off; the 0 turns the fallback off,
    // and the null pointer asks for no report of the previous setting.
    for (int option : {SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL}) {
        const int result = sqlite3_db_config(handle, option, 0, nullptr);
        // raise_database_error throws the store's own errors, not SQLite::Exception, so the
        // translate_errors around connect lets them pass unchanged.
        if (result != SQLITE_OK)
            raise_database_error(result, sqlite3_errstr(result));
    }
}

} // namespace

SqliteDatabase::SqliteDatabase(std::string filename, Pragmas pragmas)
    : filename_(std::move(filename)), pragmas_(std::move(pragmas))
{
}

SqliteDatabase::~SqliteDatabase() = default;

void SqliteDatabase::init(std::string filename, Pragmas pragmas)
{
    // Closing first drops any connection to the previous file, so the next connection() opens the
    // new one.
    close();
    filename_ = std::move(filename);
    pragmas_ = std::move(pragmas);
}

bool SqliteDatabase::connect()
{
    if (connection_)
        throw OperationalError("Connection already opened.");
    translate_errors([&] {
        auto opened = std::make_unique<SQLite::Database>(
            filename_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms);
        refuse_quoted_strings(opened->getHandle());
        for (const auto& [name, value] : pragmas_)
            opened->exec("PRAGMA " + name + " = " + value + ";");
        connection_ = std::move(opened);
    });
    // Failures throw, so the result is always true.
    return true;
}

bool SqliteDatabase::close()
{
    if (!connection_)
        return false;
    connection_.reset();
    return true;
}

SQLite::Database& SqliteDatabase::connection()
{
    if (!connection_)
        connect();
    return *connection_;
}

void SqliteDatabase::create_tables(const std::vector<const TableSchema*>& models)
{
    // Referenced tables first, whatever order the caller gave.
    std::vector<const TableSchema*> pending = models;
    std::set<std::string> created;
    while (!pending.empty()) {
        // A schema is ready when each table it references is either created already or not in this
        // batch at all. For example, with {Note, Category}, Note waits because "category" is still
        // pending, Category runs first, then Note.
        auto ready = std::find_if(pending.begin(), pending.end(), [&](const TableSchema* m) {
            return std::all_of(m->references.begin(), m->references.end(), [&](const char* r) {
                return created.count(r) || std::none_of(pending.begin(), pending.end(),
                                                        [&](const TableSchema* p) { return p->table == std::string(r); });
            });
        });
        // When nothing is ready (tables that reference each other), the first pending one runs
        // anyway, so each round removes one schema and the loop ends.
        if (ready == pending.end())
            ready = pending.begin();
        for (const char* statement : (*ready)->statements)
            translate_errors([&] { connection().exec(statement); });
        created.insert((*ready)->table);
        pending.erase(ready);
    }
}

int SqliteDatabase::execute_sql(const std::string& sql)
{
    return translate_errors([&] { return connection().exec(sql); });
}

} // namespace marlowen
