// The database check as the frame runs it at start, with its boxes, and the compaction command.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/weakref.h>

#include <SQLiteCpp/Database.h>

#include "store/check.h"
#include "store/models.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "ui/support/expect_dialogs.h"
#include "ui/support/gui_test.h"

namespace marlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ExclusiveLock;
using testing::ExpectMessage;
using testing::FrameFixture;
using testing::pump;
using testing::read_file;
using testing::reset_program_db;
using testing::send_menu;
using testing::TempWorkingDir;
using testing::write_file;
using testing::yield_until;

// Written as db.dat, this readable text cannot be opened as a database, so the check treats the
// file as damaged; later it is compared byte for byte with db.dat to show the file was left
// untouched.
const std::string not_a_database = "These are not the notes you are looking for.\n";

// A message box as the check showed it, and what its parent looked like at that moment.
struct SeenBox {
    // The message text as UTF-8, kept whole, so a prefix or suffix can be compared later.
    std::string message;
    std::string caption;
    long style = 0;
    // Only compared with the frame's address, never dereferenced; the frame may be deleted by the
    // time the boxes are checked.
    const wxWindow* parent = nullptr;
    bool parent_shown = false;
    // True only when the parent is an Application whose panel already exists, that is, when the
    // window had been built before the box appeared.
    bool parent_had_controls = false;
};

// Answers a message box and notes what it showed; the frame is still under construction
// then, so the parent is compared with it afterwards.
class AnswerBox : public wxExpectModalBase<wxMessageDialog, AnswerBox> {
public:
    // `seen` must outlive every dialog this expectation answers, since each answered box is
    // appended to it.
    AnswerBox(int answer, std::vector<SeenBox>* seen) : answer_(answer), seen_(seen) {}

protected:
    // Records the box's text, caption, style and parent state before returning `answer_` as the
    // button pressed, so the test can inspect the box after the frame's constructor has returned.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        // Null when the box has no parent or its parent is not an Application; either way
        // parent_had_controls is then recorded as false.
        const auto* frame = dynamic_cast<const Application*>(dialog->GetParent());
        seen_->push_back({dialog->GetMessage().utf8_string(), dialog->GetCaption().utf8_string(),
                          dialog->GetMessageDialogStyle(), dialog->GetParent(),
                          dialog->GetParent() && dialog->GetParent()->IsShown(), frame && frame->panel});
        return answer_;
    }

private:
    int answer_;
    std::vector<SeenBox>* seen_;
};

// wxMessageDialog adds OK to a style that names no button.
long shown_style(long style) { return (style & (wxYES | wxOK)) ? style : style | wxOK; }

// One expected box, in the order the check shows them.
struct Box {
    std::string message; // the whole text, or its fixed start when `prefix`
    std::string caption;
    long style;
    // Set for boxes whose text ends with a system error message that changes with the errno.
    bool prefix = false;
};

// It names no button, so shown_style expects wxICON_ERROR | wxCENTER | wxOK on the dialog.
const Box permission_box{permission_message, permission_caption, wxICON_ERROR | wxCENTER};
// It already names Yes and No, so shown_style leaves this style as it is.
const Box corrupt_question{corrupt_message, corrupt_caption, wxYES | wxNO | wxCENTER};
// A prefix match: the rest of the message is the system's text, which later tests check on its
// own.
const Box recreate_error_box{recreate_error_prefix, error_caption, wxICON_ERROR | wxCENTER, true};

// Checks the boxes in the order they were shown; one box too many or too few fails at once, before
// any index is read.
void expect_boxes(const std::vector<SeenBox>& seen, const std::vector<Box>& expected, const wxWindow* frame)
{
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Boxes are numbered from 1 in the failure trace, beside the caption expected.
        SCOPED_TRACE("box " + std::to_string(i + 1) + ": " + expected[i].caption);
        // substr(0, n) with n past the end returns the whole message rather than throwing, so a
        // message shorter than the prefix simply fails the comparison.
        if (expected[i].prefix)
            EXPECT_EQ(seen[i].message.substr(0, expected[i].message.size()), expected[i].message);
        else
            EXPECT_EQ(seen[i].message, expected[i].message);
        EXPECT_EQ(seen[i].caption, expected[i].caption);
        // For example, permission_box expects wxICON_ERROR | wxCENTER, so the seen style must be
        // wxICON_ERROR | wxCENTER | wxOK.
        EXPECT_EQ(seen[i].style, shown_style(expected[i].style));
        // wx gives a modal dialog no parent while the parent asked for is hidden, as the frame is
        // during the check; any other window would be a wrong parent.
        EXPECT_TRUE(seen[i].parent == frame || seen[i].parent == nullptr) << "parent " << seen[i].parent;
        EXPECT_FALSE(seen[i].parent_shown) << "the check runs before the frame is shown";
        EXPECT_FALSE(seen[i].parent_had_controls) << "the check runs before the window is built";
    }
}

// The real frame, built as start-up builds it (shown unless the check closed it), held
// only while it lives: a forced close has the toolkit delete it at idle time.
class StartedFrame {
public:
    // `prepare` runs before the frame exists, so the files it writes and the directory it moves to
    // are what the check finds inside the Application constructor.
    explicit StartedFrame(const std::function<void()>& prepare = {})
    {
        if (prepare)
            prepare();
        // The check runs inside this constructor; the toolkit, not this object, owns and deletes
        // the frame.
        auto* frame = new Application(nullptr, "Marlowen");
        // A plain pointer kept for address comparisons only; it stays set after the frame is
        // deleted, unlike `frame_`.
        address_ = frame;
        frame_ = frame;
        // A frame the check closed is already scheduled for deletion and must not be shown.
        if (!frame->closed_by_check())
            frame->Show();
    }
    // Members are destroyed after this body, so the pump lets idle-time deletion finish while
    // `dir_` still exists.
    ~StartedFrame()
    {
        if (frame_)
            frame_->Destroy(); // a frame the check closed is already scheduled: no second time
        pump(20ms);
    }
    StartedFrame(const StartedFrame&) = delete;
    StartedFrame& operator=(const StartedFrame&) = delete;

    // The weak reference turns null when the toolkit deletes the frame, so callers must check for
    // null.
    Application* get() const { return frame_.get(); }    // null once deleted
    const wxWindow* address() const { return address_; } // for comparing only
    const TempWorkingDir& dir() const { return dir_; }

private:
    TempWorkingDir dir_;
    wxWeakRef<Application> frame_;
    const wxWindow* address_ = nullptr;
};

// A directory of its own under /tmp, seen elsewhere through a bind mount. As root every
// file mode is writable, so a read-only mount is what makes a file really read-only.
class BoundDir {
public:
    // Creates a unique directory with `source` and `view` inside; mkdtemp replaces the X's in
    // place, so it needs the writable buffer of `pattern`.
    BoundDir()
    {
        std::string pattern = (fs::temp_directory_path() / "marlowen-mount-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directories(source());
        fs::create_directories(view());
    }
    // Unmounts in reverse order so a mount made over another goes first; MNT_DETACH detaches even
    // a mount still in use.
    ~BoundDir()
    {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        // Errors are ignored because a destructor must not throw; a failed removal only leaves a
        // directory behind under /tmp.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    BoundDir(const BoundDir&) = delete;
    BoundDir& operator=(const BoundDir&) = delete;

    fs::path source() const { return root_ / "source"; }
    fs::path view() const { return root_ / "view"; }

    // `view` shows `source`, read-only.
    void bind_source_read_only()
    {
        // On Linux a bind mount ignores a read-only flag on its first mount, so the view is made
        // read-only by a second remount call.
        bind(source(), view());
        if (::mount(nullptr, view().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            throw std::runtime_error(std::string("read-only remount failed: ") + std::strerror(errno));
    }
    // The file `target` in `view` is `file` of `source`, mounted over it.
    void bind_file(const std::string& file, const std::string& target)
    {
        // A file bind mount needs an existing file to cover, so an empty one is written there
        // first.
        write_file(view() / target, std::string());
        bind(source() / file, view() / target);
    }

private:
    // Records the target only after a successful mount, so the destructor unmounts only what was
    // really mounted.
    void bind(const fs::path& from, const fs::path& to)
    {
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error(std::string("bind mount failed: ") + std::strerror(errno));
        mounts_.push_back(to);
    }

    fs::path root_;
    std::vector<fs::path> mounts_;
};

// Works in `dir` with the program's database object set up for its db.dat.
void work_in(const fs::path& dir)
{
    // The program opens db.dat by a relative path, so the directory must change before the
    // database object is reset.
    fs::current_path(dir);
    reset_program_db();
}

// A store with its root row (named as given) and one directory.
void write_store(const std::string& root_name = "root")
{
    // The root row is created first so it is row 1, which the `work` row names as its parent.
    db.create_tables({&Category::schema, &Note::schema});
    Category::create(root_name);
    const Category work = Category::create("work", 1);
    Note::create("plan", std::string("step one"), work.id);
    // Closed so the frame's own start-up opens the file afresh and runs its check on it.
    db.close();
}

// rfind with start position 0 is a starts-with test: it keeps files whose names begin with
// db.dat.corrupt-.
std::vector<fs::path> backups_in(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("db.dat.corrupt-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// Labels of the root item's direct children only, in the order the tree shows them.
std::vector<std::string> top_level_labels(Application& frame)
{
    std::vector<std::string> labels;
    for (const TreeItem& item : frame.notetree->GetChildren(frame.notetree->GetRootItem()))
        labels.push_back(frame.notetree->GetItemText(item).utf8_string());
    return labels;
}

// A read-only but intact store: the check warns once, the window still opens on the data, and
// compaction reports the engine's refusal.
TEST(StartupCheck, ReadOnlyIntactFileWarnsThenTheWindowOpensAndCompactionFails)
{
    BoundDir bound;
    std::string before;
    std::vector<SeenBox> seen;
    std::optional<StartedFrame> started;
    // The store is written through `source`, its bytes are recorded, and the program then works
    // through the read-only `view` of the same files.
    wxTEST_DIALOG(started.emplace([&] {
        work_in(bound.source());
        write_store();
        before = read_file("db.dat");
        bound.bind_source_read_only();
        work_in(bound.view());
        // ASSERT inside this lambda only leaves the lambda, but the failure is still recorded for
        // the test.
        ASSERT_NE(::access("db.dat", W_OK), 0) << "the mount must refuse writes, root or not";
    }),
                  AnswerBox(wxID_OK, &seen));
    // Only the permission warning appears; answered OK, start-up goes on.
    expect_boxes(seen, {permission_box}, started->address());

    Application* frame = started->get();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->closed_by_check());
    ASSERT_NE(frame->panel, nullptr) << "the window is built after the warning";
    EXPECT_TRUE(frame->IsShown());
    // The root's single child shows that the store was read despite the read-only mount.
    EXPECT_EQ(top_level_labels(*frame), std::vector<std::string>({"work"}));

    // The compaction error carries the engine's own message after the fixed prefix, in a box
    // parented to the panel.
    wxTEST_DIALOG(send_menu(frame, frame->dbcleanup->GetId()),
                  ExpectMessage(std::string(cleanup_error_prefix) + "attempt to write a readonly database", "Error",
                                wxICON_ERROR | wxCENTER, wxID_OK, frame->panel));
    // Comparing bytes shows the failed compaction wrote nothing.
    EXPECT_EQ(read_file("db.dat"), before);
}

TEST(StartupCheck, TextFileAnsweredYesIsMovedAsideAndTheWindowOpensOnAFreshStore)
{
    std::vector<SeenBox> seen;
    std::optional<StartedFrame> started;
    // Yes to the corruption question moves db.dat aside and starts a new store.
    wxTEST_DIALOG(started.emplace([] { write_file("db.dat", not_a_database); }), AnswerBox(wxID_YES, &seen));
    expect_boxes(seen, {corrupt_question}, started->address());

    Application* frame = started->get();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->closed_by_check());
    ASSERT_NE(frame->panel, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(top_level_labels(*frame).empty());

    // Exactly one backup, and it must hold the old text unchanged.
    const auto backups = backups_in(started->dir().path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read_file(backups[0]), not_a_database) << "the old file is kept beside, as it was";
    // The fresh store holds only the root row: id 1, named root, with no parent.
    const auto rows = Category::select().execute();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].name, "root");
    EXPECT_FALSE(rows[0].parent_id);
}

TEST(StartupCheck, TextFileAnsweredNoClosesTheFrameBeforeTheWindowIsBuilt)
{
    std::vector<SeenBox> seen;
    std::optional<StartedFrame> started;
    // No to the question closes the frame from inside its constructor.
    wxTEST_DIALOG(started.emplace([] { write_file("db.dat", not_a_database); }), AnswerBox(wxID_NO, &seen));
    expect_boxes(seen, {corrupt_question}, started->address());

    Application* frame = started->get();
    // The toolkit deletes a forcibly closed frame at idle time, so the frame still exists right
    // after construction.
    ASSERT_NE(frame, nullptr) << "deleted at idle time, not inside the constructor";
    EXPECT_TRUE(frame->closed_by_check());
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame)) << "closed with force";
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame->panel, nullptr);
    EXPECT_EQ(frame->notetree, nullptr);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    // yield_until runs the event loop until the weak reference turns null, which happens when the
    // toolkit deletes the frame.
    EXPECT_TRUE(yield_until([&] { return started->get() == nullptr; })) << "the frame must go, so the program ends";

    // Answering No leaves db.dat unchanged and makes no backup.
    EXPECT_EQ(read_file("db.dat"), not_a_database);
    EXPECT_TRUE(backups_in(started->dir().path()).empty());
}

// A directory table that lacks one of the model's columns is a damaged store, not a tree of
// directories named after the missing column.
TEST(StartupCheck, ACategoryTableWithoutOneOfItsColumnsBringsTheQuestion)
{
    // Each case builds a category table without the column named in `missing`, next to an intact
    // note table.
    struct Case {
        const char* missing;
        const char* table;
    };
    const Case cases[] = {
        {"name", R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "parent_id" INTEGER);
                    INSERT INTO category VALUES (1, NULL); INSERT INTO category VALUES (2, 1);)"},
        {"parent_id", R"(CREATE TABLE "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL);
                         INSERT INTO category VALUES (1, 'root'); INSERT INTO category VALUES (2, 'work');)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("without ") + c.missing);
        std::string before;
        std::vector<SeenBox> seen;
        std::optional<StartedFrame> started;
        wxTEST_DIALOG(started.emplace([&] {
            {
                // The inner scope closes this connection before the file's bytes are read and
                // before the frame opens it.
                SQLite::Database other("db.dat", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                other.exec(c.table);
                // The note table is built from the model's own schema, so the category table is
                // the only damaged one.
                other.exec(Note::schema.statements[0]);
                other.exec(Note::schema.statements[1]);
            }
            before = read_file("db.dat");
        }),
                      AnswerBox(wxID_NO, &seen));
        expect_boxes(seen, {corrupt_question}, started->address());
        Application* frame = started->get();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->closed_by_check());
        EXPECT_EQ(frame->panel, nullptr) << "no window over a damaged store";
        EXPECT_TRUE(yield_until([&] { return started->get() == nullptr; }));
        // Closes the program's connection before the file is read back.
        db.close();
        EXPECT_TRUE(read_file("db.dat") == before) << "No leaves the file as it was";
    }
}

// The move aside refused by the system: the box carries the system's own text.
TEST(StartupCheck, AFailedMoveShowsTheSystemsErrorAndClosesWithTheFileLeftAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(BoundDir&)> arrange; // leaves the working directory where db.dat is
        std::vector<Box> leading;               // boxes before the re-creation error
        // The errno whose strerror text must end the last box.
        int error;
    };
    // A read-only mount makes renaming db.dat fail with EROFS, and the permission warning comes
    // first because the file cannot be written; a file that is itself a mount point cannot be
    // renamed and gives EBUSY.
    const Case cases[] = {
        {"a read-only directory",
         [](BoundDir& bound) {
             write_file(bound.source() / "db.dat", not_a_database);
             bound.bind_source_read_only();
             work_in(bound.view());
         },
         {permission_box, corrupt_question},
         EROFS},
        {"a db.dat that is a mount point",
         [](BoundDir& bound) {
             write_file(bound.source() / "held", not_a_database);
             bound.bind_file("held", "db.dat");
             work_in(bound.view());
         },
         {corrupt_question},
         EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundDir bound;
        std::vector<SeenBox> seen;
        std::optional<StartedFrame> started;
        {
            // The permission box is answered OK, the question Yes, the error box OK.
            std::vector<int> answers;
            // The answers follow the leading boxes, for example {OK, Yes} for the read-only case;
            // the error box always gets OK, so that case needs three expectations.
            for (const Box& box : c.leading)
                answers.push_back(box.caption == corrupt_caption ? wxID_YES : wxID_OK);
            // wxTEST_DIALOG takes a fixed list of expectations, hence one branch for each number
            // of leading boxes.
            if (answers.size() == 2) {
                wxTEST_DIALOG(started.emplace([&] { c.arrange(bound); }), AnswerBox(answers[0], &seen),
                              AnswerBox(answers[1], &seen), AnswerBox(wxID_OK, &seen));
            } else {
                wxTEST_DIALOG(started.emplace([&] { c.arrange(bound); }), AnswerBox(answers[0], &seen),
                              AnswerBox(wxID_OK, &seen));
            }
        }
        std::vector<Box> expected = c.leading;
        expected.push_back(recreate_error_box);
        expect_boxes(seen, expected, started->address());
        // Repeated here because a failed ASSERT inside expect_boxes only leaves that function, and
        // seen.back() below needs the count to be right.
        ASSERT_EQ(seen.size(), expected.size());
        const std::string& message = seen.back().message;
        const std::string system_text = std::strerror(c.error);
        // std::min keeps substr in range: for a 10-character message and a 25-character system
        // text it starts at 0 and compares the whole message.
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), system_text.size())), system_text)
            << message;

        Application* frame = started->get();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->closed_by_check());
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame)) << "closed with force";
        EXPECT_FALSE(frame->IsShown());
        EXPECT_EQ(frame->panel, nullptr);
        EXPECT_EQ(read_file("db.dat"), not_a_database);
        // The current directory, because `arrange` moved it into the view where db.dat lives.
        EXPECT_TRUE(backups_in(fs::current_path()).empty());
        EXPECT_TRUE(yield_until([&] { return started->get() == nullptr; }));
    }
}

TEST(Compaction, ReportsSuccessOnThePanelAndShrinksTheFileKeepingEveryRow)
{
    // The 2,000,000-byte note is deleted again, so its pages stay in the file as free space that
    // compaction can remove.
    FrameFixture fixture([] {
        db.create_tables({&Category::schema, &Note::schema});
        Category::create("root");
        const Category work = Category::create("work", 1);
        Note::create("plan", std::string("step one"), work.id);
        const Note bulky = Note::create("bulky", std::string(2'000'000, 'x'), work.id);
        Note::delete_by_id(bulky.id);
        db.close();
    });
    Application& frame = fixture.frame();
    // The size and all rows are read before compaction so the two states can be compared
    // afterwards.
    const auto size_before = fs::file_size("db.dat");
    const auto categories_before = Category::select().execute();
    const auto notes_before = Note::select().execute();

    wxTEST_DIALOG(send_menu(&frame, frame.dbcleanup->GetId()),
                  ExpectMessage(cleanup_success_message, "Success", wxOK | wxCENTER, wxID_OK, frame.panel));

    // With about 2 MB freed and little data left, the compacted file must come out under a quarter
    // of its old size.
    EXPECT_LT(fs::file_size("db.dat"), size_before / 4) << "the free pages are gone";
    const auto categories_after = Category::select().execute();
    const auto notes_after = Note::select().execute();
    ASSERT_EQ(categories_after.size(), categories_before.size());
    ASSERT_EQ(notes_after.size(), notes_before.size());
    // Notes are compared pairwise by index, which relies on both selects returning rows in the
    // same order.
    for (std::size_t i = 0; i < notes_after.size(); ++i) {
        EXPECT_EQ(notes_after[i].id, notes_before[i].id);
        EXPECT_EQ(notes_after[i].content, notes_before[i].content);
    }
    EXPECT_EQ(top_level_labels(frame), std::vector<std::string>({"work"}));
}

TEST(Compaction, ReportsTheEnginesErrorWhenAnotherProgramHoldsTheFile)
{
    FrameFixture fixture;
    Application& frame = fixture.frame();
    // While the lock is held, compaction fails with the engine's "database is locked" message.
    ExclusiveLock lock("db.dat"); // the engine gives up after its 5 s wait
    wxTEST_DIALOG(send_menu(&frame, frame.dbcleanup->GetId()),
                  ExpectMessage(std::string(cleanup_error_prefix) + "database is locked", "Error", wxICON_ERROR | wxCENTER,
                                wxID_OK, frame.panel));
    // A failed compaction only shows its box; the window stays open.
    EXPECT_TRUE(frame.IsShown()) << "the window goes on";
}

} // namespace
} // namespace marlowen
