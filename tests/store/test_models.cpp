// The store: schema, connection settings, queries, row operations and the error family.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "store/models.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace marlowen {
namespace {

using testing::TempWorkingDir;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { db.create_tables({&Category::schema, &Note::schema}); }
    TempWorkingDir dir;
};

// What another program reading the file sees: a plain connection of its own.
std::vector<std::string> schema_sql(const std::string& path)
{
    SQLite::Database other(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(other, "SELECT sql FROM sqlite_master ORDER BY rowid");
    std::vector<std::string> statements;
    while (query.executeStep())
        statements.push_back(query.getColumn(0).getString());
    return statements;
}

TEST(Store, SchemaIsExactlyTheThreeStatements)
{
    TempWorkingDir dir;
    db.create_tables({&Note::schema, &Category::schema}); // dependency order is the store's job
    db.create_tables({&Category::schema, &Note::schema}); // a second run changes nothing
    const std::vector<std::string> expected{
        R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))",
        R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "content" TEXT, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))",
        R"(CREATE INDEX "note_parent_id" ON "note" ("parent_id"))",
    };
    db.close();
    EXPECT_EQ(schema_sql("db.dat"), expected);
}

TEST(Store, SettingUpOpensNothing)
{
    TempWorkingDir dir;
    SqliteDatabase fresh("db.dat", {{"foreign_keys", "1"}});
    EXPECT_TRUE(fresh.is_closed());
    EXPECT_FALSE(std::filesystem::exists("db.dat"));
}

TEST(Store, ConnectTwiceAndCloseTwice)
{
    TempWorkingDir dir;
    EXPECT_TRUE(db.connect());
    try {
        db.connect();
        FAIL() << "a second connect must fail";
    } catch (const OperationalError& e) {
        EXPECT_STREQ(e.what(), "Connection already opened.");
    }
    EXPECT_TRUE(db.close());
    EXPECT_FALSE(db.close());
}

TEST(Store, EveryConnectionEnforcesForeignKeys)
{
    TempWorkingDir dir;
    auto foreign_keys = [] {
        SQLite::Statement pragma(db.connection(), "PRAGMA foreign_keys");
        pragma.executeStep();
        return pragma.getColumn(0).getInt();
    };
    EXPECT_EQ(foreign_keys(), 1);
    db.close();
    EXPECT_EQ(foreign_keys(), 1); // reopened on first use, pragma set again
    EXPECT_TRUE(sqlite3_get_autocommit(db.connection().getHandle()));
}

TEST_F(StoreTest, FirstDirectoryGetsIdOne)
{
    EXPECT_EQ(Category::create("root").id, 1);
    const Category sub = Category::create("sub", 1);
    EXPECT_EQ(sub.id, 2);
    const Category read = Category::get_by_id(1);
    EXPECT_EQ(read.name, "root");
    EXPECT_FALSE(read.parent_id.has_value());
    EXPECT_EQ(Category::get_by_id(2).parent_id, std::optional<Id>(1));
}

TEST_F(StoreTest, CreateWritesOnlyTheGivenFields)
{
    Category::create("root");
    const Note given = Note::create("a", std::string(), 1);
    const Note without = Note::create("b", std::nullopt, 1);
    EXPECT_EQ(Note::get_by_id(given.id).content, std::optional<std::string>(""));
    EXPECT_FALSE(Note::get_by_id(without.id).content.has_value());
}

TEST_F(StoreTest, TextsAreStoredWhole)
{
    Category::create("root");
    const std::vector<std::string> names{
        std::string(300, 'x'), "  blanks  ", "quote ' \" ; DROP TABLE note; --", "Été ÄRGER 🙂 עברית", "tab\tnew\nline",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const Note n = Note::create(name, name + name, 1);
        const Note read = Note::get_by_id(n.id);
        EXPECT_EQ(read.name, name);
        EXPECT_EQ(read.content, std::optional<std::string>(name + name));
    }
    EXPECT_EQ(Note::select().count(), static_cast<std::int64_t>(names.size()));
}

TEST_F(StoreTest, SelectWhereOrderAndCount)
{
    Category::create("root");
    const Category other = Category::create("other", 1);
    Note::create("apple", "", 1);
    Note::create("Banana", "", 1);
    Note::create("cherry", "", other.id);

    std::vector<std::string> names;
    for (const auto& n : Note::select().where(field::parent_id == 1).order_by(field::name))
        names.push_back(n.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Banana", "apple"})); // by character code

    EXPECT_EQ(Note::select().where(field::parent_id == 1).count(), 2);
    EXPECT_EQ(Note::select().where(field::parent_id == 1, field::name == std::string("apple")).count(), 1);
    EXPECT_EQ(Note::select().where(field::parent_id == 1).where(field::name == std::string("cherry")).count(), 0);
    EXPECT_EQ(Note::select().where(field::parent_id == 99).count(), 0);
}

TEST_F(StoreTest, LowerFoldsOnlyAsciiLetters)
{
    Category::create("root");
    Category::create("Work", 1);
    Category::create("Été", 1);
    Category::create("été", 1);
    struct Case {
        std::string lowered;
        std::int64_t matches;
    };
    // The stored "Été" keeps its capital under lower(): only a text with that very capital
    // matches it, and the program never sends one (it lowers what was typed).
    for (const Case& c : {Case{"work", 1}, Case{"Work", 0}, Case{"été", 1}, Case{"Été", 1}, Case{"ÉTÉ", 0}}) {
        SCOPED_TRACE(c.lowered);
        EXPECT_EQ(Category::select().where(field::parent_id == 1, Lower(field::name) == c.lowered).count(), c.matches);
    }
}

TEST_F(StoreTest, MissingRows)
{
    Category::create("root");
    Note gone = Note::create("gone", "text", 1);
    EXPECT_EQ(Note::delete_by_id(gone.id), 1);
    EXPECT_THROW(Note::get_by_id(gone.id), Note::DoesNotExist);
    EXPECT_THROW(Category::get_by_id(42), Category::DoesNotExist);
    EXPECT_EQ(gone.save(), 0);
    EXPECT_EQ(gone.save_content(), 0);
    EXPECT_EQ(Note::delete_by_id(gone.id), 0);
    EXPECT_EQ(Note::select().count(), 0);
    // DoesNotExist is not an engine error.
    try {
        Note::get_by_id(gone.id);
    } catch (const DatabaseError&) {
        ADD_FAILURE() << "DoesNotExist must not be a DatabaseError";
    } catch (const DoesNotExist&) {
    }
}

TEST_F(StoreTest, SaveWritesEveryFieldAndSaveContentOnlyContent)
{
    Category::create("root");
    const Category other = Category::create("other", 1);
    Note n = Note::create("old", "", 1);

    Note renamed = Note::get_by_id(n.id);
    renamed.name = "new";
    EXPECT_EQ(renamed.save(), 1);

    n.content = "typed";
    n.name = "stale name";
    n.parent_id = other.id;
    EXPECT_EQ(n.save_content(), 1);
    const Note read = Note::get_by_id(n.id);
    EXPECT_EQ(read.name, "new");
    EXPECT_EQ(read.parent_id, 1);
    EXPECT_EQ(read.content, std::optional<std::string>("typed"));

    Category c = Category::get_by_id(other.id);
    c.name = "renamed";
    EXPECT_EQ(c.save(), 1);
    EXPECT_EQ(Category::get_by_id(other.id).name, "renamed");
    EXPECT_EQ(Category::get_by_id(other.id).parent_id, std::optional<Id>(1));
}

TEST_F(StoreTest, DeletingADirectoryCascadesToItsNotesOnly)
{
    Category::create("root");
    const Category a = Category::create("a", 1);
    const Category b = Category::create("b", a.id);
    Note::create("in a", "", a.id);
    Note::create("in b", "", b.id);
    EXPECT_EQ(Category::delete_by_id(a.id), 1);
    EXPECT_EQ(Note::select().where(field::parent_id == a.id).count(), 0);
    EXPECT_EQ(Note::select().where(field::parent_id == b.id).count(), 1);
    EXPECT_EQ(Category::get_by_id(b.id).parent_id, std::optional<Id>(a.id));
}

TEST_F(StoreTest, ConstraintsAreIntegrityErrors)
{
    Category::create("root");
    EXPECT_THROW(Note::create("orphan", "", 999), IntegrityError);
    EXPECT_THROW(db.execute_sql(R"(INSERT INTO "category" ("parent_id") VALUES (1))"), IntegrityError);
}

TEST_F(StoreTest, SqlErrorsAreOperationalErrors)
{
    EXPECT_THROW(db.execute_sql("SELECT * FROM nowhere"), OperationalError);
}

TEST(Store, TextFileFailsAtFirstReadAsDatabaseError)
{
    TempWorkingDir dir;
    testing::write_file("db.dat", std::string(4096, 't'));
    EXPECT_NO_THROW(db.connect());
    try {
        db.create_tables({&Category::schema, &Note::schema});
        FAIL() << "a text file is no database";
    } catch (const OperationalError&) {
        FAIL() << "not a database is the base kind, not an operational error";
    } catch (const IntegrityError&) {
        FAIL() << "not a database is the base kind, not an integrity error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code() & 0xff, SQLITE_NOTADB);
        EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    }
}

TEST(Store, FileThatCannotBeOpenedIsOperationalAndStaysClosed)
{
    TempWorkingDir dir;
    std::filesystem::create_directory("db.dat"); // a directory cannot be opened as a file
    EXPECT_THROW(db.connect(), OperationalError);
    EXPECT_TRUE(db.is_closed());
}

TEST(Store, LockedFileWaitsThenFailsAsOperational)
{
    TempWorkingDir dir;
    db.create_tables({&Category::schema, &Note::schema});
    db.close();
    testing::ExclusiveLock lock("db.dat");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Category::select().count(), OperationalError);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(Store, ReadOnlyFileReadsButRefusesWrites)
{
    TempWorkingDir dir;
    db.create_tables({&Category::schema, &Note::schema});
    Category::create("root");
    db.close();
    ::chmod(dir.path().c_str(), 0755);
    ::chmod("db.dat", 0444);
    const int status = testing::run_unprivileged([] {
        testing::reset_program_db();
        if (Category::select().count() != 1)
            return 10;
        try {
            Category::create("more", 1);
            return 11;
        } catch (const OperationalError&) {
            return 0;
        }
    });
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace marlowen
