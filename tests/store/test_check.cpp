// The database check at start and the compaction, with the window's questions faked.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "store/check.h"
#include "store/models.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace marlowen {
namespace {

using testing::TempWorkingDir;
using testing::write_file;

// Records what the check showed, and answers the re-creation question from a script.
class ScriptedQuestions : public CheckQuestions {
public:
    // Answers are used front to back, one for each ask_recreate call; a default-constructed
    // instance has no script and so declines every question.
    explicit ScriptedQuestions(std::vector<bool> answers = {}) : answers_(std::move(answers)) {}

    void warn_not_writable() override { shown.push_back("permission"); }
    // Takes the next scripted answer and declines once the script is used up; with answers {true,
    // false}, the first call returns true and the second and any later call return false.
    bool ask_recreate() override
    {
        shown.push_back("corrupt?");
        if (answers_.empty())
            return false;
        const bool answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    // Only the latest message is kept, so a test can check one failure's text without knowing how
    // many came before.
    void report_recreate_failure(const std::string& message) override
    {
        shown.push_back("recreate failed");
        failure = message;
    }
    void close_forced() override { shown.push_back("close"); }

    // One tag per callback in call order, so a test can compare the whole sequence of questions
    // and reports at once.
    std::vector<std::string> shown;
    std::string failure;

private:
    std::vector<bool> answers_;
};

// Collects the names in the test directory that begin with "db.dat.corrupt-", the prefix the
// moved-aside files carry; the order is the directory's iteration order and is not sorted.
std::vector<std::string> backups(const TempWorkingDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("db.dat.corrupt-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// The state after a fresh file was built: the connection is open, there is exactly one category
// (id 1, named root, no parent), and there are no notes.
void expect_fresh_database()
{
    EXPECT_FALSE(db.is_closed());
    const Category root = Category::get_by_id(1);
    EXPECT_EQ(root.name, "root");
    EXPECT_FALSE(root.parent_id.has_value());
    EXPECT_EQ(Category::select().count(), 1);
    EXPECT_EQ(Note::select().count(), 0);
}

// Builds a valid file with the root category and one note "kept" under it, closes so everything is
// on disk, and returns the raw bytes for a later byte-for-byte comparison.
std::string intact_database_with_a_note()
{
    db.create_tables({&Category::schema, &Note::schema});
    Category::create("root");
    Note::create("kept", "text", 1);
    db.close();
    return testing::read_file("db.dat");
}

TEST(Check, MissingOrEmptyFileBecomesAFreshDatabase)
{
    // Runs the same expectations twice, once with no file and once with a zero-byte file, each
    // pass in its own temporary directory.
    for (bool empty_file : {false, true}) {
        SCOPED_TRACE(empty_file ? "zero bytes" : "no file");
        TempWorkingDir dir;
        if (empty_file)
            write_file("db.dat", "");
        ScriptedQuestions questions;
        EXPECT_EQ(check_database(db, questions), CheckOutcome::ready);
        EXPECT_TRUE(questions.shown.empty());
        expect_fresh_database();
    }
}

TEST(Check, IntactFileIsLeftAsItIs)
{
    TempWorkingDir dir;
    const std::string before = intact_database_with_a_note();
    testing::reset_program_db();
    ScriptedQuestions questions;
    EXPECT_EQ(check_database(db, questions), CheckOutcome::ready);
    EXPECT_TRUE(questions.shown.empty());
    db.close();
    // Equal bytes show that the check wrote nothing to an intact file.
    EXPECT_EQ(testing::read_file("db.dat"), before);
}

// The category table has rows but none with id 1; the root the check adds gets the largest id plus
// one, 5 + 1 = 6, so id 1 stays unused and lookups by it still fail.
TEST(Check, RowsWithoutIdOneGetAnotherRoot)
{
    TempWorkingDir dir;
    db.create_tables({&Category::schema, &Note::schema});
    db.execute_sql(R"(INSERT INTO "category" ("id", "name", "parent_id") VALUES (5, 'top', 1))");
    db.close();
    testing::reset_program_db();
    ScriptedQuestions questions;
    EXPECT_EQ(check_database(db, questions), CheckOutcome::ready);
    const auto roots = Category::select().where(field::name == std::string("root")).execute();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].id, 6);
    EXPECT_THROW(Category::get_by_id(1), Category::DoesNotExist);
}

// The file is made read-only and the checks run in an unprivileged child process, so the
// permission bits apply; each return code marks the step that failed, and 0 means every step
// passed.
TEST(Check, ReadOnlyIntactFileWarnsThenOpens)
{
    TempWorkingDir dir;
    intact_database_with_a_note();
    ::chmod(dir.path().c_str(), 0755);
    ::chmod("db.dat", 0444);
    const int status = testing::run_unprivileged([] {
        testing::reset_program_db();
        ScriptedQuestions questions;
        if (check_database(db, questions) != CheckOutcome::ready)
            return 10;
        if (questions.shown != std::vector<std::string>{"permission"})
            return 11;
        if (Note::select().count() != 1)
            return 12;
        // compact_database runs twice here; only the second result's message is checked against
        // cleanup_error_prefix.
        if (compact_database(db).ok)
            return 13; // compaction must fail on a file it cannot write
        if (compact_database(db).message.rfind(cleanup_error_prefix, 0) != 0)
            return 14;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// Plain text is no database, so the check asks; on a no it reports the close and returns closed,
// and leaves the file as it was with no backup.
TEST(Check, TextFileAnsweredNoClosesAndLeavesTheFile)
{
    TempWorkingDir dir;
    write_file("db.dat", "these are not the bytes of a database\n");
    ScriptedQuestions questions({false});
    EXPECT_EQ(check_database(db, questions), CheckOutcome::closed);
    EXPECT_EQ(questions.shown, (std::vector<std::string>{"corrupt?", "close"}));
    EXPECT_EQ(testing::read_file("db.dat"), "these are not the bytes of a database\n");
    EXPECT_TRUE(backups(dir).empty());
}

// An older backup with a fixed stamp already exists, and after a yes there must be two backups:
// exactly one holds the damaged text and the older one is unchanged. The move therefore never
// writes over an existing backup name.
TEST(Check, TextFileAnsweredYesIsMovedAsideNotDeleted)
{
    TempWorkingDir dir;
    write_file("db.dat", "old notes, damaged\n");
    write_file("db.dat.corrupt-19990101-000000", "an earlier backup\n");
    ScriptedQuestions questions({true});
    EXPECT_EQ(check_database(db, questions), CheckOutcome::ready);
    EXPECT_EQ(questions.shown, std::vector<std::string>{"corrupt?"});
    expect_fresh_database();
    const auto saved = backups(dir);
    ASSERT_EQ(saved.size(), 2u);
    int with_old_text = 0;
    for (const auto& name : saved)
        with_old_text += testing::read_file(name) == "old notes, damaged\n";
    EXPECT_EQ(with_old_text, 1);
    EXPECT_EQ(testing::read_file("db.dat.corrupt-19990101-000000"), "an earlier backup\n");
}

// Three files with different contents are moved aside in quick succession; three distinct names,
// each holding exactly one of the contents, show that no move reused a name.
TEST(Check, BackupNamesNeverCollide)
{
    TempWorkingDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        write_file("db.dat", "copy " + std::to_string(i));
        names.insert(move_aside("db.dat"));
        EXPECT_FALSE(std::filesystem::exists("db.dat"));
    }
    EXPECT_EQ(names.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [&](const std::string& n) { return testing::read_file(n) == "copy " + std::to_string(i); }),
                  1);
}

// The exclusive lock makes the file unusable; the check spends at least 4.5 seconds before it
// asks, and on a no it closes with the bytes unchanged.
TEST(Check, LockedFileAsksAndNoKeepsIt)
{
    TempWorkingDir dir;
    const std::string before = intact_database_with_a_note();
    testing::reset_program_db();
    testing::ExclusiveLock lock("db.dat");
    ScriptedQuestions questions({false});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check_database(db, questions), CheckOutcome::closed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    EXPECT_EQ(questions.shown, (std::vector<std::string>{"corrupt?", "close"}));
    EXPECT_EQ(testing::read_file("db.dat"), before);
}

// On a yes the locked file is still moved aside and a fresh one is built; once the lock is gone,
// the backup opens read-only and still holds the note "kept" with its text.
TEST(Check, LockedFileAnsweredYesKeepsTheNotesInTheBackup)
{
    TempWorkingDir dir;
    intact_database_with_a_note();
    testing::reset_program_db();
    auto lock = std::make_unique<testing::ExclusiveLock>("db.dat");
    ScriptedQuestions questions({true});
    EXPECT_EQ(check_database(db, questions), CheckOutcome::ready);
    expect_fresh_database();
    lock.reset(); // the other program lets go of the old file
    const auto saved = backups(dir);
    ASSERT_EQ(saved.size(), 1u);
    SQLite::Database backup(saved[0], SQLite::OPEN_READONLY);
    EXPECT_EQ(backup.execAndGet(R"(SELECT "content" FROM "note" WHERE "name" = 'kept')").getString(), "text");
}

// With the directory at 0555 the move aside must fail; the expected order is the write warning,
// the question, the failure report and then the close.
TEST(Check, FailedMoveReportsAndClosesWithTheFileUntouched)
{
    TempWorkingDir dir;
    write_file("db.dat", "damaged\n");
    ::chmod(dir.path().c_str(), 0555); // nobody may create or remove names here
    const int status = testing::run_unprivileged([] {
        testing::reset_program_db();
        ScriptedQuestions questions({true});
        if (check_database(db, questions) != CheckOutcome::closed)
            return 10;
        if (questions.shown != std::vector<std::string>{"permission", "corrupt?", "recreate failed", "close"})
            return 11;
        // The message must start with recreate_error_prefix and carry further text after it.
        if (questions.failure.rfind(recreate_error_prefix, 0) != 0 || questions.failure.size() <= std::strlen(recreate_error_prefix))
            return 12;
        return 0;
    });
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_file("db.dat"), "damaged\n");
    EXPECT_TRUE(backups(dir).empty());
}

TEST(Check, NestedRunThatFailsAgainAsksAgain)
{
    TempWorkingDir dir;
    // A pragma the engine rejects makes every opening fail, the nested one included.
    db.init("db.dat", {{"foreign_keys", "("}});
    ScriptedQuestions questions({true, false});
    EXPECT_EQ(check_database(db, questions), CheckOutcome::closed);
    EXPECT_EQ(questions.shown, (std::vector<std::string>{"corrupt?", "corrupt?", "close"}));
    EXPECT_EQ(backups(dir).size(), 1u);
}

// The path leads into a directory that does not exist, so the write test fails for a reason other
// than access; std::system_error leaves check_database before any question is shown.
TEST(Check, WriteTestFailureOtherThanAccessEscapes)
{
    TempWorkingDir dir;
    db.init("missing-directory/db.dat", {{"foreign_keys", "1"}});
    ScriptedQuestions questions;
    EXPECT_THROW(check_database(db, questions), std::system_error);
    EXPECT_TRUE(questions.shown.empty());
}

// 200 notes of 4000 bytes add about 800 KB of pages; deleting every note but id 1 leaves those
// pages free, so compaction must make the file smaller while "n0" survives.
TEST(Compaction, ShrinksAWritableFileAndKeepsRows)
{
    TempWorkingDir dir;
    ScriptedQuestions questions;
    ASSERT_EQ(check_database(db, questions), CheckOutcome::ready);
    for (int i = 0; i < 200; ++i)
        Note::create("n" + std::to_string(i), std::string(4000, 'x'), 1);
    db.execute_sql(R"(DELETE FROM "note" WHERE "id" > 1)");
    const auto before = std::filesystem::file_size("db.dat");
    const CleanupResult result = compact_database(db);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Database has been cleaned up successfully");
    EXPECT_LT(std::filesystem::file_size("db.dat"), before);
    EXPECT_EQ(Note::get_by_id(1).name, "n0");
}

} // namespace
} // namespace marlowen
