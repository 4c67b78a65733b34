// The store: schema, connection settings, queries, row operations and the error family.
#include <functional>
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

// dir is a member, so the temporary directory exists before SetUp creates both tables inside it.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { db.create_tables({&Category::schema, &Note::schema}); }
    TempWorkingDir dir;
};

// What another program reading the file sees: a plain connection of its own.
std::vector<std::string> schema_sql(const std::string& path)
{
    // A separate read-only connection reads sqlite_master in rowid order, which is the order the
    // statements were created.
    SQLite::Database other(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(other, "SELECT sql FROM sqlite_master ORDER BY rowid");
    std::vector<std::string> statements;
    while (query.executeStep())
        statements.push_back(query.getColumn(0).getString());
    return statements;
}

// The schemas are passed in reverse order and must still yield category before note; the second
// call must add nothing, which leaves exactly the two tables and the index on note.parent_id.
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
    // Closing first lets the other connection see everything that was written.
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

// connect returns true when it opens, and a second call raises OperationalError with that text.
// close returns true when it closed something and false when the connection was already closed.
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

// Ids come from the engine's row numbering: the first row in an empty table gets 1 and the next
// gets 2.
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

// An empty string is stored as "" and nullopt as NULL, so reading back tells the two apart.
TEST_F(StoreTest, CreateWritesOnlyTheGivenFields)
{
    Category::create("root");
    const Note given = Note::create("a", std::string(), 1);
    const Note without = Note::create("b", std::nullopt, 1);
    EXPECT_EQ(Note::get_by_id(given.id).content, std::optional<std::string>(""));
    EXPECT_FALSE(Note::get_by_id(without.id).content.has_value());
}

// Long, padded, quoted, non-ASCII and control-character texts come back byte for byte, and the
// final count shows that the quoted text ran as no statement.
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

// Sorting uses the engine's default binary comparison, so "Banana" comes before "apple". Several
// conditions in one where, or chained where calls, combine with AND, as the counts 1 and 0 show.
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
    // lower() folds only ASCII letters. lower("Work") is "work", so "Work" matches nothing.
    // lower("Été") stays "Été", so "Été" and "été" each match one row, and "ÉTÉ" matches none.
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

// Once the row is deleted, get_by_id throws, save and save_content report 0 rows written instead
// of throwing, and a second delete also returns 0.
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
        // The DatabaseError handler comes first, so it would take the exception if DoesNotExist
        // derived from DatabaseError.
        Note::get_by_id(gone.id);
    } catch (const DatabaseError&) {
        ADD_FAILURE() << "DoesNotExist must not be a DatabaseError";
    } catch (const DoesNotExist&) {
    }
}

// save writes every field of the object; save_content writes only content, even when the object's
// name and parent are stale.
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
    // The read that follows shows the name from the other copy and parent 1, not n's stale name or
    // other.id.
    EXPECT_EQ(n.save_content(), 1);
    const Note read = Note::get_by_id(n.id);
    EXPECT_EQ(read.name, "new");
    EXPECT_EQ(read.parent_id, 1);
    EXPECT_EQ(read.content, std::optional<std::string>("typed"));

    // Saving a renamed category keeps its parent 1.
    Category c = Category::get_by_id(other.id);
    c.name = "renamed";
    EXPECT_EQ(c.save(), 1);
    EXPECT_EQ(Category::get_by_id(other.id).name, "renamed");
    EXPECT_EQ(Category::get_by_id(other.id).parent_id, std::optional<Id>(1));
}

// The row a save may write: the engine gives a new row the largest id plus one, so after a
// delete the same id can name another note.
TEST_F(StoreTest, SaveContentByKeyWritesOnlyWhileTheRowKeepsItsDirectoryAndName)
{
    // Each case has a label, the change made between opening and saving, and the number of rows
    // the save must write.
    struct Case {
        const char* name;
        std::function<void(const Note& opened)> meanwhile;
        int written;
    };
    const Case cases[] = {
        {"the row as it was opened", [](const Note&) {}, 1},
        {"the row deleted", [](const Note& n) { Note::delete_by_id(n.id); }, 0},
        {"its id taken by a new note in another directory",
         [](const Note& n) {
             Note::delete_by_id(n.id);
             // After the largest id is deleted, the next note gets that id again (largest plus
             // one), here in root instead of work.
             ASSERT_EQ(Note::create("fresh", "", 1).id, n.id);
         },
         0},
        {"its id taken by a note of the same name elsewhere",
         [](const Note& n) {
             Note::delete_by_id(n.id);
             // Same id and same name, but the reused row sits in root, so a match on id and name
             // alone would still be wrong.
             ASSERT_EQ(Note::create(n.name, "", 1).id, n.id);
         },
         0},
        {"renamed by another program",
         [](const Note& n) { db.execute_sql("UPDATE note SET name = 'other' WHERE id = " + std::to_string(n.id)); }, 0},
    };
    Category::create("root");
    const Category work = Category::create("work", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty note table, so the opened note is always the one with the
        // largest id.
        db.execute_sql("DELETE FROM note");
        Note::create("first", "kept", work.id);
        const Note opened = Note::create("old", "old text", work.id); // the largest id
        c.meanwhile(opened);
        const std::vector<Note> before = Note::select().execute();
        Note typed;
        typed.content = "typed";
        // A Note built only to carry content saves by the opened key; only the untouched case
        // expects one row written.
        EXPECT_EQ(typed.save_content(opened.key()), c.written);
        for (const Note& row : before) {
            // Only the opened row in the untouched case may hold "typed"; every other row must
            // keep the content it had before the save.
            const bool written_here = c.written == 1 && row.id == opened.id;
            EXPECT_EQ(Note::get_by_id(row.id).content, written_here ? std::optional<std::string>("typed") : row.content)
                << "note " << row.name;
        }
    }
}

// The list's query reads ids and names only; a record without content has no content field.
TEST_F(StoreTest, SelectNamesReadsIdsAndNamesWhereAndInOrder)
{
    Category::create("root");
    const Category work = Category::create("work", 1);
    const Note a = Note::create("a", std::string(1000, 'x'), work.id);
    const Note b = Note::create("B", std::nullopt, work.id);
    Note::create("elsewhere", "", 1);
    std::vector<std::pair<Id, std::string>> listed;
    for (const NoteName& row : Note::select_names().where(field::parent_id == work.id).order_by(field::name))
        listed.emplace_back(row.id, row.name);
    // "B" sorts before "a" by character code, and the note with NULL content lists like any other.
    EXPECT_EQ(listed, (std::vector<std::pair<Id, std::string>>{{b.id, "B"}, {a.id, "a"}}));
    // count applies the same where filter as the listing.
    EXPECT_EQ(Note::select_names().where(field::parent_id == work.id).count(), 2);
}

// A table that lacks one of the models' columns: the engine must not take the quoted column
// name for a text and hand it back as every row's value.
TEST(Store, AMissingColumnFailsTheQueryInsteadOfYieldingItsName)
{
    // Each case gives a table definition, a query that must fail on it, and the column the error
    // must name.
    struct Case {
        const char* name;
        const char* tables;
        std::function<void()> query;
        const char* column;
    };
    const char* const whole_category =
        R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER);
           INSERT INTO category VALUES (1, 'root', NULL);)";
    const Case cases[] = {
        {"category without name",
         R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "parent_id" INTEGER);
            INSERT INTO category VALUES (1, NULL);)",
         [] { Category::select().where(field::id == 1).execute(); }, "name"},
        {"category without parent_id",
         R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL);
            INSERT INTO category VALUES (1, 'root');)",
         [] { Category::select().execute(); }, "parent_id"},
        {"note without content",
         R"(CREATE TABLE "note" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER NOT NULL);
            INSERT INTO note VALUES (1, 'plan', 1);)",
         [] { Note::get_by_id(1); }, "content"},
    };
    // Each case uses its own directory. The inner block closes the plain connection before the
    // query runs, so the file holds the tables.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkingDir dir;
        {
            SQLite::Database other("db.dat", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec(c.tables);
            // Note cases also need a complete category table; a label starting with "note" selects
            // that.
            if (std::string(c.name).rfind("note", 0) == 0)
                other.exec(whole_category);
        }
        try {
            c.query();
            ADD_FAILURE() << "the query succeeded on a table without " << c.column;
        } catch (const DatabaseError& e) {
            // The error text names the missing column exactly.
            EXPECT_EQ(std::string(e.what()), std::string("no such column: ") + c.column);
        }
        // Drops the connection to this case's file before the next case opens another.
        db.close();
    }
    // The list's query needs no content, so such a note still lists.
    TempWorkingDir dir;
    {
        SQLite::Database other("db.dat", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec(whole_category);
        other.exec(cases[2].tables);
    }
    // select_names runs against the note table that has no content column and still returns its
    // one row.
    const std::vector<NoteName> listed = Note::select_names().execute();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "plan");
    db.close();
}

// Deleting category a cascades to its notes only. Subcategory b stays with parent_id a.id, because
// category.parent_id has no foreign key.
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

// A parent of 999 breaks the foreign key, and a category with no name breaks NOT NULL; both must
// be IntegrityError.
TEST_F(StoreTest, ConstraintsAreIntegrityErrors)
{
    Category::create("root");
    EXPECT_THROW(Note::create("orphan", "", 999), IntegrityError);
    EXPECT_THROW(db.execute_sql(R"(INSERT INTO "category" ("parent_id") VALUES (1))"), IntegrityError);
}

// An unknown table is an OperationalError.
TEST_F(StoreTest, SqlErrorsAreOperationalErrors)
{
    EXPECT_THROW(db.execute_sql("SELECT * FROM nowhere"), OperationalError);
}

// connect on a 4096-byte text file does not throw; the first statement then fails. The handlers
// list the subclasses first, so only a base DatabaseError reaches the last one, and masking with
// 0xff takes the primary result code, which must be SQLITE_NOTADB.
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
    // The open must fail with OperationalError and leave the connection closed.
    std::filesystem::create_directory("db.dat"); // a directory cannot be opened as a file
    EXPECT_THROW(db.connect(), OperationalError);
    EXPECT_TRUE(db.is_closed());
}

// With the file exclusively locked by another holder, the count must fail with OperationalError
// after at least 4.5 seconds and within 15.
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

// The read-only file is opened in an unprivileged child, so the permission bits apply; a read must
// succeed and a write must raise OperationalError, and 0 means both held.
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
