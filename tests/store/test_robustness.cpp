// The store under stress: writers killed mid-save leave whole notes, and awkward texts come back exact.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <cstdint>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "store/models.h"
#include "support/temp_dir.h"

namespace marlowen {
namespace {

using testing::TempWorkingDir;

// ---------------------------------------------------------------------------------------------
// A writer killed at random moments

constexpr int killed_note_count = 4;
constexpr int kill_rounds = 200;

// The text of a note at one generation: 64 KB or more (so it spans many overflow pages), its
// length changing from one generation to the next, with its stamp repeated throughout, so a row
// made of pages from two writes equals neither text.
std::string generation_text(int index, std::int64_t generation)
{
    const std::string stamp = "note " + std::to_string(index) + " generation " + std::to_string(generation) + "\n";
    const std::size_t size = 64 * 1024 + static_cast<std::size_t>(generation % 3) * 5000;
    std::string text;
    text.reserve(size + stamp.size());
    while (text.size() < size)
        text += stamp;
    text.resize(size);
    return text;
}

// The generation whose text this is exactly, or -1 for a text that is no generation's.
std::int64_t generation_of(int index, const std::string& text)
{
    const std::string head = "note " + std::to_string(index) + " generation ";
    if (text.compare(0, head.size(), head) != 0)
        return -1;
    const std::size_t end = text.find('\n', head.size());
    if (end == std::string::npos || end == head.size())
        return -1;
    const std::int64_t generation = std::stoll(text.substr(head.size(), end - head.size()));
    return generation_text(index, generation) == text ? generation : -1;
}

// What the writer tells the parent once a save has returned; smaller than PIPE_BUF, so a kill
// never leaves half a report in the pipe.
struct Committed {
    std::int32_t index;
    std::int64_t generation;
};

// The child: a connection of its own (the parent closed its own before forking), then saves
// through the program's store code until killed.
[[noreturn]] void save_forever(int report, std::array<std::int64_t, killed_note_count> generations,
                               const std::array<Id, killed_note_count>& ids, unsigned seed)
{
    try {
        db.init("db.dat", {{"foreign_keys", "1"}});
        std::mt19937 random(seed);
        for (;;) {
            const int index = static_cast<int>(random() % killed_note_count);
            Note note;
            note.id = ids[index];
            note.name = "note " + std::to_string(index);
            note.parent_id = 1;
            note.content = generation_text(index, generations[index] + 1);
            // Both ways the program writes a note: Ctrl+S (content alone) and a rename (every field).
            const int changed = random() % 4 == 0 ? note.save() : note.save_content();
            if (changed != 1)
                ::_exit(3);
            ++generations[index];
            const Committed done{index, generations[index]};
            if (::write(report, &done, sizeof done) != static_cast<ssize_t>(sizeof done))
                ::_exit(4);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// Kills and reaps the child however the round ends.
class Writer {
public:
    Writer(std::array<std::int64_t, killed_note_count> generations, const std::array<Id, killed_note_count>& ids,
           unsigned seed)
    {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(pipe_ends[0]);
            save_forever(pipe_ends[1], generations, ids, seed);
        }
        ::close(pipe_ends[1]);
        reports_ = pipe_ends[0];
    }
    ~Writer()
    {
        kill();
        ::close(reports_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Blocks until the writer has reported one save, or the time is up.
    bool wait_for_first_save(std::chrono::milliseconds timeout, Committed& first)
    {
        pollfd ready{reports_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1)
            return false;
        return ::read(reports_, &first, sizeof first) == static_cast<ssize_t>(sizeof first);
    }

    // SIGKILL, then the wait status.
    int kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

    // Every report still in the pipe, to its end (the writer is dead, so the pipe ends).
    std::vector<Committed> remaining_reports()
    {
        std::vector<Committed> reports;
        Committed report{};
        while (::read(reports_, &report, sizeof report) == static_cast<ssize_t>(sizeof report))
            reports.push_back(report);
        return reports;
    }

private:
    pid_t pid_ = -1;
    int reports_ = -1;
    int status_ = 0;
};

std::string integrity_check(const std::string& path)
{
    SQLite::Database other(path, SQLite::OPEN_READWRITE);
    SQLite::Statement check(other, "PRAGMA integrity_check");
    std::string result;
    while (check.executeStep())
        result += check.getColumn(0).getString();
    return result;
}

TEST(Robustness, WriterKilledAtRandomLeavesEveryNoteOldOrNew)
{
    TempWorkingDir dir;
    db.create_tables({&Category::schema, &Note::schema});
    Category::create("root");
    std::array<Id, killed_note_count> ids{};
    std::array<std::int64_t, killed_note_count> generations{};
    for (int i = 0; i < killed_note_count; ++i)
        ids[i] = Note::create("note " + std::to_string(i), generation_text(i, 0), 1).id;

    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    int kills_inside_a_write = 0; // the rollback journal was there at the kill
    int in_flight_found_written = 0;
    for (int round = 0; round < kill_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        db.close(); // the child must not inherit an open connection
        std::array<std::int64_t, killed_note_count> reported = generations;
        {
            Writer writer(generations, ids, static_cast<unsigned>(random()));
            Committed first{};
            ASSERT_TRUE(writer.wait_for_first_save(std::chrono::seconds(10), first)) << "the writer never saved";
            reported[first.index] = first.generation;
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            const int status = writer.kill();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the writer stopped by itself, status " << status;
            for (const Committed& report : writer.remaining_reports())
                reported[report.index] = report.generation;
        }
        if (std::filesystem::exists("db.dat-journal") && std::filesystem::file_size("db.dat-journal") > 0)
            ++kills_inside_a_write;

        ASSERT_EQ(integrity_check("db.dat"), "ok");
        int ahead = 0;
        for (int i = 0; i < killed_note_count; ++i) {
            const Note stored = Note::get_by_id(ids[i]);
            ASSERT_TRUE(stored.content.has_value());
            EXPECT_EQ(stored.name, "note " + std::to_string(i));
            const std::int64_t generation = generation_of(i, *stored.content);
            ASSERT_NE(generation, -1) << "note " << i << " holds a text no save wrote (" << stored.content->size()
                                      << " bytes)";
            // The last reported save, or the one that was under way when the writer died.
            ASSERT_TRUE(generation == reported[i] || generation == reported[i] + 1)
                << "note " << i << " at generation " << generation << ", last reported " << reported[i];
            if (generation == reported[i] + 1)
                ++ahead;
            generations[i] = generation;
        }
        ASSERT_LE(ahead, 1) << "only one save is ever under way";
        in_flight_found_written += ahead;
    }
    // Unless some kills hit a save in progress, the rounds above proved nothing.
    EXPECT_GT(kills_inside_a_write, kill_rounds / 10);
    std::cout << "[          ] " << kills_inside_a_write << " of " << kill_rounds
              << " kills left a rollback journal; " << in_flight_found_written
              << " in-flight saves were found complete\n";
}

// ---------------------------------------------------------------------------------------------
// Awkward names and texts, through every path that writes or reads them

struct AwkwardText {
    const char* label;
    std::string text;
};

std::vector<AwkwardText> awkward_texts()
{
    std::string controls;
    for (char c = 1; c < 0x20; ++c)
        controls += c;
    controls += '\x7f';
    std::string large_mixed;
    const std::string chunk = "x 'a' \"b\" ; -- 🙂 مرحبا \r\n";
    while (large_mixed.size() < 1024 * 1024)
        large_mixed += chunk;
    return {
        {"embedded NUL", std::string("before\0after", 12)},
        {"NUL alone", std::string(1, '\0')},
        {"NUL at the end", std::string("end\0", 4)},
        {"every other control character", controls},
        {"carriage returns", "a\rb\r\nc"},
        {"SQL that would end the statement", "x'); DELETE FROM \"note\"; DELETE FROM \"category\"; --"},
        {"parameter markers and wildcards", "?1 ?2 :name @name $name %_"},
        {"emoji sequences", "👩‍👩‍👧‍👦 🇫🇷 👍🏽 🏳️‍🌈"},
        {"right to left with direction marks", "\u202Bשלום עולם\u202C \u200Fمرحبا بالعالم\u200F \u202Eevil.exe"},
        {"combining marks, byte-order mark, line separators", "\uFEFFe\u0301 \u2028 \u2029 \U0010FFFD"},
        {"bytes that are not UTF-8", "\xff\xfe\xed\xa0\x80\xc0\x80"},
        {"1 MB of quotes, emoji and Arabic", large_mixed},
        {"1 MB of one letter", std::string(1024 * 1024, 'z')},
    };
}

// Test names and failures name the case, not its megabyte of text.
void PrintTo(const AwkwardText& text, std::ostream* out) { *out << text.label; }

// Equal bytes, or where they part: a truncation at a NUL shows as its offset and the sizes.
::testing::AssertionResult same_bytes(const std::optional<std::string>& got, const std::string& want)
{
    if (!got)
        return ::testing::AssertionFailure() << "got NULL, want " << want.size() << " bytes";
    if (*got == want)
        return ::testing::AssertionSuccess();
    const auto parted = std::mismatch(got->begin(), got->end(), want.begin(), want.end());
    return ::testing::AssertionFailure() << "got " << got->size() << " bytes, want " << want.size()
                                         << "; they part at byte " << (parted.first - got->begin());
}

class AwkwardTexts : public ::testing::TestWithParam<AwkwardText> {
protected:
    void SetUp() override
    {
        db.create_tables({&Category::schema, &Note::schema});
        Category::create("root");
    }
    TempWorkingDir dir;
};

// What another program reading the file finds: the stored bytes and their type.
std::pair<std::string, std::string> stored_bytes(const char* table, const char* column, Id id)
{
    SQLite::Database other("db.dat", SQLite::OPEN_READONLY);
    SQLite::Statement query(other, std::string("SELECT CAST(\"") + column + "\" AS BLOB), typeof(\"" + column
                                       + "\") FROM \"" + table + "\" WHERE \"id\" = ?");
    query.bind(1, id);
    if (!query.executeStep())
        return {};
    return {query.getColumn(0).getString(), query.getColumn(1).getString()};
}

TEST_P(AwkwardTexts, DirectoryNameIsStoredReadAndFoundExactly)
{
    const std::string& name = GetParam().text;
    const Category made = Category::create(name, 1);
    EXPECT_TRUE(same_bytes(Category::get_by_id(made.id).name, name));
    const auto [bytes, type] = stored_bytes("category", "name", made.id);
    EXPECT_TRUE(same_bytes(bytes, name));
    EXPECT_EQ(type, "text");
    // The duplicate-name checks bind the name: equality, and lower() of the stored name, which
    // leaves a name without A to Z as it is (NUL and all).
    EXPECT_EQ(Category::select().where(field::parent_id == 1, field::name == name).count(), 1);
    EXPECT_EQ(Category::select().where(field::parent_id == 1, Lower(field::name) == name).count(),
              name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos ? 1 : 0);

    Category renamed = Category::get_by_id(made.id);
    renamed.name = name + name;
    EXPECT_EQ(renamed.save(), 1);
    EXPECT_TRUE(same_bytes(Category::get_by_id(made.id).name, name + name));
    EXPECT_EQ(Category::select().count(), 2) << "the statement ran as written, nothing more";
}

TEST_P(AwkwardTexts, NoteNameAndContentAreStoredAndReadExactly)
{
    const std::string& text = GetParam().text;
    const Note made = Note::create(text, text, 1);
    Note read = Note::get_by_id(made.id);
    EXPECT_TRUE(same_bytes(read.name, text));
    EXPECT_TRUE(same_bytes(read.content, text));
    const auto [bytes, type] = stored_bytes("note", "content", made.id);
    EXPECT_TRUE(same_bytes(bytes, text));
    EXPECT_EQ(type, "text");

    // Ctrl+S writes content alone; a rename writes every field.
    read.content = "<" + text + ">";
    EXPECT_EQ(read.save_content(), 1);
    EXPECT_TRUE(same_bytes(Note::get_by_id(made.id).content, "<" + text + ">"));
    read.name = text + "!";
    EXPECT_EQ(read.save(), 1);

    std::vector<std::string> listed;
    for (const auto& row : Note::select().where(field::parent_id == 1).order_by(field::name))
        listed.push_back(row.name);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(same_bytes(listed.front(), text + "!"));
    EXPECT_TRUE(same_bytes(Note::get(field::name == text + "!").content, "<" + text + ">"));
    EXPECT_EQ(Category::select().count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Store, AwkwardTexts, ::testing::ValuesIn(awkward_texts()),
                         [](const ::testing::TestParamInfo<AwkwardText>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace marlowen
